// The tuning entry: frequency changes, and the presets that fill the entries.

#include "frontpanel/tuning_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "controls/color_buttons.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/search/search_commands.h"
#include "receiver/search/search_logic.h"
#include "receiver/tuning/tuning_commands.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

constexpr std::uint32_t kColourEditing = 0xC0DCC0;
constexpr std::uint32_t kColourRed = 0x0000FF;
constexpr std::uint32_t kColourGreen = 0x00FF00;
constexpr std::uint32_t kColourGrey = 0x808080;

// Builds a digits-only entry: the input mask of `digits` nines accepts exactly that many digits,
// the text starts as that many zeros, and the width is 12 pixels per digit (8 digits give 96,
// which the frequency entry then narrows to 90).
QLineEdit* digitsEntry(QWidget* parent, const char* name, int digits, int left, int top) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(QString::fromLatin1(name));
    entry->setInputMask(QString(digits, QLatin1Char('9')));
    entry->setText(QString(digits, QLatin1Char('0')));
    entry->setGeometry(left, top, 12 * digits, 22);
    return entry;
}

// Colours are given in blue-green-red byte order and converted by platform::winColor; only the
// Base role changes, so the entry's background shows the state and its text keeps its colour.
void setEntryColour(QWidget* entry, std::uint32_t bbggrr) {
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Base, platform::winColor(bbggrr));
    entry->setPalette(palette);
}

}  // namespace

