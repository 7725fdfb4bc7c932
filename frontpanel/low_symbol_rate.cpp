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

    const bool stv0910 = nim.isStv0910();
    // 2.
    if (LowSRcheck->isChecked()) {
        if (stv0910) {
            boardlink::SetMasterClockStv0910(driver, state.NimType, 6);
            SymbolRateMin = debugPanelVisible() ? 22000 : 25000;
        } else if (!boardlink::SetMasterClock(driver, state.NimType, true,
                                              driver.DemodPathOffset)) {
            return;
        }
        const int positions[] = {211, 56, 87};
        const int item = DVBmodeRg->itemIndex();
        if (item >= 0 && item < 3) {
            AGC2RefBar->setValue(positions[item]);
        }
    }
    // 3.
    if (!LowSRcheck->isChecked()) {
        if (stv0910) {
            boardlink::SetMasterClockStv0910(driver, state.NimType, 1);
            SymbolRateMin = 65000;
        } else if (!boardlink::SetMasterClock(driver, state.NimType, false,
                                              driver.DemodPathOffset)) {
            return;
        }
        AGC2RefBar->setValue(56);
    }
    // 4-5.
    debugLog(
        QString::fromUtf8("LowSRonOff va faire un mskSymbolRateChange (avec sa "
                          "valeurSRmise avant) pour mettre à jour masterclock"));
    mskSymbolRateChange();
    // 6.
    if (debugPanelVisible()) {
        std::uint8_t syntctrl = 0, demod = 0;
        if (!driver.Read_register(driver.DemodAddress, reg::SYNTCTRL, syntctrl)) {
            return;
        }
        PanelDebug->SYNTCTRLtxt->setText(platform::delphiFormat(QStringLiteral("$%x"), {syntctrl}));
        if (!driver.Read_register(driver.DemodAddress,
                                  static_cast<std::uint16_t>(reg::DEMOD - driver.DemodPathOffset),
                                  demod)) {
            return;
        }
        PanelDebug->DemodTxt->setText(platform::delphiFormat(QStringLiteral("$%x"), {demod}));
        const double clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
        PanelDebug->MasterClockTxt->setText(
            platform::delphiFormat(QStringLiteral("%.0n Hz"), {clock}));
        for (QWidget* w : std::initializer_list<QWidget*>{
                 PanelDebug->DeltaAfficheTimeTxt, DeviationCibleTxt,
                 PanelDebug->DeviationTrouveeTxt, WarmScanCheck, RgSRfix}) {
            w->setVisible(true);
        }
        PanelDebug->showResetTs();
    }
    // 7. The tone's divider follows the clock.
    if (Rg22kHz->itemIndex() != 0) {
        Switch22kHzOnOffClick();
    }
}

}  // namespace frontpanel
