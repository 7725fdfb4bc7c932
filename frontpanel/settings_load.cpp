// The settings load: both settings files read afresh and applied, in a fixed order.

#include <QDir>

#include "tfrmmain.h"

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
    ReportVersion = QStringLiteral("101p");
    WebPostErrors = 0;
    NbWebErrTxt->setText(QStringLiteral("0"));

    // A station message received before the load is not applied.
    StationMsgPending = false;

    // The main file, read whole before any value is used.
    MainFileOnce once;
    readMainFile(IniReader::fromFile(mainSettingsPath()), config, once);
    TsBufferCount = deriveTsBufferCount(once.Totalbuffers, log);
    playerFeed.TsBufferCount = TsBufferCount;
    config.OM_ID = deriveOmId(config.OM_ID);
    LangueChangeGB();

    for (int n = 0; n < 9; ++n) {
        OscarPanel2->QO100SRBtn[n]->setText(config.QO100SRValue[n]);
    }

    // The MODCOD refresh and DX boxes (no handler of their own).
    refreshModcodChk->setChecked(config.FECrefresh == QStringLiteral("yes"));
    DXmodeChk->setChecked(config.DXmode == QStringLiteral("yes"));

    RefreshTimingRg->setItemIndex(config.RefreshTime == QStringLiteral("125")   ? 0
                                  : config.RefreshTime == QStringLiteral("300") ? 2
                                                                                : 1);

    Log(separator);
    const PpmChoice ppm =
        derivePpmCalibration(ReadEEpromAndDecodPPM(), config.Calibration_ppm, log);
    state.PpmCalibration = ppm.ppm;
    calibrationPpmText = ppm.display;

    adjust = deriveAdjustments(config, log);
    Log(separator);
    deriveCnrMinimums(config, log);
    Log(separator);

    registerPanel->TScroiseBtn->setChecked(config.TS == QStringLiteral("1"));
    registerPanel->SetTScroise();

    // Web reporting, and the picture report's source, as the switch says.
    if (config.web_switch == QStringLiteral("0")) {
        WebOnOffBtn->setPressed(false);
    } else {
        WebOnOffBtn->setPressed(true);
        if (const int item = config.web_switch.toInt();
            config.web_switch.size() == 1 && item >= 1 && item <= 3) {
            ChoixImage->setItemIndex(item);
        }
        XMLClick();
    }

    // Recording armed or not as the switch was left.
    RecordOnOffBtn->setPressed(config.record_switch != QStringLiteral("0"));
    imgRecordClick();

    if (const auto left = deriveWindowPosition(config.Xposition, true, log)) {
        WindowLeftSaved = *left;
    }
    if (const auto top = deriveWindowPosition(config.YPosition, false, log)) {
        WindowTopSaved = *top;
    }

    AutoMsgConfigChk->setChecked(config.External_Auto == QStringLiteral("yes"));

    if (state.IsNoxBoard || state.IsNox2Board || state.IsR2GpioBoard) {
        if (config.OLED != QStringLiteral("no") || config.Digole != QStringLiteral("no")) {
            Log(separator);
            Log(QString(18, QLatin1Char(' ')) + QStringLiteral("External display detection"));
        }
        deriveDisplays(config, state, displays);
    }

    readProgramFile(IniReader::fromFile(programSettingsPath()), config, programs,
                    startup.InstanceCount, log);

    for (int n = 0; n < 8; ++n) {
        SRBtn[n]->setText(config.SRText[n]);
        FreqBtn[n]->setText(config.FreqText[n]);
    }
    clearConstellation();
    setOscilloScale();
    tuning.FirstLockPending = true;
    registerPanel->GetTimingLockDetectLevel();

    // What the chips hold, into the panel.
    registerPanel->getViterbiConfig();
    getSTV0903AGC1betaAndPWM();
    getSTV0903AGC1Ref();
    getSTV0903AGC2Coef();
    getAGC1Speed();
    getIQCompensationState();
    AfficheIQmode();
    registerPanel->GetSFRInit();
    registerPanel->GetSFRUp();
    registerPanel->GetSFRLow();
    registerPanel->GetCFRInc();
    registerPanel->GetKDIV78();
    registerPanel->GetVTH78();
    // The load ends with the first tuning: frequency preset 1.
    btnConfigureFreqClick(1);
    registerPanel->getDerotatorSetup();
    setVitesseCapture();

    // No PID until a program is chosen.
    GraphVideoPid = stream::NoPid;
    GraphAudioPid = stream::NoPid;
    mskVideoPid->setText(QStringLiteral("65535"));
    mskAudioPid->setText(QStringLiteral("65535"));
    mskPidChange();

    // The CSV log starts afresh with the save switch.
    if (CsvLogOpen()) {
        CsvLogFile.close();
    }
    SaveOnOffBtn->setPressed(config.dsave_switch != QStringLiteral("0"));
    XMLClick();
}

}  // namespace frontpanel