TuningPanel::TuningPanel(PanelHost& host, QWidget* tunerColumn, QWidget* decodingColumn,
                         const DebugPanel& debug, const receiver::ConfigSetup& config,
                         TunerRange range, InputA inputA, KeepOffset keepOffset,
                         FocusAfterEntry focusAfterEntry, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_tunerColumn(tunerColumn),
      m_decodingColumn(decodingColumn),
      m_debug(debug),
      m_config(config),
      m_range(range),
      m_inputA(std::move(inputA)),
      m_keepOffset(std::move(keepOffset)),
      m_focusAfterEntry(std::move(focusAfterEntry)) {
    setObjectName(QStringLiteral("TuningPanel"));
    mskFrequency = digitsEntry(tunerColumn, "mskFrequency", 8, 8, 8);
    mskFrequency->resize(90, 22);  // room for the QO-100 button beside it
    MskLNBOffset = digitsEntry(tunerColumn, "MskLNBOffset", 8, 8, 34);
    OffsetSignBtn = gradButton(QStringLiteral("-"), tunerColumn);
    OffsetSignBtn->setObjectName(QStringLiteral("OffsetSignBtn"));
    OffsetSignBtn->setGeometry(110, 34, 24, 22);
    mskSymbolRate = digitsEntry(tunerColumn, "mskSymbolRate", 5, 8, 60);
    // The start-up applies the entry before any preset: a rate of 0 would switch the
    // low-symbol-rate mode on.
    mskSymbolRate->setText(QStringLiteral("04000"));
    // Both entries lead to the same retune, which always reads both texts, so editing either one
    // retunes with the pair as it then stands.
    connect(mskFrequency, &QLineEdit::editingFinished, this, &TuningPanel::mskFrequencyChange);
    connect(MskLNBOffset, &QLineEdit::editingFinished, this, &TuningPanel::mskFrequencyChange);
    connect(mskSymbolRate, &QLineEdit::editingFinished, this, &TuningPanel::symbolRateEntered);
    // textEdited fires only on typing, not on setText, so this colour marks input the user has not
    // yet applied; retuned and tunerSet later paint both entries red, green or grey.
    for (QLineEdit* entry : {mskFrequency, MskLNBOffset}) {
        connect(entry, &QLineEdit::textEdited, this,
                [entry] { setEntryColour(entry, kColourEditing); });
    }
    // markSymbolRate later paints this entry green or red, once the chip has taken or refused the
    // rate.
    connect(mskSymbolRate, &QLineEdit::textEdited, this,
            [this] { setEntryColour(mskSymbolRate, 0xC0C0C0); });
    connect(OffsetSignBtn, &QPushButton::clicked, this, &TuningPanel::OffsetSignBtnClick);
    // Unlike the colour handlers, this signal also fires when the text is set from code, such as a
    // preset or a copied frequency.
    connect(mskFrequency, &QLineEdit::textChanged, this, &TuningPanel::frequencyTextChanged);
    // Enter applies the entry (through its editing-finished signal) and then hands the focus
    // on; the entry's own signals are held so leaving it applies nothing twice.
    for (QLineEdit* entry : {mskFrequency, MskLNBOffset, mskSymbolRate}) {
        connect(entry, &QLineEdit::returnPressed, this, [this, entry] {
            // When the callback returns null, the focus stays in the entry and the entry's own
            // signals are not blocked.
            if (QWidget* next = m_focusAfterEntry()) {
                const QSignalBlocker hold(entry);
                next->setFocus();
            }
        });
    }
}

void TuningPanel::buildPresets() {
    // Eight frequency and eight symbol-rate presets, in two columns of four: n % 2 gives the
    // column and n / 2 the row, so n = 5 sits at x 87, y 192 for frequencies and y 302 for rates.
    // The handlers receive the 1-based number n + 1.
    for (int n = 0; n < 8; ++n) {
        FreqBtn[n] = gradButton(m_tunerColumn);
        FreqBtn[n]->setObjectName(QStringLiteral("Freq%1Btn").arg(n + 1));
        FreqBtn[n]->setGeometry(8 + (n % 2) * 79, 140 + (n / 2) * 26, 78, 24);
        connect(FreqBtn[n], &QPushButton::clicked, this,
                [this, n] { btnConfigureFreqClick(n + 1); });
        SRBtn[n] = gradButton(m_tunerColumn);
        SRBtn[n]->setObjectName(QStringLiteral("SR%1Btn").arg(n + 1));
        SRBtn[n]->setGeometry(8 + (n % 2) * 79, 250 + (n / 2) * 26, 78, 24);
        connect(SRBtn[n], &QPushButton::clicked, this, [this, n] { btnConfigureSRClick(n + 1); });
    }
}

void TuningPanel::buildReadOuts() {
    auto label = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    FreqMiseTxt = label(m_decodingColumn, "FreqMiseTxt", 8, 81, 80);
    FrequenceIFDemandeeTxt = label(m_decodingColumn, "FrequenceIFDemandeeTxt", 8, 99, 80);
    FreqWithLNBAsked = label(m_decodingColumn, "FreqWithLNBAsked", 92, 99, 80);
    FreqOffsetTxt = label(m_decodingColumn, "FreqOffsetTxt", 8, 117, 80);
    DeviationCibleTxt = label(m_decodingColumn, "DeviationCibleTxt", 92, 117, 80);
}

void TuningPanel::buildOffsetControls() {
    // The bar runs from -1500 to 1500; retuned moves it to the position the tuning plan gives.
    OffsetFreqBar = new QSlider(Qt::Horizontal, m_tunerColumn);
    OffsetFreqBar->setObjectName(QStringLiteral("OffsetFreqBar"));
    OffsetFreqBar->setRange(-1500, 1500);
    OffsetFreqBar->setGeometry(8, 434, 154, 18);
    CopyFreqBtn = gradButton(QStringLiteral("Copy Freq found"), m_decodingColumn);
    CopyFreqBtn->setObjectName(QStringLiteral("CopyFreqBtn"));
    CopyFreqBtn->setGeometry(8, 137, 110, 22);
    connect(CopyFreqBtn, &QPushButton::clicked, this, &TuningPanel::CopyFreqBtnClick);
    CorrectLNBFreqBtn = gradButton(QStringLiteral("Adapt Offset"), m_decodingColumn);
    CorrectLNBFreqBtn->setObjectName(QStringLiteral("CorrectLNBFreqBtn"));
    CorrectLNBFreqBtn->setGeometry(8, 161, 110, 22);
    connect(CorrectLNBFreqBtn, &QPushButton::clicked, this, &TuningPanel::CorrectLNBFreqBtnClick);
}

QString TuningPanel::frequencyText() const {
    return mskFrequency->text();
}

QString TuningPanel::lnbOffsetText() const {
    return MskLNBOffset->text();
}

QString TuningPanel::symbolRateText() const {
    return mskSymbolRate->text();
}

void TuningPanel::setSymbolRateText(const QString& text) {
    mskSymbolRate->setText(text);
}

// `n` is a 0-based index into the eight presets, while the click handlers pass the 1-based number
// to the receiver logic.
void TuningPanel::setSymbolRatePresetText(int n, const QString& text) {
    SRBtn[n]->setText(text);
}

void TuningPanel::markSymbolRate(bool taken) {
    setEntryColour(mskSymbolRate, taken ? kColourGreen : kColourRed);
}

void TuningPanel::setFrequencyText(const QString& text) {
    mskFrequency->setText(text);
}

void TuningPanel::setLnbOffsetText(const QString& text) {
    MskLNBOffset->setText(text);
}

void TuningPanel::setFrequencyPresetText(int n, const QString& text) {
    FreqBtn[n]->setText(text);
}

void TuningPanel::showFrequencySet(const QString& text) {
    FreqMiseTxt->setText(text);
}

void TuningPanel::showCarrierTarget(int khz) {
    DeviationCibleTxt->setText(QString::number(khz) + QStringLiteral("kHz"));
}

void TuningPanel::setCarrierTargetVisible(bool visible) {
    DeviationCibleTxt->setVisible(visible);
}

void TuningPanel::showSearchStarted(const TuningState& shown) {
    DeviationCibleTxt->setText(QString::number(shown.CarrierTargetKhz) + QStringLiteral("kHz"));
    // Integer division truncates toward zero, so 1600 Hz shows as 1kHz here, whereas retuned
    // rounds the same offset to 2kHz.
    FreqOffsetTxt->setText(QString::number(shown.NarrowOffsetHz / 1000) + QStringLiteral("kHz"));
}

void TuningPanel::placeOffsetBar(int y) {
    OffsetFreqBar->setGeometry(8, y, 154, 16);
}

// Lays the rows out downward and returns the next free edge. With y = 100 and row = 18, the rows
// start at 100 and 118, the copy button at 137, the offset row at 157 and the adapt button at 176,
// and 197 is returned.
int TuningPanel::placeInDecodingColumn(int y, int row, QWidget* secondFrequencySet) {
    const auto readOuts = [&](QWidget* left, QWidget* right) {
        left->setGeometry(8, y, 80, row);
        right->setGeometry(92, y, 80, row);
        y += row;
    };
    readOuts(FreqMiseTxt, secondFrequencySet);
    readOuts(FrequenceIFDemandeeTxt, FreqWithLNBAsked);
    CopyFreqBtn->setGeometry(8, y + 1, 108, 20);
    y += 21;
    readOuts(FreqOffsetTxt, DeviationCibleTxt);
    CorrectLNBFreqBtn->setGeometry(8, y + 1, 96, 20);
    return y + 22;
}

void TuningPanel::showOffsetSign(bool subtracted) {
    // The signal goes out before the button text changes, so whatever handles it sees the new sign
    // first.
    emit offsetSignShown(subtracted);
    OffsetSignBtn->setText(subtracted ? QStringLiteral("-") : QStringLiteral("+"));
}

void TuningPanel::OffsetSignBtnClick() {
    // The receiver logic derives the new sign from the current one; the retune then follows at
    // once, with the entries as they stand.
    showOffsetSign(receiver::OffsetSignBtnClick(m_host.offsetSubtracted()));
    mskFrequencyChange();
}

void TuningPanel::OffsetFrequencyChange(std::int32_t khz) {
    // The carrier start runs as a step on the core; the closure it returns reports the outcome
    // through carrierStarted.
    m_host.userTuningSequence([this, khz](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                          TuningState& t) -> std::function<void()> {
        const CarrierStartOutcome r = startCarrierAt(c, d, t, khz);
        return [this, r] { emit carrierStarted(r); };
    });
}

void TuningPanel::mskFrequencyChange() {
    // Logged only while the debug panel is shown.
    if (m_debug.shown()) {
        m_host.Log(QStringLiteral("appel à mskFrequencyChange"));
    }
    emit frequencyChanging();

    const ReceiverState& state = m_host.receiverState();
    // Every input is read on the window thread and the request is captured by value, so edits made
    // after this point cannot alter the retune that has been queued.
    RetuneRequest request;
    request.entry.frequencyText = mskFrequency->text();
    request.entry.offsetText = MskLNBOffset->text();
    request.entry.offsetSubtracted = m_host.offsetSubtracted();
    request.entry.nimType = state.NimType;
    request.entry.ppm = state.PpmCalibration;
    request.entry.rangeMinKhz = m_range.minKhz;
    request.entry.rangeMaxKhz = m_range.maxKhz;
    // The entry last logged as out of range goes to the core, and retuned stores what comes back,
    // so one bad entry is logged only once until a frequency in range clears it.
    request.entry.badFrequencyLogged = m_badFrequencyLogged;
    request.nim = m_host.nimProfile();
    request.inputA = m_inputA();
    // The new station, the entries and the tuner are decided and set on the core's thread; the
    // panel shows them, starts the search and follows when they have been.
    m_host.userTuningSequence([this, request](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                              TuningState& t) -> std::function<void()> {
        const RetuneResult r = retune(c, d, t, request);
        return [this, r] { retuned(r); };
    });
}

void TuningPanel::retuned(const receiver::RetuneResult& r) {
    const FrequencyChange& change = r.change;
    // Without a plan the change is only logged; the read-outs, the bar and the entry colours keep
    // their previous state.
    if (!change.plan) {
        m_host.Log(change.log);
        return;
    }
    const TuningPlan& plan = *change.plan;
    // The read-outs come from the host's tuning state, which the core step has just updated.
    const TuningState& tuning = m_host.tuningState();
    FrequenceIFDemandeeTxt->setText(QString::number(tuning.IfDemandedKhz) + QStringLiteral("kHz"));
    FreqWithLNBAsked->setText(QString::number(tuning.EnteredFrequencyKhz) + QStringLiteral("kHz"));
    OffsetFreqBar->setValue(plan.offsetBarPosition);
    // Rounds hertz to the nearest kHz: 1600 Hz shows as 2kHz. A zero offset shows the fixed text
    // 000kHz.
    FreqOffsetTxt->setText(
        plan.narrowOffsetHz == 0
            ? QStringLiteral("000kHz")
            : QString::number(std::llround(std::nearbyint(plan.narrowOffsetHz / 1000.0))) +
                  QStringLiteral("kHz"));
    // Stored even when nothing is tuned, since the out-of-range case is exactly where it changes.
    m_badFrequencyLogged = change.badFrequencyLogged;
    // A plan without a tune leaves both entries red; the log line is written only when the core
    // supplied one.
    if (!change.tune) {
        setEntryColour(mskFrequency, kColourRed);
        setEntryColour(MskLNBOffset, kColourRed);
        if (!change.log.isEmpty()) {
            m_host.Log(change.log);
        }
        return;
    }
    // When a tune was decided, the result carries the tuner's log line and the set decision.
    tunerSet(r.tuner->line, *r.set);
}

void TuningPanel::tunerSet(const QString& line, const receiver::TunerSetDecision& set) {
    if (!line.isEmpty()) {
        m_host.Log(line);
    }
    // Green when a search starts after the tuner is set, grey otherwise.
    const std::uint32_t colour = set.searchStarts ? kColourGreen : kColourGrey;
    setEntryColour(mskFrequency, colour);
    setEntryColour(MskLNBOffset, colour);
    if (set.searchStarts) {
        emit searchStarts();
    }
    // The carrier target once the search has started, in order after it on the core; what
    // follows it there is posted after it.
    m_host.userTuningSequence(
        [khz = set.carrierTargetKhz](ReceiverCore&, boardlink::Stv09xxDriver&,
                                     TuningState& t) -> std::function<void()> {
            t.CarrierTargetKhz = khz;
            return {};
        });
    // The read-out is shown at once on the panel, while the core learns the target only when its
    // queued step runs.
    DeviationCibleTxt->setText(QString::number(set.carrierTargetKhz) + QStringLiteral("kHz"));
    emit tuned();
}

void TuningPanel::CopyFreqBtnClick() {
    // What was found is the core's: it decides from its own tuning and calibration.
    const bool offsetSubtracted = m_host.offsetSubtracted();
    const double windowPpm = m_host.receiverState().PpmCalibration;
    m_host.userTuningSequence(
        [this, offsetSubtracted, windowPpm](ReceiverCore& c, boardlink::Stv09xxDriver&,
                                            TuningState& t) -> std::function<void()> {
            const double ppm = boardFacts(c, {0, windowPpm}).ppm;
            const std::int64_t entered = receiver::CopyFreqBtnClick(t, offsetSubtracted, ppm);
            return [this, entered] {
                // "%.8d" pads to the entry's eight digits, so 745000 becomes 00745000, which fits
                // the input mask; the retune then applies it.
                mskFrequency->setText(platform::delphiFormat(QStringLiteral("%.8d"),
                                                             {static_cast<qlonglong>(entered)}));
                mskFrequencyChange();
            };
        });
}

void TuningPanel::CorrectLNBFreqBtnClick() {
    const double windowPpm = m_host.receiverState().PpmCalibration;
    m_host.userTuningSequence([this, windowPpm](ReceiverCore& c, boardlink::Stv09xxDriver&,
                                                TuningState& t) -> std::function<void()> {
        const auto correction = correctLnbOffset(c, t, windowPpm);
        // Without a correction the closure is empty and nothing on the panel changes.
        if (!correction) {
            return {};
        }
        return [this, k = *correction] {
            // The sign goes out first, then the offset padded to eight digits, then the retune
            // reads both entries.
            showOffsetSign(k.offsetSubtracted);
            MskLNBOffset->setText(platform::delphiFormat(QStringLiteral("%.8d"),
                                                         {static_cast<qlonglong>(k.offsetKhz)}));
            mskFrequencyChange();
        };
    });
}

void TuningPanel::btnConfigureFreqClick(int n) {
    // The preset is remembered in the core's tuning; the panel fills the entries after.
    const bool keepOffset = m_keepOffset();
    // `settings = m_config` copies the configuration into the closure, so the core step works on
    // that copy and not on the window's object.
    m_host.userTuningSequence([this, n, keepOffset, settings = m_config](
                                  ReceiverCore&, boardlink::Stv09xxDriver&,
                                  TuningState& t) -> std::function<void()> {
        const FreqPresetChoice preset = receiver::btnConfigureFreqClick(n, settings, keepOffset, t);
        // The core's whole tuning state is replaced by the one the preset logic returned.
        t = preset.tuning;
        return [this, preset] { freqPresetChosen(preset); };
    });
}

void TuningPanel::freqPresetChosen(const receiver::FreqPresetChoice& preset) {
    // The offset and the frequency are each optional. An offset alone updates its sign and entry
    // but triggers no retune and no frequencyPresetApplied.
    if (preset.offset) {
        showOffsetSign(preset.offset->offsetSubtracted);
        MskLNBOffset->setText(platform::delphiFormat(
            QStringLiteral("%.8d"), {static_cast<qlonglong>(preset.offset->offsetKhz)}));
    }
    if (!preset.frequencyKhz) {
        return;
    }
    mskFrequency->setText(platform::delphiFormat(QStringLiteral("%.8d"),
                                                 {static_cast<qlonglong>(*preset.frequencyKhz)}));
    mskFrequencyChange();
    // Emitted after the retune has been queued, so the input, supply and options that follow it
    // come after the new frequency.
    emit frequencyPresetApplied(preset);
}

void TuningPanel::btnConfigureSRClick(int n) {
    if (const auto entry = receiver::btnConfigureSRClick(n, m_config)) {
        mskSymbolRate->setText(*entry);
    }
    // Emitted even when the preset yields no text, so the current symbol-rate entry is applied
    // again.
    emit symbolRateEntered();
}

}  // namespace frontpanel
