// The settings load: both settings files read afresh and applied, in a fixed order.

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <algorithm>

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
    ZoomState = 0;
    LayoutCount = 0;
    psiAnalysis.AnalysisPassCount = 0;
    RollOff = 0.35;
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

    // The hardware decoding, MODCOD refresh and DX boxes (no handler of their own).
    HardwareAcceleratorChk->setChecked(config.VLCHardwareAccelerator == QStringLiteral("yes"));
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

    // Each change of these runs the symbol-rate change.
    autoPllCorrQPSK->setChecked(once.pllcorrection != QStringLiteral("0"));
    WideSRScan->setChecked(config.SRscanmode == QStringLiteral("wide"));
    RgSRfix->setItemIndex(config.SRsearchMode == QStringLiteral("0") ? 0 : 1);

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

    bool whole = false;
    const qlonglong errorBit = config.TsErrorBit_switch.trimmed().toLongLong(&whole);
    if (whole) {
        RgTSerrorBit->setItemIndex(std::min<int>(static_cast<std::uint16_t>(errorBit & 0xFFFF),
                                                 RgTSerrorBit->count() - 1));
        RgTSerrorBitClick();
    } else {
        Log(QStringLiteral("bad value for TSerrorBit_switch in kelvarione.ini"));
    }

    // The layout reads the expert button's state.
    ExpertOnOffTag = config.Expert_switch == QStringLiteral("0") ? 0 : 1;
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);

    if (const auto left = deriveWindowPosition(config.Xposition, true, log)) {
        WindowLeftSaved = *left;
    }
    if (const auto top = deriveWindowPosition(config.YPosition, false, log)) {
        WindowTopSaved = *top;
    }

    placeWindowFromSettings();

    const qlonglong videoMode = config.Video_mode.trimmed().toLongLong(&whole);
    if (whole) {
        switch (videoMode & 0xFF) {
            case 1:
                RgAffichage->setItemIndex(1);
                ZoomState = 0;
                break;
            case 2:
            case 3:
            case 4:
                RgAffichage->setItemIndex(2);
                ZoomState = static_cast<std::uint8_t>((videoMode & 0xFF) - 1);
                break;
            case 5:
                RgAffichage->setItemIndex(0);
                ZoomState = 0;
                break;
            default:
                break;
        }
    }

    // Through "Manual" to "Auto", and through another mode to the wanted one, so that the
    // handlers run for the wanted state whatever the previous one was.
    SelectModRg->setItemIndex(-1);
    SelectModRg->setItemIndex(1);
    SelectModRg->setItemIndex(0);
    if (config.DVBmode == QStringLiteral("DVBS")) {
        DVBmodeRg->setItemIndex(1);
        DVBmodeRg->setItemIndex(0);
    } else if (config.DVBmode == QStringLiteral("DVBS2")) {
        DVBmodeRg->setItemIndex(0);
        DVBmodeRg->setItemIndex(1);
    } else if (config.DVBmode == QStringLiteral("AUTO")) {
        DVBmodeRg->setItemIndex(0);
        DVBmodeRg->setItemIndex(2);
    }

    AutoMsgConfigChk->setChecked(config.External_Auto == QStringLiteral("yes"));
    if ((config.R2LNBmodule == QStringLiteral("yes") && state.IsR2GpioBoard) || state.IsR1Board) {
        RgLNB->setEnabled(true);
    }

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

    applyBasebandGainSetting();
    if (state.NimType == 2 || state.NimType == 5 || state.NimType == 6) {
        CboxBBgain->setChecked(false);
        CboxBBgain->setEnabled(false);
    }

    // The first symbol rate, whole: a rate above 65535 kS/s is not cut to 16 bits.
    const qlonglong firstRate = config.SRValue[0].trimmed().toLongLong(&whole);
    if (whole && firstRate >= 0 && firstRate <= 99999) {
        mskSymbolRate->setText(QStringLiteral("%1").arg(firstRate, 5, 10, QLatin1Char('0')));
        const bool lowRate =
            config.LowSR_switch == QStringLiteral("0") ? firstRate < 180 : firstRate < 6500;
        LowSRcheck->setChecked(lowRate);
        if (debugPanelVisible()) {
            Log(QStringLiteral(
                "lancement de mskSymbolRateChange_SR1 avec Maj de LowSRcheck par le .ini"));
        }
        LowSRonoff();
    }
    DVBmodeRgClick();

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

    const bool stv0910 = state.NimType >= 5 && state.NimType <= 7;
    MasterClockTxt->setText(QLocale::system().toString(static_cast<qlonglong>(
                                stv0910 ? driver.MasterClockStv0910 : driver.MasterClock)) +
                            QStringLiteral(" Hz"));
    if (state.IsNoxBoard || state.IsNox2Board) {
        FplugChoiceRgClick();
    }
    // Without the high-resolution counter the load stops before the first tuning.
    if (!driver.DelayMicroseconds(20'000)) {
        return;
    }
    // The load ends with the first tuning: frequency preset 1.
    btnConfigureFreqClick(1);
    registerPanel->getDerotatorSetup();
    setVitesseCapture();
    SetErrorTypeControl();
    SetAffichage();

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

    if (debugPanelVisible()) {
        Log(QStringLiteral("fin de FULL INITIALISATION ") + QString(43, QLatin1Char('*')));
        Log(separator);
    }
}

void TfrmMain::placeWindowFromSettings() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() <= 1) {
        move(WindowLeftSaved, WindowTopSaved);
        if (const QScreen* only = screens.isEmpty() ? nullptr : screens.front()) {
            ScreenWidth = only->geometry().width();
            ScreenHeight = only->geometry().height();
        }
        return;
    }
    // The monitor that holds most of the window, or the nearest one.
    const QRect window = frameGeometry();
    int best = 0;
    long long bestArea = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i]->geometry().intersected(window);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    MonitorIndex = best;
    const QRect monitor = screens[best]->geometry();
    move(monitor.left() + WindowLeftSaved, monitor.top() + WindowTopSaved);
    ScreenWidth = monitor.width();
    ScreenHeight = monitor.height();
}

void TfrmMain::applyBasebandGainSetting() {
    bool whole = false;
    const qlonglong v = config.BBgainAuto_switch.trimmed().toLongLong(&whole);
    if (!whole) {
        return;
    }
    if (v == 1) {
        CboxBBgain->setChecked(true);
        return;
    }
    CboxBBgain->setChecked(false);
    const auto g = static_cast<int>(v / 2);
    const auto inRange = [g](int low, int high, int fallback) {
        return g >= low && g <= high ? g : fallback;
    };
    switch (state.NimType) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
            TbarBaseBandGain->setValue(inRange(0, 8, 0));
            break;
        case 3:
            TbarBaseBandGain->setValue(g >= -5 && g <= 7 ? g + 7 : 7);
            break;
        default:
            return;
    }
    setBaseBandGain();
    if (state.NimType >= 5) {
        registerPanel->SetTScroise();
    }
}

}  // namespace frontpanel
