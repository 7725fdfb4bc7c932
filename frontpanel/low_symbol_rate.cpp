// The loop optimisation by symbol-rate band and the low-symbol-rate mode, which moves the
// demodulator's master clock and retunes.

#include "boardlink/demod_settings.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/loop_optimisation.h"

namespace frontpanel {

using namespace ::receiver;

namespace reg = boardlink::reg;

void TfrmMain::buildLowSymbolRateControls() {
    connect(ExtraPanel, &ExtraSettingsPanel::autoPllCorrectionChanged, this,
            [this] { mskSymbolRateChange(); });
    connect(LowSRcheck, &controls::TzcCheckBox::OnClick, this, &TfrmMain::LowSRonoff);
}

void TfrmMain::OptimiseParametres() {
    const LoopChoice choice =
        OptimiseFor(tuning.SymbolRateSps, state.NimType, LowSRcheck->isChecked());
    bbGainThresholds = {choice.Agc2High, choice.Agc1High, choice.Agc1Low};
    const bool automatic = ExtraPanel->autoPllCorrection();
    ExtraPanel->TrackBarACLCe->setValue(automatic ? choice.Alpha : 9);
    ExtraPanel->TrackBarBCLCe->setValue(automatic ? choice.Beta : 9);
    ExtraPanel->TBarPllcorrQPSK->setValue(automatic ? choice.Alpha : 9);
}

void TfrmMain::LowSRonoff() {
    // 1. The rates measured with the old clock mean nothing any more.
    clearStreamTexts();
    ComputedTSBitrateTxt->setText(QStringLiteral("- - - - - - - - kb/s"));
    VlcInputBitrate = 0;

    // 2-3. The master clock is moved on the core's thread; the window keeps the clocks it
    // gives for the steps that follow.
    const bool stv0910 = nim.isStv0910();
    const bool low = LowSRcheck->isChecked();
    const std::uint8_t nimType = state.NimType;
    const std::uint16_t offset = driver.DemodPathOffset;
    const std::uint32_t crystal = driver.CrystalFrequency;
    const std::uint32_t crystal0910 = driver.CrystalFrequencyStv0910;
    userChipSequence([this, stv0910, low, nimType, offset, crystal,
                      crystal0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        d.CrystalFrequency = crystal;
        d.CrystalFrequencyStv0910 = crystal0910;
        bool ok = true;
        if (stv0910) {
            boardlink::SetMasterClockStv0910(d, nimType, low ? 6 : 1);
        } else {
            ok = boardlink::SetMasterClock(d, nimType, low, offset);
        }
        const boardlink::Stv09xxDriver clocks = d;
        return [this, ok, low, stv0910, clocks] {
            driver.MasterClock = clocks.MasterClock;
            driver.MasterClockStv0910 = clocks.MasterClockStv0910;
            driver.CrystalFrequency = clocks.CrystalFrequency;
            driver.CrystalFrequencyStv0910 = clocks.CrystalFrequencyStv0910;
            if (ok) {
                lowSymbolRateClockSet(low, stv0910);
            }
        };
    });
}

void TfrmMain::lowSymbolRateClockSet(bool low, bool stv0910) {
    if (low) {
        if (stv0910) {
            SymbolRateMin = debugPanelVisible() ? 22000 : 25000;
        }
        const int positions[] = {211, 56, 87};
        const int item = DVBmodeRg->itemIndex();
        if (item >= 0 && item < 3) {
            AGC2RefBar->setValue(positions[item]);
        }
    } else {
        if (stv0910) {
            SymbolRateMin = 65000;
        }
        AGC2RefBar->setValue(56);
    }
    // 4-5.
    debugLog(
        QString::fromUtf8("LowSRonOff va faire un mskSymbolRateChange (avec sa "
                          "valeurSRmise avant) pour mettre à jour masterclock"));
    mskSymbolRateChange();
    // 7. The tone's divider follows the clock.
    const auto tone = [this] {
        if (Rg22kHz->itemIndex() != 0) {
            Switch22kHzOnOffClick();
        }
    };
    // 6.
    if (!debugPanelVisible()) {
        tone();
        return;
    }
    const double clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
    userChipSequence([this, clock, tone](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        std::uint8_t syntctrl = 0, demod = 0;
        if (!d.Read_register(d.DemodAddress, reg::SYNTCTRL, syntctrl)) {
            return {};
        }
        const bool demodRead = d.Read_register(
            d.DemodAddress, static_cast<std::uint16_t>(reg::DEMOD - d.DemodPathOffset), demod);
        return [this, clock, tone, syntctrl, demod, demodRead] {
            PanelDebug->SYNTCTRLtxt->setText(
                platform::delphiFormat(QStringLiteral("$%x"), {syntctrl}));
            if (!demodRead) {
                return;
            }
            PanelDebug->DemodTxt->setText(platform::delphiFormat(QStringLiteral("$%x"), {demod}));
            PanelDebug->MasterClockTxt->setText(
                platform::delphiFormat(QStringLiteral("%.0n Hz"), {clock}));
            for (QWidget* w : std::initializer_list<QWidget*>{
                     PanelDebug->DeltaAfficheTimeTxt, DeviationCibleTxt,
                     PanelDebug->DeviationTrouveeTxt, WarmScanCheck, RgSRfix}) {
                w->setVisible(true);
            }
            PanelDebug->showResetTs();
            tone();
        };
    });
}

}  // namespace frontpanel
