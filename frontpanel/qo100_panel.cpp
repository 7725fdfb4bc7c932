// The QO-100 band-plan panel.

#include "frontpanel/qo100_panel.h"

#include "frontpanel/button_marking.h"
#include "frontpanel/panel_widgets.h"
#include "receiver/settings/ini_reader.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

// Band edges in kHz, both inclusive: a candidate built by the digit buttons is emitted only if it
// lies from 10491500 to 10499500.
constexpr std::uint32_t kLowestKhz = 10'491'500;
constexpr std::uint32_t kHighestKhz = 10'499'500;
// Captions of the nine low buttons, used as the last three digits of the frequency: steps of 125,
// with the ninth button showing "000" again.
const char* const kLowDigits[9] = {"000", "125", "250", "375", "500", "625", "750", "875", "000"};

}  // namespace

QO100Panel::QO100Panel(QWidget* parent) : controls::TzMovePanel(parent) {
    setObjectName(QStringLiteral("OscarPanel2"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setGeometry(7, 57, 158, 277);
    FreqEnteteTxt = panelLabel(this, "FreqEnteteTxt", 6, 6, 40);
    FreqEnteteTxt->setText(QStringLiteral("1049"));
    CloseOscar100Btn = panelButton(this, "CloseOscar100Btn", "X", 132, 4);
    CloseOscar100Btn->setGeometry(132, 4, 22, 20);
    connect(CloseOscar100Btn, &QPushButton::clicked, this, &QO100Panel::CloseOscar100BtnClick);

    // Lays each grid out as three rows of three: index i goes to row i / 3 and column i % 3, so i
    // = 4 is the middle button.
    for (int i = 0; i < 9; ++i) {
        const int row = i / 3;
        const int column = i % 3;
        const QByteArray n = QByteArray::number(i + 1);
        auto* high = panelButton(this, ("OscarFH" + n + "Btn").constData(), n.constData(), 0, 0);
        high->setGeometry(3 + column * 21, 30 + row * 25, 20, 23);
        // The index is captured by value, so each button's handler gets its own position (0..8);
        // the high buttons show that position plus one.
        connect(high, &QPushButton::clicked, this, [this, i] { btnConfigureFreqHOscarClick(i); });
        OscarFHBtn[i] = high;
        auto* low = panelButton(this, ("OscarFL" + n + "Btn").constData(), kLowDigits[i], 0, 0);
        low->setGeometry(67 + column * 30, 30 + row * 25, 29, 23);
        connect(low, &QPushButton::clicked, this, [this, i] { btnConfigureFreqLOscarClick(i); });
        OscarFLBtn[i] = low;
        // Three digits in the panel's narrow width.
        for (QPushButton* digits : {high, low}) {
            QFont font = digits->font();
            font.setPixelSize(10);
            digits->setFont(font);
        }
        auto* rate = panelButton(this, ("QO100SR" + n + "Btn").constData(), "", 0, 0);
        rate->setGeometry(4 + column * 51, 116 + row * 28, 48, 25);
        connect(rate, &QPushButton::clicked, this, [this, i] { btnConfigureSROscarClick(i); });
        QO100SRBtn[i] = rate;
    }
    // Every button starts unmarked and the panel starts hidden until setShown(true).
    unmarkAll();
    hide();
}

void QO100Panel::setShown(bool shown) {
    m_tag = shown ? 1 : 0;
    setVisible(shown);
    if (shown) {
        // It lies over the tuner column's presets, which were made after it.
        raise();
    }
}

void QO100Panel::toggleTagAndVisibility() {
    // The tag and the visibility flip separately, so if they disagree before the call they still
    // disagree after it.
    m_tag = 1 - m_tag;
    setVisible(!isVisible());
}

void QO100Panel::CloseOscar100BtnClick() {
    setShown(false);
}

void QO100Panel::showFrequencyEntry(const QString& text) {
    m_frequencyEntry = text;
}

void QO100Panel::setSymbolRatePresetText(int preset, const QString& text) {
    if (preset >= 1 && preset <= 9) {
        QO100SRBtn[preset - 1]->setText(text);
    }
}

void QO100Panel::pressSymbolRatePreset(int preset) {
    if (preset >= 1 && preset <= 9) {
        QO100SRBtn[preset - 1]->setFocus();
        // click() fires clicked, so btnConfigureSROscarClick marks the row and emits
        // symbolRatePresetChosen exactly as a mouse press would. Presets outside 1..9 are ignored.
        QO100SRBtn[preset - 1]->click();
    }
}

void QO100Panel::unmarkAll() {
    for (const auto* row : {&OscarFHBtn, &OscarFLBtn, &QO100SRBtn}) {
        for (controls::TzGradBtn* button : *row) {
            markButton(button, false);
        }
    }
}

void QO100Panel::enableQO100FrqBtn() {
    for (int i = 0; i < 9; ++i) {
        OscarFHBtn[i]->setEnabled(true);
        OscarFLBtn[i]->setEnabled(true);
    }
}

void QO100Panel::disableQO100FrqBtn() {
    for (int i = 0; i < 9; ++i) {
        OscarFHBtn[i]->setEnabled(false);
        OscarFLBtn[i]->setEnabled(false);
    }
}

void QO100Panel::markRow(const std::array<controls::TzGradBtn*, 9>& row, int pressed) {
    for (int i = 0; i < 9; ++i) {
        markButton(row[i], i == pressed);
    }
}

// Trailing spaces are dropped, then at most the first eight characters are copied, with inner
// spaces becoming '0' and missing places left as '0'. For example, "104915 " gives "10491500", and
// an empty entry gives "00000000".
QString QO100Panel::frequencyTemplate() const {
    QString entry = m_frequencyEntry;
    while (!entry.isEmpty() && entry.back() == QLatin1Char(' ')) {
        entry.chop(1);
    }
    QString eight(8, QLatin1Char('0'));
    for (int i = 0; i < std::min<qsizetype>(8, entry.size()); ++i) {
        eight[i] = entry[i] == QLatin1Char(' ') ? QLatin1Char('0') : entry[i];
    }
    return eight;
}

void QO100Panel::chooseCandidate(const QString& candidate) {
    // A candidate that is not a whole number, or falls outside the band, emits nothing, even
    // though the caller has already emitted bandPlanDigitPressed and marked its row.
    const auto khz = parseWholeNumber(candidate);
    if (!khz || *khz < kLowestKhz || *khz > kHighestKhz) {
        return;
    }
    emit frequencyChosen(static_cast<quint32>(*khz));
}

void QO100Panel::btnConfigureFreqHOscarClick(int pressed) {
    emit bandPlanDigitPressed();
    markRow(OscarFHBtn, pressed);
    // Builds "1049", then the pressed digit, then the entry's last three digits. With the entry at
    // "10491500", pressing index 1 gives "10492500". With "10499875", pressing index 8 gives
    // "10499875", which is above the band and is dropped.
    chooseCandidate(FreqEnteteTxt->text() + QString::number(pressed + 1) +
                    frequencyTemplate().right(3));
}

void QO100Panel::btnConfigureFreqLOscarClick(int pressed) {
    emit bandPlanDigitPressed();
    markRow(OscarFLBtn, pressed);
    // Keeps the entry's first five digits and takes the button's caption as the last three. With
    // "10492000", index 3 ("375") gives "10492375".
    chooseCandidate(frequencyTemplate().left(5) + OscarFLBtn[pressed]->text());
}

void QO100Panel::btnConfigureSROscarClick(int pressed) {
    markRow(QO100SRBtn, pressed);
    emit symbolRatePresetChosen(pressed + 1);
}

}  // namespace frontpanel
