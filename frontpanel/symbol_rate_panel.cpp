// The symbol-rate chain, the low-symbol-rate mode and the tuner's read-back.

#include "frontpanel/symbol_rate_panel.h"

#include <QLabel>
#include <QSlider>
#include <cmath>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "controls/flat_edit.h"
#include "controls/radio_group.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/lnb_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delphi_format.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/loops/loop_optimisation.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_commands.h"
#include "receiver/tuning/tuning_commands.h"
#include "receiver/tuning/tuning_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;
using controls::RadioGroup;

// Holds references to the sibling panels and the host and builds only the rate mode group, the Low
// SR box and the bandwidth slider. The clock-range selector and the read-back labels come from
// buildClockRangeControls and buildReadBack. Those must run before any method that writes to them,
// since their pointers are set only there.
SymbolRatePanel::SymbolRatePanel(PanelHost& host, QWidget* tunerColumn, QWidget* settings,
                                 QWidget& tracePanel, DebugPanel& debug, TuningPanel& tuning,
                                 SearchPanel& search, LnbPanel& lnb, QO100Panel& bandPlan,
                                 ExtraSettingsPanel& extra, Elsewhere elsewhere, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_settings(settings),
      m_tracePanel(tracePanel),
      m_debug(debug),
      m_tuning(tuning),
      m_search(search),
      m_lnb(lnb),
      m_bandPlan(bandPlan),
      m_extra(extra),
      m_elsewhere(std::move(elsewhere)) {
    setObjectName(QStringLiteral("SymbolRatePanel"));
    RgSRfix = new RadioGroup(QStringLiteral("RgSRfix"), QStringLiteral("SR"), {"fixed", "scan"},
                             settings, 1);
    RgSRfix->setGeometry(490, 340, 80, 50);

    const auto check = panelCheck;
    LowSRcheck = check(tunerColumn, "LowSRcheck", "Low SR", 8, 108);

    TBarBandWidth = new QSlider(Qt::Horizontal, tunerColumn);
    TBarBandWidth->setObjectName(QStringLiteral("TBarBandWidth"));
    // The slider has 32 positions; applyTunerBandwidth passes maximum() so that bandwidthPosition
    // scales to this range.
    TBarBandWidth->setRange(0, 31);
    TBarBandWidth->setGeometry(8, 454, 114, 20);

    connect(LowSRcheck, &controls::TzcCheckBox::OnClick, this, &SymbolRatePanel::LowSRonoff);
    // The group reports clicks through a plain callback, which symbolRateRangesWritten temporarily
    // removes on the selector it drives.
    RgSRfix->onClick = [this] { RgSRfixClick(); };
}

void SymbolRatePanel::buildClockRangeControls() {
    auto label = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    // The four minimum-range entries are relabelled in kS/s by showClockRanges from the actual
    // master clock.
    SRminiTuningRg = new RadioGroup(QStringLiteral("SRminiTuningRg"), QStringLiteral("SR min"),
                                    {"mclk/32", "mclk/128", "mclk/512", "mclk/2048"}, &m_debug);
    SRminiTuningRg->setGeometry(562, 336, 100, 84);
    TMGCFGtxt = label(&m_debug, "TMGCFGtxt", 666, 338, 44);
    TMGCFG3txt = label(&m_debug, "TMGCFG3txt", 666, 356, 44);
}

void SymbolRatePanel::buildReadBack() {
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    // These labels are filled by AfficheSymbolrateDeviationAndCarrierWidth from each symbol-rate
    // reading.
    stSRlu = text(m_settings, "stSRlu", 700, 8, 90);
    SRtrouveTxt = text(m_settings, "SRtrouveTxt", 700, 28, 90);
    CarrierWidthTxt = text(m_settings, "CarrierWidthTxt", 700, 48, 90);
    stDeviationSymbolrate = text(m_settings, "stDeviationSymbolrate", 790, 8, 90);
}

bool SymbolRatePanel::debugPanelVisible() const {
    return m_debug.shown();
}

bool SymbolRatePanel::lowSymbolRateChecked() const {
    return LowSRcheck->isChecked();
}

int SymbolRatePanel::rateScanItem() const {
    return RgSRfix->itemIndex();
}

void SymbolRatePanel::setLowSymbolRateChecked(bool on) {
    LowSRcheck->setChecked(on);
}

void SymbolRatePanel::setRateScanItem(int item) {
    RgSRfix->setItemIndex(item);
}

void SymbolRatePanel::setSymbolRateMin(std::uint32_t sps) {
    SymbolRateMin = sps;
}

bool SymbolRatePanel::narrowSignal() const {
    // The narrow limit depends on the band. Below 900 000 kHz it is 4000 kS/s or less, otherwise
    // 2400 kS/s or less. So 3000 kS/s is narrow at 700 000 kHz but not at 1 200 000 kHz.
    return (m_host.tuningState().TunerTargetKhz < 900'000 &&
            m_host.tuningState().SymbolRateKs <= 4000) ||
           (m_host.tuningState().TunerTargetKhz >= 900'000 &&
            m_host.tuningState().SymbolRateKs <= 2400);
}

bool SymbolRatePanel::tuneTuner(std::uint32_t khz) {
    const TunerParams p{m_host.nimProfile(), m_elsewhere.inputA(), khz};
    TunerResult r;
    // The step's result is captured by reference and read once tuningSequence returns. FreqMise
    // takes the frequency the tuner actually reached, and only when it accepted the request.
    m_host.tuningSequence(false,
                          [p, &r](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                  TuningState& t) -> std::function<void()> {
                              r = setTunerFrequency(d, p);
                              if (r.ok) {
                                  t.FreqMise = r.actualKhz;
                              }
                              return {};
                          });
    if (!r.line.isEmpty()) {
        m_host.Log(r.line);
    }
    return r.ok;
}

void SymbolRatePanel::AfficheFrequency() {
    const receiver::NimProfile profile = m_host.nimProfile();
    // The second tuner's address is used only on a two-tuner profile when input A is not selected.
    const std::uint8_t address = profile.hasTwoTuners() && !m_elsewhere.inputA()
                                     ? profile.secondTunerAddress
                                     : profile.tunerAddress;
    // The frequency read is kept in the core's tuning; the window shows it.
    m_host.userTuningSequence([this, profile, address](receiver::ReceiverCore&,
                                                       boardlink::Stv09xxDriver& d,
                                                       TuningState& t) -> std::function<void()> {
        const auto read = receiver::readBackTunerFrequency(d, t, profile, address);
        // A failed read returns no follow-up, so the window's frequency display is left unchanged.
        if (!read) {
            return {};
        }
        // The reading is copied into the follow-up, which runs on the window's side. An unlocked
        // tuner shows question marks instead of a frequency.
        return [this, r = *read] {
            m_tuning.showFrequencySet(r.locked ? QString::number(r.khz) + QStringLiteral(" kHz")
                                               : QStringLiteral("????????"));
        };
    });
}

void SymbolRatePanel::readBackTuner() {
    AfficheFrequency();
    // The tuner's register contents are requested only while the debug panel is shown.
    if (debugPanelVisible()) {
        emit tunerContentsDue();
    }
}

void SymbolRatePanel::applyTunerBandwidth() {
    TBarBandWidth->setValue(bandwidthPosition(m_host.tuningState().SymbolRateKs,
                                              m_host.receiverState().NimType,
                                              TBarBandWidth->maximum()));
    // Written again even when the position stood: the symbol rate may have moved the chip.
    emit bandwidthDue();
}

void SymbolRatePanel::ApplyFirstSymbolRatePreset() {
    // The first preset goes through the band plan's own button while that panel is visible, and
    // through the tuning panel otherwise.
    if (!m_bandPlan.isHidden()) {
        m_bandPlan.pressSymbolRatePreset(1);
    } else {
        m_tuning.btnConfigureSRClick(1);
    }
}

void SymbolRatePanel::RgSRfixClick() {
    // The search reads the mode when it writes DMDCFGMD.
    m_search.StartSearchClick();
}

void SymbolRatePanel::mskSymbolRateChange() {
    if (debugPanelVisible()) {
        m_host.Log(QStringLiteral("applel à MskSymbolRateChanged"));
    }
    // The trace panel makes room before the low-symbol-rate box follows the entry, and comes
    // back however the change ends. Only the window changes the hide count and the change flag,
    // so its own copy decides, without waiting for the core; the first lock awaited is sent
    // whatever the window's copy says, as the core may have cleared it.
    bool hideTracePanel = false;
    // The edit applies symbolRateChangeStarts to the tuning state and passes the start's decision
    // out through the captured flag, which is read right below.
    m_host.changeTuning(
        [expertView = m_elsewhere.expertView(), &hideTracePanel](TuningState& t) {
            const SymbolRateChangeStart start = symbolRateChangeStarts(t, expertView);
            t = start.tuning;
            hideTracePanel = start.hideTracePanel;
        },
        {receiver::TuningField::FirstLockPending, receiver::TuningField::SymbolRateChangeActive});
    m_tracePanel.setVisible(!hideTracePanel);
    // However the change ends, the layout must not think it is still running, the trace panel
    // comes back, and the band-plan digits a QO-100 rate button disabled are usable again.
    struct EndOfChange {
        // The destructor runs whenever this method returns, including when the rate entry is
        // unreadable, so the change flag, trace panel and band-plan button are always restored.
        SymbolRatePanel* panel;
        ~EndOfChange() {
            panel->m_host.changeTuning([](TuningState& t) { t.SymbolRateChangeActive = false; });
            panel->m_tracePanel.show();
            panel->m_bandPlan.enableQO100FrqBtn();
        }
    } endOfChange{this};
    // Playback is stopped before the entry is parsed, so even an unreadable rate stops it.
    emit playbackStopNeeded();

    const auto rate = entryNumber(m_tuning.symbolRateText());
    // An entry that gives no number ends the change here, with nothing sent to the core.
    if (!rate) {
        return;
    }
    const bool stv0910 = m_host.nimProfile().isStv0910();
    // Each change of the box runs its own handler (which retunes): applied one at a time.
    for (const LowSrStep step :
         lowSymbolRateBoxSteps(*rate * 1000, stv0910, LowSRcheck->isChecked())) {
        switch (step) {
            case LowSrStep::Check:
                LowSRcheck->setChecked(true);
                break;
            case LowSrStep::Uncheck:
                LowSRcheck->setChecked(false);
                break;
            case LowSrStep::Enable:
                LowSRcheck->setEnabled(true);
                break;
            case LowSrStep::Disable:
                LowSRcheck->setEnabled(false);
                break;
            case LowSrStep::NarrowestRange:
                m_search.setMaxRangeItem(2);
                break;
        }
    }
    // Built after the box steps, so lowSrChecked reflects the box as those steps left it.
    SymbolRateRequest request;
    request.rateKs = *rate;
    request.symbolRateMin = SymbolRateMin;
    request.stv0910 = stv0910;
    request.lowSrChecked = LowSRcheck->isChecked();
    request.srScan = static_cast<unsigned>(RgSRfix->itemIndex());
    request.debug = debugPanelVisible();
    request.wide = m_search.wideScan();
    // The rate is accepted and written on the core's thread; the window shows what follows when
    // it has been.
    m_host.userTuningSequence([this, request](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                              TuningState& t) -> std::function<void()> {
        // Runs on the core's side. The follow-up carries the debug and chip flags from when the
        // request was built, not values read later.
        const SymbolRateChange change = changeSymbolRate(d, t, request);
        return [this, change, debug = request.debug, stv0910 = request.stv0910] {
            symbolRateChanged(change, debug, stv0910);
        };
    });
}

void SymbolRatePanel::symbolRateChanged(const receiver::SymbolRateChange& change, bool debug,
                                        bool stv0910) {
    // A rejected rate only marks the entry; the range, clock readouts and registers stay as they
    // were.
    if (!change.accepted) {
        m_tuning.markSymbolRate(false);
        return;
    }
    m_search.setMaxRangeItem(change.accepted->rangeItem);
    if (debug) {
        showClockRanges(stv0910);
    }
    // The register readouts and the settling that follows happen only when the chip's ranges were
    // written.
    if (change.chips.rangesWritten) {
        symbolRateRangesWritten(change.chips);
    }
}

void SymbolRatePanel::symbolRateRangesWritten(const receiver::SymbolRateResult& r) {
    if (r.demodModeConfig) {
        emit registerWritten(r.demodModeConfig->address, r.demodModeConfig->value);
    }
    if (r.demodModeConfigReadBack) {
        emit demodModeConfigRead(*r.demodModeConfigReadBack);
    }
    if (const auto& ranges = r.clockRanges) {
        if (ranges->tmgcfg3) {
            // TMGCFG3 is shown only when present, as $ followed by two hex digits, e.g. 9 becomes
            // "$09".
            TMGCFG3txt->setText(
                platform::delphiFormat(QStringLiteral("$%.2x"), {*ranges->tmgcfg3}));
        }
        // No handler: the selector only shows the chip's minimum range here.
        const auto handler = std::exchange(SRminiTuningRg->onClick, nullptr);
        SRminiTuningRg->setItemIndex(ranges->srMinRange);
        // The saved handler is put back even when it was empty, leaving the selector as it was
        // found.
        SRminiTuningRg->onClick = handler;
        TMGCFGtxt->setText(platform::delphiFormat(QStringLiteral("$%.2x"), {ranges->tmgcfg}));
    }
    if (r.symbolRateWritten) {
        symbolRateWritten(*r.symbolRateWritten);
    }
}

void SymbolRatePanel::symbolRateWritten(bool written) {
    m_tuning.markSymbolRate(written);
    // The loop settings are recomputed for the new rate before it settles.
    OptimiseParametres();
    // The rate settles before it is read back; with the core on its thread it reads it there.
    ReceiverCore& core = m_host.receiverCore();
    // The core is passed only when it runs on its own thread; otherwise the pointer is null.
    const SymbolRateSettleParams p{core.threaded() ? &core : nullptr, m_elsewhere.tickRequest()};
    m_host.userChipSequence([this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const SymbolRateSettleResult r = settleSymbolRate(d, p);
        // When no wait took place there is no follow-up, so the read-back, capture limit and
        // bandwidth steps do not run.
        if (!r.waited) {
            return {};
        }
        return [this, rate = r.rate] { symbolRateSettled(rate); };
    });
}

void SymbolRatePanel::symbolRateSettled(const std::optional<receiver::TickReadings>& rate) {
    // With no reading in the result, the host's last stored reading is shown instead; a reading
    // that is present but not valid shows nothing.
    if (!rate) {
        AfficheSymbolrateDeviationAndCarrierWidth();
    } else if (rate->ok(receiver::TickStep::SymbolRate)) {
        AfficheSymbolrateDeviationAndCarrierWidth(*rate);
    }
    if (debugPanelVisible()) {
        emit symbolRateRegistersDue();
    }
    m_host.userTuningSequence(
        [this](ReceiverCore&, boardlink::Stv09xxDriver&, TuningState& t) -> std::function<void()> {
            // The capture limit is derived from the tuning's rate on the core's side; the window's
            // steps follow in analysisLimitSet.
            t.AnalysisLimit = captureLimit(t.SymbolRateKs);
            return [this] { analysisLimitSet(); };
        });
}

void SymbolRatePanel::analysisLimitSet() {
    // The order holds: capture limit, tuner bandwidth, frequency re-entry, scan width, and
    // symbolRateApplied last, once everything else follows the new rate.
    emit captureLimitSet();
    applyTunerBandwidth();
    m_tuning.mskFrequencyChange();
    m_search.setScanWidthItem(frequencyScanWidthItem(m_host.tuningState().SymbolRateKs));
    emit symbolRateApplied();
}

void SymbolRatePanel::showClockRanges(bool stv0910) {
    const boardlink::Stv09xxDriver& driver = m_host.receiverCore().driver;
    const std::uint32_t clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
    m_debug.showText(
        DebugReadout::MasterClockTxt,
        platform::delphiFormat(QStringLiteral("%.0n Hz"), {static_cast<double>(clock)}));
    // The STV0910's clock is not a round figure: its ranges are rounded, the others cut.
    const auto share = [clock, stv0910](std::uint32_t divisor) {
        return stv0910 ? static_cast<std::uint32_t>(std::nearbyint(double(clock) / divisor))
                       : clock / divisor;
    };
    const std::uint32_t maxDivisors[] = {2'000'000, 4'000'000, 8'000'000};
    // Three maximum-range texts go to the search panel, and four minimum-range texts match the
    // selector's four entries.
    for (int i = 0; i < 3; ++i) {
        m_search.setMaxRangeText(i,
                                 QString::number(share(maxDivisors[i])) + QStringLiteral("MS/s"));
    }
    const std::uint32_t minDivisors[] = {32'000, 128'000, 512'000, 2'048'000};
    for (int i = 0; i < 4; ++i) {
        SRminiTuningRg->setItemText(
            i, QString::number(share(minDivisors[i])) + QStringLiteral("kS/s"));
    }
}

void SymbolRatePanel::AfficheSymbolrateDeviationAndCarrierWidth() {
    // Uses the host's latest symbol-rate tick reading.
    AfficheSymbolrateDeviationAndCarrierWidth(m_host.tickReading(receiver::TickStep::SymbolRate));
}

void SymbolRatePanel::AfficheSymbolrateDeviationAndCarrierWidth(
    const receiver::TickReadings& rate) {
    const bool stv0910 = m_host.nimProfile().isStv0910();
    // An invalid reading returns before anything changes, so the labels and the stored found rate
    // and offset keep their previous values.
    if (!rate.ok(receiver::TickStep::SymbolRate)) {
        return;
    }
    const std::int32_t found = rate.symbolRate, offset = rate.symbolRateOffset;
    // The four rate bytes are shown in the array's order, from sfr[0] to sfr[3].
    const std::uint8_t b3 = rate.sfr[0], b2 = rate.sfr[1], b1 = rate.sfr[2], b0 = rate.sfr[3];
    SymbolRateFoundSps = static_cast<std::uint32_t>(found);
    SymbolRateOffsetSps = offset;
    stSRlu->setText(QString::number(SymbolRateFoundSps) + QStringLiteral("S"));
    SRtrouveTxt->setText(
        QString::number(receiver::lockedSymbolRateKs(SymbolRateFoundSps, SymbolRateOffsetSps)) +
        QStringLiteral(" kS/s"));
    if (debugPanelVisible()) {
        // The debug readout that receives the bytes depends on the chip.
        m_debug.showText(
            stv0910 ? DebugReadout::SRhexaP2Txt : DebugReadout::SRHexatxt,
            platform::delphiFormat(QStringLiteral("= %xh-%xh-%xh-%xh"), {b3, b2, b1, b0}));
    }
    CarrierWidthTxt->setText(platform::delphiFormat(
        QStringLiteral("%d Khz"),
        {receiver::carrierWidthKhz(SymbolRateFoundSps, m_elsewhere.rollOff())}));
    stDeviationSymbolrate->setText(QString::number(SymbolRateOffsetSps) + QStringLiteral("S"));
}

void SymbolRatePanel::OptimiseParametres() {
    // The loop values depend on the rate in S/s, the NIM type, the Low SR box and the automatic
    // PLL correction. The three gain thresholds are kept here; alpha, beta and the QPSK PLL
    // correction go to the extra-settings panel.
    const LoopSliders sliders = receiver::OptimiseParametres(
        m_host.tuningState().SymbolRateSps, m_host.receiverState().NimType, LowSRcheck->isChecked(),
        m_extra.autoPllCorrection());
    bbGainThresholds = {sliders.Agc2High, sliders.Agc1High, sliders.Agc1Low};
    using LoopExponent = ExtraSettingsPanel::LoopExponent;
    using PllCorrection = ExtraSettingsPanel::PllCorrection;
    m_extra.setLoopExponent(LoopExponent::Alpha, sliders.Alpha);
    m_extra.setLoopExponent(LoopExponent::Beta, sliders.Beta);
    m_extra.setPllCorrection(PllCorrection::Qpsk, sliders.PllCorrection);
}

void SymbolRatePanel::LowSRonoff() {
    // 1. The rates measured with the old clock mean nothing any more.
    emit clockChanging();

    // 2-3. The master clock is moved on the core's thread; the window keeps the clocks it
    // gives for the steps that follow.
    const boardlink::Stv09xxDriver& clocks = m_host.receiverCore().driver;
    const bool stv0910 = m_host.nimProfile().isStv0910();
    const bool low = LowSRcheck->isChecked();
    // The driver's clock values are copied on the window's side when the box is clicked, and the
    // core works from that copy.
    const MasterClockParams p{stv0910,
                              low,
                              m_host.receiverState().NimType,
                              clocks.DemodPathOffset,
                              clocks.CrystalFrequency,
                              clocks.CrystalFrequencyStv0910};
    m_host.userCoreSequence(
        [this, p](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const MasterClockResult r = lowSymbolRateClockOnCore(c, d, p);
            return [this, r, low = p.low, stv0910 = p.stv0910] {
                boardlink::Stv09xxDriver& driver = m_host.receiverCore().driver;
                // The clocks the core returns are written back even when the change failed; the
                // follow-on steps run only on success.
                driver.MasterClock = r.masterClock;
                driver.MasterClockStv0910 = r.masterClockStv0910;
                driver.CrystalFrequency = r.crystal;
                driver.CrystalFrequencyStv0910 = r.crystalStv0910;
                if (r.ok) {
                    lowSymbolRateClockSet(low, stv0910);
                }
            };
        });
}

void SymbolRatePanel::lowSymbolRateClockSet(bool low, bool stv0910) {
    const LowSymbolRateLimits limits = receiver::lowSymbolRateClockSet(
        low, stv0910, debugPanelVisible(), m_elsewhere.dvbModeItem());
    // Only the limits the result carries are applied; a missing minimum keeps the previous
    // SymbolRateMin.
    if (limits.symbolRateMin) {
        SymbolRateMin = *limits.symbolRateMin;
    }
    if (limits.agc2Reference) {
        emit agc2ReferenceChosen(*limits.agc2Reference);
    }
    // 4-5.
    m_host.debugLog(
        QString::fromUtf8("LowSRonOff va faire un mskSymbolRateChange (avec sa "
                          "valeurSRmise avant) pour mettre à jour masterclock"));
    // Re-reads the rate entry so that the rate is written again with the new master clock, which
    // also updates the box and ranges.
    mskSymbolRateChange();
    // 7. The tone's divider follows the clock.
    const auto tone = [this] {
        // The 22 kHz switch is clicked again only when a tone item other than 0 is selected.
        if (m_lnb.toneItem() != 0) {
            m_lnb.Switch22kHzOnOffClick();
        }
    };
    // 6.
    if (!debugPanelVisible()) {
        // Without the debug panel, the tone follows at once; with it, the tone follows after the
        // clock registers are shown.
        tone();
        return;
    }
    const boardlink::Stv09xxDriver& driver = m_host.receiverCore().driver;
    // The clock is taken from the values the core's follow-up has just written back.
    const double clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
    m_host.userChipSequence(
        [this, clock, tone](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const ClockRegisters r = readClockRegisters(d);
            if (!r.read) {
                return {};
            }
            return [this, clock, tone, r] {
                m_debug.showText(DebugReadout::SYNTCTRLtxt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {r.syntctrl}));
                if (!r.demod) {
                    return;
                }
                m_debug.showText(DebugReadout::DemodTxt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*r.demod}));
                m_debug.showText(DebugReadout::MasterClockTxt,
                                 platform::delphiFormat(QStringLiteral("%.0n Hz"), {clock}));
                // After a successful register read, the expert controls for carrier target, rate
                // mode and warm scan become visible.
                m_tuning.setCarrierTargetVisible(true);
                RgSRfix->setVisible(true);
                m_search.setWarmScanVisible(true);
                // Its caption, when it found room beside it.
                emit carrierTargetCaptionShown();
                m_debug.showLowRateReadouts();
                tone();
            };
        });
}

}  // namespace frontpanel
