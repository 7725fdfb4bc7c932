// The QO-100 band-plan panel.

#include "frontpanel/qo100_panel.h"

#include "frontpanel/button_marking.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/ini_reader.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

constexpr std::uint32_t kLowestKhz = 10'491'500;
constexpr std::uint32_t kHighestKhz = 10'499'500;
const char* const kLowDigits[9] = {"000", "125", "250", "375", "500", "625", "750", "875", "000"};

}  // namespace

QO100Panel::QO100Panel(TfrmMain& form, QWidget* parent)
    : controls::TzMovePanel(parent), m_form(form) {
    setObjectName(QStringLiteral("OscarPanel2"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setGeometry(7, 57, 158, 277);
    FreqEnteteTxt = panelLabel(this, "FreqEnteteTxt", 6, 6, 40);
    FreqEnteteTxt->setText(QStringLiteral("1049"));
    CloseOscar100Btn = panelButton(this, "CloseOscar100Btn", "X", 132, 4);
    CloseOscar100Btn->setGeometry(132, 4, 22, 20);
    connect(CloseOscar100Btn, &QPushButton::clicked, this, &QO100Panel::CloseOscar100BtnClick);

    for (int i = 0; i < 9; ++i) {
        const int row = i / 3;
        const int column = i % 3;
        const QByteArray n = QByteArray::number(i + 1);
        auto* high = panelButton(this, ("OscarFH" + n + "Btn").constData(), n.constData(), 0, 0);
        high->setGeometry(3 + column * 21, 30 + row * 25, 20, 23);
        connect(high, &QPushButton::clicked, this,
                [this, high] { btnConfigureFreqHOscarClick(high); });
        OscarFHBtn[i] = high;
        auto* low = panelButton(this, ("OscarFL" + n + "Btn").constData(), kLowDigits[i], 0, 0);
        low->setGeometry(67 + column * 30, 30 + row * 25, 29, 23);
        connect(low, &QPushButton::clicked, this,
                [this, low] { btnConfigureFreqLOscarClick(low); });
        OscarFLBtn[i] = low;
        // Three digits in the panel's narrow width.
        for (QPushButton* digits : {high, low}) {
            QFont font = digits->font();
            font.setPixelSize(10);
            digits->setFont(font);
        }
        auto* rate = panelButton(this, ("QO100SR" + n + "Btn").constData(), "", 0, 0);
        rate->setGeometry(4 + column * 51, 116 + row * 28, 48, 25);
        connect(rate, &QPushButton::clicked, this,
                [this, rate] { btnConfigureSROscarClick(rate); });
        QO100SRBtn[i] = rate;
    }
    unmarkAll();
    hide();
}

void QO100Panel::setShown(bool shown) {
    Tag = shown ? 1 : 0;
    setVisible(shown);
    if (shown) {
        // It lies over the tuner column's presets, which were made after it.
        raise();
    }
}

void QO100Panel::CloseOscar100BtnClick() {
    setShown(false);
}

void QO100Panel::unmarkAll() {
    for (const auto* row : {&OscarFHBtn, &OscarFLBtn, &QO100SRBtn}) {
        for (QPushButton* button : *row) {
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

int QO100Panel::markRow(const std::array<QPushButton*, 9>& row, QObject* sender) {
    int pressed = -1;
    for (int i = 0; i < 9; ++i) {
        markButton(row[i], false);
        if (row[i] == sender) {
            pressed = i;
        }
    }
    if (pressed >= 0) {
        markButton(row[pressed], true);
    }
    return pressed;
}

QString QO100Panel::frequencyTemplate() const {
    QString entry = m_form.mskFrequency->text();
    while (!entry.isEmpty() && entry.back() == QLatin1Char(' ')) {
        entry.chop(1);
    }
    QString eight(8, QLatin1Char('0'));
    for (int i = 0; i < std::min<qsizetype>(8, entry.size()); ++i) {
        eight[i] = entry[i] == QLatin1Char(' ') ? QLatin1Char('0') : entry[i];
    }
    return eight;
}

void QO100Panel::tuneCandidate(const QString& candidate) {
    const auto khz = parseWholeNumber(candidate);
    if (!khz || *khz < kLowestKhz || *khz > kHighestKhz) {
        return;
    }
    m_form.mskFrequency->setText(candidate);
    m_form.mskFrequencyChange();
}

void QO100Panel::btnConfigureFreqHOscarClick(QObject* sender) {
    m_form.tuning.LastFreqPreset = 1;
    m_form.tuning.FirstLockPending = true;
    const QString eight = frequencyTemplate();
    const int pressed = markRow(OscarFHBtn, sender);
    if (pressed < 0) {
        return;
    }
    tuneCandidate(FreqEnteteTxt->text() + QString::number(pressed + 1) + eight.right(3));
}

void QO100Panel::btnConfigureFreqLOscarClick(QObject* sender) {
    m_form.tuning.LastFreqPreset = 1;
    m_form.tuning.FirstLockPending = true;
    const QString eight = frequencyTemplate();
    const int pressed = markRow(OscarFLBtn, sender);
    if (pressed < 0) {
        return;
    }
    tuneCandidate(eight.left(5) + OscarFLBtn[pressed]->text());
}

void QO100Panel::btnConfigureSROscarClick(QObject* sender) {
    const int pressed = markRow(QO100SRBtn, sender);
    if (pressed < 0) {
        return;
    }
    const auto value = parseWholeNumber(m_form.config.QO100SRValue[pressed]);
    if (!value) {
        if (m_form.debugPanelVisible()) {
            m_form.m_boxes.show(platform::BoxKind::Information, QStringLiteral("mauvais SR"));
        }
        return;
    }
    disableQO100FrqBtn();
    m_form.mskSymbolRate->setText(
        platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*value & 0xFFFF}}));
    m_form.mskSymbolRateChange();
}

}  // namespace frontpanel
