// The loop optimisation by symbol-rate band and the low-symbol-rate mode, which moves the
// demodulator's master clock and retunes.

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/loops/loop_optimisation.h"
#include "receiver/startup/nim_commands.h"
#include "receiver/tuning/tuning_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;

// Adapts the demodulator's loops to the symbol rate and switches the low-symbol-rate mode.
// OptimiseParametres turns the tuned symbol rate, the NIM type, the low-SR box and the auto PLL
// correction into AGC thresholds and loop sliders. A click on the low-SR box runs LowSRonoff. It
// clears the rates measured so far and moves the master clock on the core's thread. When that
// works, the window goes on with lowSymbolRateClockSet: the new limits, a symbol-rate change and
// the 22 kHz tone pressed again. With the debug panel shown, the clock registers are first read
// from the chip and their values are shown.
void TfrmMain::buildLowSymbolRateControls() {
    connect(frames.ExtraPanel, &ExtraSettingsPanel::autoPllCorrectionChanged, this,
            [this] { mskSymbolRateChange(); });
    connect(LowSRcheck, &controls::TzcCheckBox::OnClick, this, &TfrmMain::LowSRonoff);
}

void TfrmMain::OptimiseParametres() {
    // The sliders depend on four inputs only: the tuned symbol rate in symbols per second, the NIM
    // type, the low-SR box and the auto PLL correction setting.
    const LoopSliders sliders = receiver::OptimiseParametres(
        m_link.tuningState().SymbolRateSps, m_link.receiverState().NimType, LowSRcheck->isChecked(),
        frames.ExtraPanel->autoPllCorrection());
    // The thresholds are kept in the order AGC2 high, AGC1 high, AGC1 low.
    bbGainThresholds = {sliders.Agc2High, sliders.Agc1High, sliders.Agc1Low};
    using LoopExponent = ExtraSettingsPanel::LoopExponent;
    using PllCorrection = ExtraSettingsPanel::PllCorrection;
    frames.ExtraPanel->setLoopExponent(LoopExponent::Alpha, sliders.Alpha);
    frames.ExtraPanel->setLoopExponent(LoopExponent::Beta, sliders.Beta);
    frames.ExtraPanel->setPllCorrection(PllCorrection::Qpsk, sliders.PllCorrection);
}

void TfrmMain::LowSRonoff() {
    // 1. The rates measured with the old clock mean nothing any more.
    clearStreamTexts();
    fecDisplay->clearComputedBitrate();
    m_renderer->forgetInputBitrate();

    // 2-3. The master clock is moved on the core's thread; the window keeps the clocks it
    // gives for the steps that follow.
    const bool stv0910 = m_link.nimProfile().isStv0910();
    const bool low = LowSRcheck->isChecked();
    // Everything the core's thread needs is copied into this struct. The lambda captures it by
    // value, so that thread never reads the window's fields.
    const MasterClockParams p{stv0910,
                              low,
                              m_link.receiverState().NimType,
                              driver.DemodPathOffset,
                              driver.CrystalFrequency,
                              driver.CrystalFrequencyStv0910};
    m_link.userCoreSequence(
        [this, p](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const MasterClockResult r = lowSymbolRateClockOnCore(c, d, p);
            // This follow-up runs on the window and holds a copy of the result. It takes all four
            // clock and crystal fields even when the move failed. Only a result with ok set goes
            // on to lowSymbolRateClockSet.
            return [this, r, low = p.low, stv0910 = p.stv0910] {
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

void TfrmMain::lowSymbolRateClockSet(bool low, bool stv0910) {
    const LowSymbolRateLimits limits =
        receiver::lowSymbolRateClockSet(low, stv0910, debugPanelVisible(), fecPanel->dvbModeItem());
    // Only the limits that the receiver actually returned are applied. An empty optional leaves
    // the current minimum and the AGC2 bar as they are.
    if (limits.symbolRateMin) {
        SymbolRateMin = *limits.symbolRateMin;
    }
    if (limits.agc2Reference) {
        AGC2RefBar->setValue(*limits.agc2Reference);
    }
    // 4-5.
    debugLog(
        QString::fromUtf8("LowSRonOff va faire un mskSymbolRateChange (avec sa "
                          "valeurSRmise avant) pour mettre à jour masterclock"));
    mskSymbolRateChange();
    // 7. The tone's divider follows the clock.
    const auto tone = [this] {
        // The tone is pressed again only when a tone item other than 0 is chosen.
        if (m_lnb->toneItem() != 0) {
            m_lnb->Switch22kHzOnOffClick();
        }
    };
    // 6.
    if (!debugPanelVisible()) {
        tone();
        return;
    }
    // The clock for the chosen chip is picked now and captured, so the readout shows the value
    // that was just stored.
    const double clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
    m_link.userChipSequence([this, clock,
                             tone](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const ClockRegisters r = readClockRegisters(d);
        // After a failed read nothing follows on the window, and the tone step is skipped too.
        if (!r.read) {
            return {};
        }
        return [this, clock, tone, r] {
            frames.PanelDebug->showText(
                DebugReadout::SYNTCTRLtxt,
                platform::delphiFormat(QStringLiteral("$%x"), {r.syntctrl}));
            // With SYNTCTRL read but no demodulator value, only SYNTCTRL is shown, and the tone
            // step is skipped.
            if (!r.demod) {
                return;
            }
            frames.PanelDebug->showText(DebugReadout::DemodTxt,
                                        platform::delphiFormat(QStringLiteral("$%x"), {*r.demod}));
            frames.PanelDebug->showText(DebugReadout::MasterClockTxt,
                                        platform::delphiFormat(QStringLiteral("%.0n Hz"), {clock}));
            m_tuning->setCarrierTargetVisible(true);
            RgSRfix->setVisible(true);
            m_search->setWarmScanVisible(true);
            // Its caption, when it found room beside it.
            if (auto* caption = findChild<QLabel*>(QStringLiteral("Label14"))) {
                caption->setVisible(true);
            }
            frames.PanelDebug->showLowRateReadouts();
            tone();
        };
    });
}

}  // namespace frontpanel
