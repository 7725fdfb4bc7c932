// The settings load: both settings files read afresh and applied, in a fixed order.

#include <QDir>
#include <QLocale>

#include "frontpanel/exit_signals.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/on_core.h"
#include "receiver/settings/settings_load_logic.h"
#include "receiver/startup/nim_steps.h"

namespace frontpanel {

QString TfrmMain::mainSettingsPath() const {
    return findFileIgnoringCase(startup.ExeFolder, startup.SettingsFileName);
}

QString TfrmMain::programSettingsPath() const {
    return findFileIgnoringCase(startup.ExeFolder, QStringLiteral("KelvarioneConfig.ini"));
}

void TfrmMain::FullInitialisation() {
    const LogLine log = [this](const QString& line) { Log(line); };
    const QString separator(70, QLatin1Char('x'));
    m_views->resetZoomAndCount();
    m_programs->resetAnalysisPasses();
    fecDisplay->setRollOff(0.35);
    m_reports->resetWebErrors();

    // A station message received before the load is not applied.
    m_station->dropPendingMessage();

    // The main file, read whole before any value is used.
    MainFileOnce once;
    readMainFile(IniReader::fromFile(mainSettingsPath(), log), config, once);
    const std::uint16_t tsBufferCount = deriveTsBufferCount(once.Totalbuffers, log);
    m_reader->playerFeed().TsBufferCount = tsBufferCount;
    m_settingsLoad->showTsBufferCount(tsBufferCount);
    config.OM_ID = deriveOmId(config.OM_ID);
    m_settingsLoad->showCallSign(config.OM_ID);
    LangueChangeGB();

    // The station's identity as the reports send it; the three entries write back as they fill.
    m_settingsLoad->showStationIdentity();

    for (int n = 0; n < 8; ++n) {
        m_tuning->setSymbolRatePresetText(n, config.SRText[n]);
    }
    for (int n = 0; n < 9; ++n) {
        frames.OscarPanel2->setSymbolRatePresetText(n + 1, config.QO100SRValue[n]);
    }
    for (int n = 0; n < 8; ++n) {
        m_tuning->setFrequencyPresetText(n, config.FreqText[n]);
    }
    frames.OscarPanel2->setShown(config.QO100PanelOnOff == QStringLiteral("1") ||
                                 config.QO100PanelOnOff == QStringLiteral("on"));

    // The hardware decoding, MODCOD refresh and DX boxes (no handler of their own).
    m_playback->setHardwareAcceleration(config.VLCHardwareAccelerator == QStringLiteral("yes"));
    frames.ExtraPanel->setRefreshModcod(config.FECrefresh == QStringLiteral("yes"));
    m_search->setDxMode(config.DXmode == QStringLiteral("yes"));

    m_lockStatus->chooseRefreshTiming(receiver::refreshTimingItem(config.RefreshTime));

    // A signal stops the load at its next step; the exit runs in its place.
    if (exitSignalPending()) {
        return;
    }
    Log(separator);
    const PpmChoice ppm =
        derivePpmCalibration(ReadEEpromAndDecodPPM(), config.Calibration_ppm, log);
    m_link.changeReceiverState([p = ppm.ppm](ReceiverState& s) { s.PpmCalibration = p; });
    m_settingsLoad->showCalibration(ppm.display);

    adjust = deriveAdjustments(config, log);
    Log(separator);
    deriveCnrMinimums(config, log);
    Log(separator);

    registerPanel->setTsCrossed(config.TS == QStringLiteral("1"));
    registerPanel->SetTScroise();

    // Each change of these runs the symbol-rate change.
    const bool pllCorrection = once.pllcorrection != QStringLiteral("0");
    frames.ExtraPanel->setAutoPllCorrection(pllCorrection);
    m_settingsLoad->setAutoPllCorrection(pllCorrection);
    m_search->setWideScan(config.SRscanmode == QStringLiteral("wide"));
    m_symbolRate->setRateScanItem(config.SRsearchMode == QStringLiteral("0") ? 0 : 1);

    m_reports->applyWebSwitchSetting();

    // Recording armed or not as the switch was left.
    m_streamOutputs->showRecordSwitch(config.record_switch != QStringLiteral("0"));
    m_streamOutputs->imgRecordClick();

    if (const auto item =
            receiver::tsErrorBitItem(config.TsErrorBit_switch, m_nim->tsErrorBitItems())) {
        m_nim->chooseTsErrorBit(*item);
    } else {
        Log(QStringLiteral("bad value for TSerrorBit_switch in kelvarione.ini"));
    }

    m_views->applyExpertSetting(config.Expert_switch == QStringLiteral("0") ? 0 : 1);

    const auto left = deriveWindowPosition(config.Xposition, true, log);
    const auto top = deriveWindowPosition(config.YPosition, false, log);
    m_views->placeWindowFromSettings(left, top);

    // The item's handler runs before the zoom is set.
    if (const auto zoom = receiver::videoZoomSetting(config.Video_mode)) {
        m_views->applyZoomSetting(zoom->item, zoom->zoomState);
    }

    if (exitSignalPending()) {
        return;
    }
    // Through "Manual" to "Auto", and through another mode to the wanted one, so that the
    // handlers run for the wanted m_link.receiverState() whatever the previous one was. The FEC
    // mode's handler empties the station memo, a NIM reset's load included.
    fecPanel->chooseFecMode(-1);
    fecPanel->chooseFecMode(1);
    fecPanel->chooseFecMode(0);
    for (const int item : receiver::dvbModeSequence(config.DVBmode)) {
        fecPanel->chooseDvbMode(item);
    }

    frames.ExternalPanel->setAutoApply(config.External_Auto == QStringLiteral("yes"));
    if (receiver::lnbChoiceEnabled(config, m_link.receiverState())) {
        m_lnb->setVoltageChoiceEnabled(true);
    }

    if (receiver::externalDisplayBoard(m_link.receiverState())) {
        if (receiver::displayDetectionAnnounced(config)) {
            Log(separator);
            Log(QString(18, QLatin1Char(' ')) + QStringLiteral("External display detection"));
        }
        m_displays->lookForDisplays(config, m_link.receiverState());
    }

    if (exitSignalPending()) {
        return;
    }
    readProgramFile(IniReader::fromFile(programSettingsPath(), log), config, programs,
                    startup.InstanceCount, log);

    m_constellation->clearConstellation();
    m_nim->setOscilloScale();
    m_link.changeTuning([](TuningState& t) { t.FirstLockPending = true; });
    registerPanel->GetTimingLockDetectLevel();

    applyBasebandGainSetting();
    if (!m_link.nimProfile().autoBasebandGainBox) {
        CboxBBgain->setChecked(false);
        CboxBBgain->setEnabled(false);
    }

    if (exitSignalPending()) {
        return;
    }
    if (const auto first = receiver::firstSymbolRate(config.SRValue[0], config.LowSR_switch)) {
        m_tuning->setSymbolRateText(first->text);
        m_symbolRate->setLowSymbolRateChecked(first->lowRate);
        if (debugPanelVisible()) {
            Log(QStringLiteral(
                "lancement de mskSymbolRateChange_SR1 avec Maj de LowSRcheck par le .ini"));
        }
        m_symbolRate->LowSRonoff();
    }
    fecPanel->DVBmodeRgClick();

    if (exitSignalPending()) {
        return;
    }
    // What the chips hold, into the panel.
    registerPanel->getViterbiConfig();
    m_tunerAgc->getSTV0903AGC1betaAndPWM();
    m_tunerAgc->getSTV0903AGC1Ref();
    m_tunerAgc->getSTV0903AGC2Coef();
    m_tunerAgc->getAGC1Speed();
    m_carrierLoop->getIQCompensationState();
    m_carrierLoop->AfficheIQmode();
    registerPanel->GetSFRInit();
    registerPanel->GetSFRUp();
    registerPanel->GetSFRLow();
    registerPanel->GetCFRInc();
    registerPanel->GetKDIV78();
    registerPanel->GetVTH78();

    frames.PanelDebug->showText(DebugReadout::MasterClockTxt,
                                QLocale::system().toString(static_cast<qlonglong>(
                                    m_link.nimProfile().masterClockHz(driver))) +
                                    QStringLiteral(" Hz"));
    if (receiver::rfInputChoiceAtLoad(m_link.receiverState())) {
        m_nim->FplugChoiceRgClick();
    }
    // Without the high-resolution counter the wait runs on the millisecond tick; the load goes
    // on, so that the receiver is tuned and its switches set all the same. The wait runs where
    // the chip steps before it do, so that it parts them from those after.
    receiver::onCore(*core, [&d = driver] { return receiver::waitOnBoard(d, 20'000); });
    if (exitSignalPending()) {
        return;
    }
    // The first tuning: frequency preset 1.
    m_tuning->btnConfigureFreqClick(1);
    m_tunerAgc->readBackTunerGain(true);
    registerPanel->getDerotatorSetup();
    m_reports->setVitesseCapture();
    fecDisplay->SetErrorTypeControl();
    m_views->SetAffichage();

    m_programs->clearSelectedPids();
    if (exitSignalPending()) {
        return;
    }

    m_reports->applySaveSwitchSetting();

    if (debugPanelVisible()) {
        Log(QStringLiteral("fin de FULL INITIALISATION ") + QString(43, QLatin1Char('*')));
        Log(separator);
    }
}

void TfrmMain::applyBasebandGainSetting() {
    const receiver::BasebandGainSetting setting =
        receiver::applyBasebandGainSetting(config.BBgainAuto_switch, m_link.nimProfile());
    if (setting.automatic) {
        CboxBBgain->setChecked(*setting.automatic);
    }
    if (!setting.barPosition) {
        return;
    }
    TbarBaseBandGain->setValue(*setting.barPosition);
    m_tunerAgc->setBaseBandGain();
    if (setting.tsCrossingAgain) {
        registerPanel->SetTScroise();
    }
}

void TfrmMain::reloadSettings() {
    // A board that stopped answering is given another chance.
    receiver::onCore(*core, [&d = driver] { return receiver::retryChannel(d); });
    FullInitialisation();
}

void TfrmMain::reapplySettings() {
    m_nim->setOscilloScale();
    m_symbolRate->mskSymbolRateChange();
    m_tunerAgc->setSTV0903AGC1betaAndPwm();
    m_tunerAgc->setSTV0903AGC1REf();
    m_tunerAgc->setSTV0903AGC2Coef();
    m_tunerAgc->RgAGC1SpeedClick();
    m_carrierLoop->RgDCoffsetCompClick();
    // As in the load: the wait runs on the millisecond tick without the counter, and goes on.
    receiver::onCore(*core, [&d = driver] { return receiver::waitOnBoard(d, 20'000); });
    m_tuning->mskFrequencyChange();
    m_tunerAgc->readBackTunerGain(false);
    if (receiver::tsCrossingFollowsGain(m_link.nimProfile())) {
        registerPanel->SetTScroise();
    }
    fecDisplay->SetErrorTypeControl();
    m_programs->clearSelectedPids();
}

}  // namespace frontpanel
