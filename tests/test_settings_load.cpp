/*
 * Starts the receiver on simulated boards from settings files written into a temporary directory,
 * then checks what the load leaves in the settings, the shown controls, the log and the
 * demodulator's registers. LoadedRun drives the start-up step by step up to FullInitialisation
 * without showing the window, for checks of the load itself. ShownReceiver creates and shows the
 * window on a clock the test moves, so tests can also read chip registers through path() and
 * advance to lock with lockTime(). Each test builds its own directory and receivers, so a file
 * written by one test never reaches another.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>

#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// Writes the bytes as the whole file. ASSERT_TRUE here returns only from this helper, so a file
// that cannot be opened fails the test while the caller still goes on and starts the receiver
// without it.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A start-up on the simulated board, as the only running copy, beside the settings files in
// `dir`, then the settings load from them; a main file of another name comes as the argument.
struct LoadedRun {
    // The settings file name decides the arguments: the fixed name gives none, as a start without
    // arguments would, and any other name is passed alone so the start-up takes it as the main
    // file.
    LoadedRun(const std::string& scenarioFile, const QTemporaryDir& dir,
              const QString& settingsFile)
        : run(StartupRun::fromFile(scenarioFile),
              settingsFile == "kelvarioneConfig.ini" ? QStringList{} : QStringList{settingsFile},
              kvtest::programIn(dir.path())) {
        run.form->FormCreate();
        // No program of that name runs here; the program counts itself.
        run.form->assumeRunningCopies(1);
        // FullInitialisation is the step that loads the settings, so every check made after the
        // constructor sees the files already read.
        run.form->FullInitialisation();
    }
    bool logged(const QString& line) const { return run.logged(line); }
    StartupRun run;
    // A reference to run's form, declared after run so that run is built before the reference is
    // bound; moving it above run would bind it to a member not yet constructed.
    std::unique_ptr<frontpanel::TfrmMain>& form = run.form;
};

TEST(SettingsLoad, MissingFilesGiveEveryDefault) {
    QTemporaryDir dir;
    LoadedRun run("board-r2.json", dir, "kelvarioneConfig.ini");
    const auto& form = *run.form;
    EXPECT_EQ(form.settings().Langue, QString::fromUtf8("Français"));
    // The default buffer text matches what a file with Totalbuffers=10 gives in the defaults test
    // below; 12 gives 15792, so each buffer counts 1316 bytes.
    EXPECT_EQ(kvtest::shownText(form, "NbBufferTxt"), "13160 bytes");
    EXPECT_EQ(form.settings().OM_ID, "NO-INI");
    EXPECT_EQ(form.settings().ForumPassword, "Limeshop");
    EXPECT_EQ(form.settings().SRValue[4], "22000");
    EXPECT_EQ(form.settings().QO100SRValue[6], "066");
    EXPECT_EQ(form.settings().FreqValue[0], "01255000");
    EXPECT_EQ(form.settings().FreqOffset[3], "00000010");
    EXPECT_EQ(form.settings().FreqText[4], "11597 MHz");
    EXPECT_EQ(form.settings().Freq_22kHz[7], "Off");
    EXPECT_EQ(form.settings().CNRmini_S_78, "5.8dB");
    EXPECT_EQ(form.settings().RefreshTime, "200");
    EXPECT_EQ(form.settings().Renderer, "Graph");
    EXPECT_EQ(form.settings().AutoPID, "yes");
    EXPECT_EQ(form.settingsPrograms().ProgramCount, 0);
    EXPECT_EQ(form.settings().TsUdpAddress, "230.0.0.1");
    EXPECT_EQ(form.settings().TsUdpPortText, "1234");
    EXPECT_EQ(form.settings().Conf_AddrUDP, "231.0.0.1");
    // Neither the board nor a file gives a calibration here: 0 shows with two decimals and the
    // '(i)' suffix.
    EXPECT_EQ(kvtest::shownText(form, "calibration_ppmTxt"), "0.00 (i)");
    // These two defaults are checked through the lines the load writes to the log, each with two
    // decimals.
    EXPECT_TRUE(run.logged("CNRmini_12: 1.70"));
    EXPECT_TRUE(run.logged("AdjustQPSK: 0.00"));
}

TEST(SettingsLoad, AUsersWindowsFileReadsAsItIs) {
    QTemporaryDir dir;
    // One file holds both tables when no argument names another: found whatever its case.
    write(dir.filePath("KELVARIONEconfig.INI"),
          "[LANGUAGE]\r\nlangue=Fran\xe7"
          "ais\r\n"
          "[TSBuffer]\r\nTotalBuffers=12\r\n"
          "[webmonitoring]\r\nOM_ID=F4XYZ/P123\r\nForumPassword=s3cret-word\r\n"
          "[Report]\r\nCNRmini_S_12=1.9\r\n"
          "[NIMcalibration]\r\nCalibration_ppm=-0.5\r\n"
          "[buttons]\r\nRenderer=V\r\nRenderer=G\r\nFECrefresh=yes\r\nDXmode=Yes\r\n"
          "[PIDs]\r\nAutoPID=no\r\nNbProgramsIni=1\r\nProgram1=Mire\r\n"
          "[UDP]\r\nTS_Port=1300\r\n");
    // Section and key names here are spelled in other cases than in the defaults test below, and
    // lines end in CRLF; the expected values show that both are read.
    LoadedRun run("board-nox.json", dir, "kelvarioneConfig.ini");
    const auto& form = *run.form;
    EXPECT_EQ(form.settings().Langue, QString::fromUtf8("Français"));
    // TotalBuffers=12 gives 12 × 1316 = 15792 bytes.
    EXPECT_EQ(kvtest::shownText(form, "NbBufferTxt"), "15792 bytes");
    // OM_ID keeps only its first 8 characters: F4XYZ/P123 becomes F4XYZ/P1.
    EXPECT_EQ(form.settings().OM_ID, "F4XYZ/P1");
    // The loaded value gains the 'dB' suffix.
    EXPECT_EQ(form.settings().CNRmini_S_12, "1.9dB");
    // Renderer appears twice in [buttons]; the first entry, V, is the one kept.
    EXPECT_EQ(form.settings().Renderer, "V");
    // FECrefresh=yes ticks the refresh-modcod box of the extra settings panel.
    EXPECT_TRUE(
        kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel")->refreshModcod());
    // only "yes" counts
    EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "DXmodeChk")->isChecked());
    EXPECT_EQ(form.settings().AutoPID, "no");
    // NbProgramsIni=1 with Program1=Mire puts the name in the first row of the program list.
    EXPECT_EQ(form.settingsPrograms().ProgramCount, 1);
    EXPECT_EQ(form.settingsPrograms().IniProgramList[0][0], "Mire");
    EXPECT_EQ(form.settings().TsUdpPortText, "1300");
    // This board holds no calibration, so the file's -0.5 reaches the receiver state and shows as
    // -0.50 with the '(i)' suffix.
    EXPECT_DOUBLE_EQ(form.link().receiverState().PpmCalibration, -0.5);
    EXPECT_EQ(kvtest::shownText(form, "calibration_ppmTxt"), "-0.50 (i)");
    // The forum password must appear in no log line, although other loaded values are logged.
    EXPECT_FALSE(form.logLines().join('\n').contains("s3cret-word"));
}

// The scenario's board carries -1.23, and it wins over the file's 3: the receiver state, the main
// window's label and the settings-load panel's text all show the board's value, marked '(e)'
// instead of '(i)'.
TEST(SettingsLoad, TheBoardsCalibrationComesFirst) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfig.ini"), "[NIMcalibration]\nCalibration_ppm=3\n");
    LoadedRun run("calibrated.json", dir, "kelvarioneConfig.ini");
    EXPECT_DOUBLE_EQ(run.form->link().receiverState().PpmCalibration, -1.23);
    EXPECT_EQ(kvtest::shownText(*run.form, "calibration_ppmTxt"), "-1.23 (e)");
    EXPECT_EQ(kvtest::settingsLoadPanel(*run.form)->calibrationPpmText(), "-1.23 (e)");
}

// Hostile settings change nothing: a calibration no board can hold and a file of 100 MB's kind
// are refused with a line, and the receiver starts as without them.
TEST(SettingsLoad, AHostileCalibrationOrAnOversizedFileStartsWithTheDefaults) {
    // Both cases start from a file that sets OM_ID, so the OM_ID check tells whether the rest of
    // the file was read.
    const QByteArray calibration =
        "[webmonitoring]\nOM_ID=F4XYZ\n[NIMcalibration]\nCalibration_ppm=";
    const struct {
        const char* name;
        QByteArray file;
        QString line;
        QString omId;
    } cases[] = {
        {"calibration", calibration + "-9999999999.99\n",
         "bad value for Calibration_ppm in kelvarioneConfig.ini: -9999999999.99, 0 used (-9.99 "
         "to 99.99 ppm)",
         "F4XYZ"},
        {"oversized file",
         calibration + "5\n;" + QByteArray(receiver::IniReader::kMaxFileBytes, 'x'),
         "kelvarioneConfig.ini not read: larger than 1048576 bytes; defaults used", "NO-INI"},
    };
    // In the calibration case only the bad value is refused: OM_ID still comes from the file and
    // the calibration falls back to 0. In the oversized case the padding alone is kMaxFileBytes
    // long, so the header makes the file larger than the limit and the whole file is dropped,
    // OM_ID going back to NO-INI. The padding follows ';', which INI readers take as a comment
    // line, so only its size can cause the refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so the second case never sees the first case's file.
        QTemporaryDir dir;
        write(dir.filePath("kelvarioneConfig.ini"), c.file);
        LoadedRun run("board-r2.json", dir, "kelvarioneConfig.ini");
        EXPECT_TRUE(run.logged(c.line));
        EXPECT_EQ(run.form->settings().OM_ID, c.omId);
        // An exact comparison: the refused value must leave the calibration at exactly zero, not
        // at a clamped value.
        EXPECT_EQ(run.form->link().receiverState().PpmCalibration, 0.0);
        EXPECT_EQ(kvtest::shownText(*run.form, "calibration_ppmTxt"), "0.00 (i)");
    }
}

// The named file and the fixed-name file are both present. AutoPID follows the named file, while
// the program count and the UDP port come from the fixed file, found here under a capitalised
// name. Its AutoPID=maybe goes unused, and so do the named file's NbProgramsIni=3 and TS_Port=999.
TEST(SettingsLoad, ANamedMainFileLeavesProgramsAndNetworkToTheFixedFile) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfigShack.ini"),
          "[PIDs]\nAutoPID=no\nNbProgramsIni=3\n[UDP]\nTS_Port=999\n");
    write(dir.filePath("KelvarioneConfig.ini"),
          "[PIDs]\nAutoPID=maybe\nNbProgramsIni=2\n[UDP]\nTS_Port=1300\n");
    LoadedRun run("board-r2.json", dir, "kelvarioneConfigShack.ini");
    EXPECT_EQ(run.form->settings().AutoPID, "no");
    EXPECT_EQ(run.form->settingsPrograms().ProgramCount, 2);
    EXPECT_EQ(run.form->settings().TsUdpPortText, "1300");
}

// Both runs read the same file with OLED=yes. Only the nox board logs the detection line and
// reports an OLED; the r1 board does neither. The two runs are alive at the same time, each with
// its own form.
TEST(SettingsLoad, DisplayDetectionLineOnDisplayBoards) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfig.ini"), "[Display]\nOLED=yes\n");
    LoadedRun nox("board-nox.json", dir, "kelvarioneConfig.ini");
    EXPECT_TRUE(nox.logged("                  External display detection"));
    EXPECT_TRUE(kvtest::externalDisplays(*nox.form).OledPresent);

    LoadedRun r1("board-r1.json", dir, "kelvarioneConfig.ini");
    EXPECT_FALSE(r1.logged("                  External display detection"));
    EXPECT_FALSE(kvtest::externalDisplays(*r1.form).OledPresent);
}

}  // namespace

namespace {

// The receiver started on the default simulated board, shown, with `settings` as its main
// settings file (none when empty), on a clock the test moves.
struct ShownReceiver {
    // run is built from writeSettings, which writes into dir. dir is declared before run, so it
    // already exists when the initialiser calls it, and the order of the fields must stay that
    // way. The test's clock is attached before FormCreate, and settle lets the shown window finish
    // its start before any check.
    explicit ShownReceiver(const QByteArray& settings)
        : run(sim::defaultScenario(), {}, writeSettings(settings)) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        run.form->FormShow();
        kvtest::settle(*run.form);
    }
    // Each receiver closes through the window's own exit button when the fixture goes.
    ~ShownReceiver() { run.form->btnExitClick(); }
    // An empty array writes no file; that is how a test asks for the start with no settings.
    QString writeSettings(const QByteArray& settings) {
        if (!settings.isEmpty()) {
            write(dir.filePath("kelvarioneConfig.ini"), settings);
        }
        return kvtest::programIn(dir.path());
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // Reads a demodulator register given by its path-1 address. The driver's path offset is
    // subtracted from the address, and the register is read from board 0's chip at the driver's
    // demodulator address, so the check follows the path the driver uses.
    std::uint8_t path(std::uint16_t path1Address) {
        auto& form = *run.form;
        return run.library.board(0)
            .chip(form.link().receiverCore().driver.DemodAddress)
            ->reg(static_cast<std::uint16_t>(path1Address -
                                             form.link().receiverCore().driver.DemodPathOffset));
    }
    // Long enough for the search to lock, then one measurement tick.
    void lockTime() {
        time.advance(std::chrono::seconds(1));
        kvtest::tick(*run.form);
    }
    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

// Register addresses in path-1 form, which path() translates to the path in use.
constexpr std::uint16_t kDmdCfgMd = 0xF414;
constexpr std::uint16_t kCarFreq = 0xF43D;
constexpr std::uint16_t kCarHdr = 0xF43E;

// Each entry of the file shows in its control. DVBS2 selects item 1 of the DVB mode group.
// pllcorrection=1 ticks the automatic correction and its three boxes. Wide scan mode ticks
// WideSRScan, and SRsearchMode=0 picks item 0. With the QO-100 panel hidden, preset 1's 0250 stays
// as the rate entry, 00250.
TEST(SettingsLoad, ADvbS2FileStartsInDvbS2AndLocksWithTheDvbS2Loop) {
    ShownReceiver rx(
        "[SRPresetButtons]\r\nSR1Value=0250\r\n"
        "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n"
        "[ScanAndLock]\r\npllcorrection=1\r\nSRscanmode=wide\r\nSRsearchMode=0\r\n"
        "[modulation]\r\nDVBmode=DVBS2\r\n"
        "[buttons]\r\nBBgainAuto_switch=7\r\n");
    auto& form = rx.form();
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->itemIndex(), 1);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "SelectModRg")->itemIndex(), 0);
    EXPECT_EQ(kvtest::shownText(form, "InfoProgramTxt"), "DVB-S2");
    EXPECT_EQ(rx.path(kDmdCfgMd) & 0xC0, 0x80);  // DVB-S2 alone
    EXPECT_TRUE(
        kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel")->autoPllCorrection());
    for (const char* box : {"AutoPllCorrQPSK2", "Autopllcorr8PSK", "AutopllcorrAPSK"}) {
        EXPECT_TRUE(kvtest::control<controls::TzcCheckBox>(form, box)->isChecked()) << box;
    }
    EXPECT_TRUE(kvtest::control<controls::TzcCheckBox>(form, "WideSRScan")->isChecked());
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RgSRfix")->itemIndex(), 0);
    // 7 div 2 steps; the STV6120's gain is never automatic.
    EXPECT_EQ(kvtest::control<QSlider>(form, "TbarBaseBandGain")->value(), 3);
    const auto* autoGain = kvtest::control<controls::TzcCheckBox>(form, "CboxBBgain");
    EXPECT_FALSE(autoGain->isChecked());
    EXPECT_FALSE(autoGain->isEnabled());
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "00250");
    EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->isChecked());
    EXPECT_TRUE(kvtest::control<frontpanel::QO100Panel>(form, "OscarPanel2")->isHidden());
    EXPECT_EQ(rx.path(kCarFreq), 0x9F);
    EXPECT_EQ(rx.path(kCarHdr), 0x40);

    rx.lockTime();
    EXPECT_TRUE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "DVB-S2");
    // The carrier loop value written at the start is still in place after the lock.
    EXPECT_EQ(rx.path(kCarFreq), 0x9F);
}

// A file holding the defaults and no file at all give one start: preset 1 at the QO-100
// panel's first rate, in DVB-S, locked on the default board's DVB-S signal.
TEST(SettingsLoad, TheDefaultsWrittenOutStartAsNoFileDoes) {
    const QByteArray defaults =
        "[Language]\r\nLangue=Fran\xe7"
        "ais\r\n[TSbuffer]\r\nTotalbuffers=10\r\n"
        "[WebMonitoring]\r\nStation_ID=0\r\nOM_ID=NO-INI\r\nLocator=AA00AA\r\nVille=Ocean\r\n"
        "DirectionAntenne=Omni\r\nGainAntennedB=0\r\nGainPreamplidB=0\r\n"
        "[SRPresetButtons]\r\nSR1Value=0250\r\nSR1Text=SR250\r\n"
        "[QO100SRPresetButtons]\r\nQO100SR1Value=1500\r\n"
        "[FreqPresetButtons]\r\nFreq1Value=01255000\r\nFreq1Offset=00000000\r\n"
        "[QO100controlPanel]\r\nQO100PanelOnOff=1\r\n"
        "[ScanAndLock]\r\npllcorrection=0\r\nSRscanmode=narrow\r\nSRsearchMode=1\r\n"
        "[modulation]\r\nDVBmode=DVBS\r\n"
        "[buttons]\r\nTS=2\r\ndsave_switch=0\r\nweb_switch=0\r\nrecord_switch=0\r\n"
        "TsErrorBit_switch=0\r\nExpert_switch=0\r\nVideo_mode=1\r\nLowSR_switch=0\r\n"
        "BBgainAuto_switch=0\r\nRefreshTime=200\r\n";
    // Both receivers are alive at once, each with its own directory and clock, and the loop runs
    // the same checks on each.
    ShownReceiver written(defaults);
    ShownReceiver none({});
    for (ShownReceiver* rx : {&written, &none}) {
        SCOPED_TRACE(rx == &written ? "defaults written out" : "no settings file");
        auto& form = rx->form();
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->itemIndex(), 0);
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "SelectModRg")->itemIndex(), 0);
        EXPECT_EQ(rx->path(kDmdCfgMd) & 0xC0, 0x40);  // DVB-S alone
        EXPECT_FALSE(kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel")
                         ->autoPllCorrection());
        EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "AutopllcorrAPSK")->isChecked());
        EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "WideSRScan")->isChecked());
        // narrow scan mode and SRsearchMode=1 leave WideSRScan unticked and select item 1, the
        // reverse of the DVB-S2 test's file.
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RgSRfix")->itemIndex(), 1);
        // RefreshTime=200 shows as item 1 of the refresh group, the same as with no file.
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RefreshTimingRg")->itemIndex(), 1);
        EXPECT_EQ(kvtest::shownText(form, "NbBufferTxt"), "13160 bytes");
        EXPECT_EQ(kvtest::shownText(form, "ILSegmentCALL"), "NO-INI");
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "DirAntenne")->text(), "Omni");
        EXPECT_EQ(kvtest::shownText(form, "VilleTxt"), "Ocean");
        EXPECT_EQ(kvtest::shownText(form, "LocatorTxt"), "AA00AA");
        // The panel is shown, and the show applies its first rate.
        const auto* qo100 = kvtest::control<frontpanel::QO100Panel>(form, "OscarPanel2");
        EXPECT_EQ(qo100->tag(), 1);
        EXPECT_FALSE(qo100->isHidden());
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskFrequency")->text(), "01255000");
        // With the panel shown, the rate entry holds the QO-100 first rate 1500, as 01500, instead
        // of preset 1's 0250; in the DVB-S2 test the panel is hidden and 00250 stays.
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "01500");
        EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->isChecked());
        // The DVB-S loop of the 260 to 2000 kS/s band.
        EXPECT_EQ(rx->path(kCarFreq), 0x3D);
        EXPECT_EQ(rx->path(kCarHdr), 0x40);

        rx->lockTime();
        EXPECT_TRUE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());
        EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "DVB-S");
    }
}

// Each station entry shows its loaded value, and text set on it reaches the settings at once.
// setText emits textChanged but not editingFinished, so the setting follows the text as it changes
// and does not wait for a confirmation.
TEST(SettingsLoad, TheStationEntriesWriteBackWhatTheUserTypes) {
    ShownReceiver rx(
        "[WebMonitoring]\r\nDirectionAntenne=East\r\nGainAntennedB=35\r\n"
        "GainPreamplidB=12\r\n");
    auto& form = rx.form();
    // setting points to the ConfigSetup field that the entry writes, read through form.settings().
    const struct {
        const char* entry;
        QString frontpanel::ConfigSetup::*setting;
        const char* loaded;
    } cases[] = {
        {"DirAntenne", &frontpanel::ConfigSetup::DirectionAntenne, "East"},
        {"GainAntenne", &frontpanel::ConfigSetup::GainAntennedB, "35"},
        {"GainPreampli", &frontpanel::ConfigSetup::GainPreamplidB, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        auto* entry = kvtest::control<QLineEdit>(form, c.entry);
        EXPECT_EQ(entry->text(), c.loaded);
        EXPECT_EQ(form.settings().*c.setting, c.loaded);
        entry->setText("typed");
        EXPECT_EQ(form.settings().*c.setting, "typed");
    }
}

// The reconfig button applies the entries again without reading the files: a retune and no
// PID; a NIM reset reloads the settings, and the FEC mode's pass empties the station memo.
TEST(SettingsLoad, ReconfigRetunesAndTheNimResetEmptiesTheStationMemo) {
    ShownReceiver rx({});
    auto& form = rx.form();
    auto* videoPid = kvtest::control<QLineEdit>(form, "mskVideoPid");
    // Not the settings' first rate, which the button does not apply again.
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("00333");
    // The PID entered, as the user confirms it: the playing graph takes it.
    videoPid->setText("256");
    // setText alone does not emit editingFinished, so the test emits it the way a user's
    // confirmation would.
    emit videoPid->editingFinished();
    ASSERT_EQ(kvtest::playbackPanel(form)->graphVideoPid(), 256);
    // The count before the press: a rise shows that the button started a new search.
    const auto searches = form.link().tuningState().SearchStartCount;
    kvtest::settingsLoadPanel(form)->btnReconfigureClick();
    EXPECT_GT(form.link().tuningState().SearchStartCount, searches);
    // The typed 00333 is read as kS/s: 333 × 1000 = 333000 S/s.
    EXPECT_EQ(form.link().tuningState().SymbolRateSps, 333'000u);
    // The video PID entry is reset to 65535, and the playing graph drops its PID.
    EXPECT_EQ(videoPid->text(), "65535");
    EXPECT_EQ(kvtest::playbackPanel(form)->graphVideoPid(), stream::NoPid);

    auto* external = kvtest::control<frontpanel::ExternalSetupPanel>(form, "ExternalPanel");
    auto* memo = kvtest::control<QPlainTextEdit>(form, "MemoStation");
    // Grabbed images are compared instead of text, so the check covers what the memo paints and
    // not only what it holds.
    external->setStationText(QString());
    const QImage empty = memo->grab().toImage();
    external->setStationText("[GlobalMsg]\nFreq=10491500");
    ASSERT_NE(memo->grab().toImage(), empty);
    // "ResetNIM" on the debug panel, as the user presses it: the load empties the memo.
    kvtest::clickButton(form, "ResetNIMbtn");
    EXPECT_EQ(external->stationText(), "");
    EXPECT_EQ(memo->grab().toImage(), empty);
    // The load ran: the entry holds the settings' first rate again.
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->itemIndex(), 0);
}

// The high-resolution counter is removed before a second FullInitialisation. The load still runs
// to its end: it tunes preset 1's frequency over the typed 01280000 and clears the typed PID.
TEST(SettingsLoad, WithoutTheHighResolutionCounterTheLoadGoesOn) {
    ShownReceiver rx({});
    auto& form = rx.form();
    auto* videoPid = kvtest::control<QLineEdit>(form, "mskVideoPid");
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    videoPid->setText("256");
    frequency->setText("01280000");
    rx.run.clock.setCounterPresent(false);
    form.FullInitialisation();
    // Preset 1 tuned and the PIDs cleared all the same.
    EXPECT_EQ(frequency->text(), "01255000");
    EXPECT_EQ(videoPid->text(), "65535");
}

}  // namespace
