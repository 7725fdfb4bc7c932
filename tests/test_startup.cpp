/*
 * Drives the main form's start-up against simulated boards and checks what it decides, logs and
 * shows. Each test builds a StartupRun from a JSON scenario, given as a file or an inline string,
 * with optional command-line arguments. It calls FormCreate and then reads the receiver state, the
 * log lines, the message boxes and the simulated library's pin-write history. Start-up ends are
 * judged by the last box, the exit code, the window's visibility and whether the exit sequence
 * ran. The exit tests then call btnExitClick, close or the destructor and check that the board is
 * switched off and its channels closed once.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// Every run that reaches NIM detection on these simulated boards ends with this box, so tests
// about earlier warnings remove it before comparing.
const QString kNimNotDetected = QStringLiteral("NIM not detected, we quit");
// Used as an anchor in the log: the model summary and its closing rule are found by counting back
// from this header.
const QString kDetectionHeader =
    QStringLiteral("             ------ NIM and Demodulator detection  ------");

// One row of the board-model table: the scenario file, the expected summary line and the expected
// value of each model flag, in the same order the test checks them.
struct BoardCase {
    const char* file;
    const char* summary;  // the last board-model line, empty for none
    // Several flags can be true at once: an R2 board is also an R2 GPIO board, and board-r2.json
    // is plain as well, while board-r2-nimboard.json is not.
    bool r1, r2, r2plus, r2gpio, plain, nox, nox2, g, tavorin;
};

class BoardModels : public ::testing::TestWithParam<BoardCase> {};

// FormCreate runs the whole start-up up to the failing NIM detection, so each assertion here reads
// what that single call left behind.
TEST_P(BoardModels, StartUpDecidesTheModelAndEndsAtTheNim) {
    const BoardCase& c = GetParam();
    StartupRun run(StartupRun::fromFile(c.file));
    run.form->FormCreate();

    const auto& s = run.form->link().receiverState();
    EXPECT_EQ(s.IsR1Board, c.r1);
    EXPECT_EQ(s.IsR2Board, c.r2);
    EXPECT_EQ(s.IsR2PlusBoard, c.r2plus);
    EXPECT_EQ(s.IsR2GpioBoard, c.r2gpio);
    EXPECT_EQ(s.IsPlainBoard, c.plain);
    EXPECT_EQ(s.IsNoxBoard, c.nox);
    EXPECT_EQ(s.IsNox2Board, c.nox2);
    EXPECT_EQ(s.IsGBoard, c.g);
    EXPECT_EQ(s.IsTavorinBoard, c.tavorin);

    const QStringList lines = run.form->logLines();
    // Only its presence is asserted; it shows that I2C came up before the model lines are looked
    // for.
    const int done = static_cast<int>(lines.indexOf(QStringLiteral("Init MPSSE I2C done!")));
    ASSERT_GE(done, 0) << lines.join('\n').toStdString();
    // After "Init MPSSE I2C done!" and its rule come the model lines, one more rule, then the
    // NIM detection.
    const QString expectedLast =
        *c.summary ? QString::fromLatin1(c.summary) : QString(70, QLatin1Char('x'));
    const qsizetype detection = lines.indexOf(kDetectionHeader);
    // At least two lines must precede the header, or the two look-backs below would index before
    // the start of the list.
    ASSERT_GE(detection, 2) << lines.join('\n').toStdString();
    // With no summary, as for board-g-named.json, the line two above the header is itself a 70-'x'
    // rule.
    EXPECT_EQ(lines[detection - 2], expectedLast) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[detection - 1], QString(70, QLatin1Char('x')));

    // Exactly one box: no model decision may raise a box of its own before the NIM one.
    EXPECT_EQ(run.boxes.texts, QStringList{kNimNotDetected});
    EXPECT_TRUE(run.form->terminateRequested());
    EXPECT_EQ(run.form->exitCode(), 1);
}

const QString b21(21, ' ');
const QString b24(24, ' ');

INSTANTIATE_TEST_SUITE_P(
    Family, BoardModels,
    ::testing::Values(
        BoardCase{"board-r1.json", "                        Kelvarioner R1 detected", true, false,
                  false, false, false, false, false, false, false},
        BoardCase{"board-r2-nimboard.json", "                        Kelvarioner R2 detected",
                  false, true, false, true, false, false, false, false, false},
        BoardCase{"board-r2.json", "                        Kelvarioner R2 detected", false, true,
                  false, true, true, false, false, false, false},
        BoardCase{"board-g.json", "                     Kelvarioner-G detected", false, false,
                  false, true, false, false, false, true, false},
        BoardCase{"board-r2plus.json", "                     Kelvarioner-R2+ detected", false,
                  false, true, true, false, false, false, false, false},
        BoardCase{"board-nox.json", "                     KelvarionerNox detected", false, false,
                  false, false, false, true, false, false, false},
        BoardCase{"board-nox2.json", "                     KelvarionerNox2 detected", false, false,
                  false, false, false, false, true, false, false},
        BoardCase{"board-tavorin.json", "                        Kelvarioner-Tavorin detected",
                  false, false, false, false, false, false, false, false, true},
        BoardCase{"board-g-named.json", "", false, false, false, true, false, false, false, false,
                  false}),
    [](const auto& testInfo) {
        // Turns the file name into a gtest parameter name by removing the 6-character "board-"
        // prefix and the 5-character ".json" suffix, then the hyphens, which gtest does not allow
        // in names. For example, "board-r2-nimboard.json" (22 characters) becomes substr(6, 11) =
        // "r2-nimboard" and then "r2nimboard".
        std::string name = testInfo.param.file;
        name = name.substr(6, name.size() - 11);
        std::erase(name, '-');
        return name;
    });

// The whole log is compared as one list, so any added, dropped or reordered line up to the NIM
// failure makes this fail.
TEST(StartupLog, LinesUpToTheNimInOrder) {
    StartupRun run(StartupRun::fromFile("board-r2.json"));
    run.form->FormCreate();
    const QString x70(70, 'x');
    const QString dots(44, '.');
    // The two-space "for  B" in the second serial line and the padding around the section titles
    // are part of the expected text.
    const QStringList expected = {
        x70,
        "DLL version: 3.2.19",
        x70,
        QString(20, ' ') + "USB channels detection" + QString(32, ' '),
        QString(70, '-'),
        "we have found 2 device(s)",
        dots,
        "device 0:",
        "device named: Kelvarioner A",
        "For I2C, we can use this device",
        "OK, we will use it with Handle: 1",
        "Serial number for A: KV2001A",
        dots,
        "device 1:",
        "device named: Kelvarioner B",
        "we will not use it",
        "For TS, we can use this device",
        "OK, we will use it with Handle: 2",
        "Serial number for  B: KV2001B",
        dots,
        "USB driver version: 2.12.28",
        x70,
        QString(20, ' ') + "I2C initialisation" + QString(32, ' '),
        QString(70, '-'),
        "I2C controler INIT success",
        "OK MPSSE is empty",
        "Init MPSSE I2C done!",
        x70,
        "Kelvarioner detected",
        "                        Kelvarioner R2 detected",
        x70,
        kDetectionHeader,
        "Write_register function failure",
    };
    EXPECT_EQ(run.form->logLines(), expected);
    // Both channels stay open after the NIM end; the exit tests rely on this to have something to
    // close.
    EXPECT_TRUE(run.form->link().receiverCore().i2c.ChannelAOpen);
    EXPECT_TRUE(run.form->link().receiverCore().i2c.ChannelBOpen);
    EXPECT_FALSE(run.form->link().receiverCore().usb.ShowFtErrors);
}

// Only the first board's A and B are paired: the second board's serial never reaches the log.
TEST(StartupPairing, SecondBoardIsNotPairedWithTheFirst) {
    StartupRun run(StartupRun::fromFile("two-boards.json"));
    run.form->FormCreate();
    // Device indices follow the listing order, with the first board's A at 0 and its B at 1.
    EXPECT_EQ(run.form->startupState().ChannelAIndex, 0);
    EXPECT_EQ(run.form->startupState().ChannelBIndex, 1);
    const QStringList lines = run.form->logLines();
    EXPECT_EQ(lines.count("For I2C, we can use this device"), 1);
    EXPECT_EQ(lines.count("For TS, we can use this device"), 1);
    EXPECT_TRUE(lines.contains("Serial number for  B: ABC1B"));
    EXPECT_FALSE(lines.join('\n').contains("XYZ9"));
}

// Channel B is chosen before any channel A is seen, and the A that follows must carry the same
// serial, so a B listed first from another board spoils the pairing.
TEST(StartupPairing, ChannelBListedFirstStillPairsBySerial) {
    // The second board's B channel comes before the first board's A channel.
    StartupRun run(StartupRun::fromJson(R"({"boards": [
        {"model": "r2", "serial": "XYZ9", "channels": "B"},
        {"model": "r2", "serial": "ABC1"}]})"));
    // The end is the "Device already used" box, the same one as when channel A is reported in use.
    run.form->FormCreate();
    // B of XYZ9 is taken first, so A of ABC1 does not match it and no channel A is accepted.
    EXPECT_EQ(run.boxes.texts,
              QStringList{"Device already used, No Handle for the device, we quit"});
}

// Two boards share the serial ABC1. Both A channels are reported as I2C candidates, but the handle
// is opened only once.
TEST(StartupPairing, SecondChannelACandidateIsNotOpenedAgain) {
    StartupRun run(StartupRun::fromJson(R"({"boards": [
        {"model": "r2", "serial": "ABC1"}, {"model": "r2", "serial": "ABC1"}]})"));
    run.form->FormCreate();
    const QStringList lines = run.form->logLines();
    EXPECT_EQ(lines.count("For I2C, we can use this device"), 2);
    // With each board listed as A then B, the second board's A is at index 2; the index moves to
    // it even though it is not opened again.
    EXPECT_EQ(run.form->startupState().ChannelAIndex, 2);
    EXPECT_EQ(lines.count("OK, we will use it with Handle: 1"), 1);
}

// Unlike the plain R2 case above, a second G-named channel A seen while A is open is not even
// reported as a candidate, and the index stays at 0.
TEST(StartupPairing, GChannelASeenWhileChannelAIsOpenIsNoCandidate) {
    StartupRun run(StartupRun::fromJson(R"({"boards": [
        {"model": "g-named", "serial": "ABC1"}, {"model": "g-named", "serial": "ABC1"}]})"));
    run.form->FormCreate();
    EXPECT_EQ(run.form->logLines().count("For I2C, we can use this device"), 1);
    EXPECT_EQ(run.form->startupState().ChannelAIndex, 0);
}

// One start-up end: the scenario, the text of the last box and the expected last log line, which
// shows how far the start-up got.
struct EndCase {
    const char* json;
    const char* box;
    const char* lastLog;
};

class StartupEnds : public ::testing::TestWithParam<EndCase> {};

// One name per case, in the same order as the Values list below; the index comes straight from
// that list, so the two must grow together.
std::string endCaseName(std::size_t index) {
    const char* names[] = {"NoDevice", "ChannelAInUse", "SilentMpsse", "OnlyChannelA"};
    return names[index];
}

TEST_P(StartupEnds, ShowTheBoxHideTheWindowAndRunNothingMore) {
    StartupRun run(StartupRun::fromJson(GetParam().json));
    run.form->FormCreate();
    EXPECT_EQ(run.boxes.texts.last(), QString::fromUtf8(GetParam().box));
    EXPECT_EQ(run.form->logLines().last(), QString::fromUtf8(GetParam().lastLog));
    EXPECT_TRUE(run.form->terminateRequested());
    EXPECT_EQ(run.form->exitCode(), 1);
    // An end hides the window and asks to terminate with code 1 instead of leaving a half-started
    // form on screen.
    EXPECT_FALSE(run.form->isVisible());
    // Neither the show handler nor the exit sequence runs after an end.
    run.form->show();
    // FormShown stays false because the show handler returns early once an end has been reached.
    EXPECT_FALSE(run.form->startupState().FormShown);
    run.form->close();
    EXPECT_FALSE(run.form->exitSequenceRan());
}

// The channel-A-in-use end stops right after the B serial line, and a silent MPSSE stops at the
// dashed rule of the I2C section; the only-channel-A board gets through I2C and fails at the NIM.
INSTANTIATE_TEST_SUITE_P(
    Failures, StartupEnds,
    ::testing::Values(EndCase{R"({"boards": []})", "No USB device", "No USB device"},
                      EndCase{R"({"board": {"model": "r2", "inUse": "A"}})",
                              "Device already used, No Handle for the device, we quit",
                              "Serial number for  B: KV1000B"},
                      EndCase{
                          R"({"board": {"model": "r2", "faults": [{"kind": "mpsseSilent"}]}})",
                          "I2C controler INIT FAILED",
                          "----------------------------------------------------------------------"},
                      EndCase{R"({"board": {"model": "r2", "channels": "A"}})",
                              "NIM not detected, we quit", "Write_register function failure"}),
    [](const auto& testInfo) { return endCaseName(testInfo.index); });

// Unlike the other ends, a missing driver library does run the exit sequence, and still exits with
// code 1.
TEST(StartupEnds, MissingDriverLibraryRunsTheExitSequence) {
    StartupRun run(StartupRun::fromJson(R"({"board": "r2", "libraryMissing": true})"));
    run.form->FormCreate();
    EXPECT_EQ(run.boxes.texts.last(), "Driver FTDI or DLL not found");
    EXPECT_TRUE(run.form->exitSequenceRan());
    EXPECT_EQ(run.form->exitCode(), 1);
    EXPECT_FALSE(run.form->isVisible());
}

// Channel B absent is not an end of its own: I2C initialisation still succeeds with channel A
// alone.
TEST(StartupEnds, OnlyChannelAIsNotFatal) {
    StartupRun run(StartupRun::fromFile("only-channel-a.json"));
    run.form->FormCreate();
    EXPECT_TRUE(run.form->link().receiverCore().i2c.ChannelAOpen);
    EXPECT_FALSE(run.form->link().receiverCore().i2c.ChannelBOpen);
    EXPECT_TRUE(run.logged("I2C controler INIT success"));
}

// The settings argument must start with the exact lower-case prefix; an upper-case one gives a
// warning box and the default file. Two arguments give the default file without a warning. The
// driver-version cases sit on both sides of the check: 0x010B00 warns, while 0x010C00 and 0x020B00
// do not.
TEST(StartupWarnings, CommandLineAndDriverVersion) {
    const struct {
        QStringList arguments;
        std::uint32_t driverVersion;
        QStringList boxes;
        QString settingsFile;
    } cases[] = {
        {{}, 0x021228, {}, "kelvarioneConfig.ini"},
        {{"kelvarioneConfigX.ini"}, 0x021228, {}, "kelvarioneConfigX.ini"},
        {{"KelvarioneConfigX.ini"},
         0x021228,
         {"parameter no conform: (KelvarioneConfig)"},
         "kelvarioneConfig.ini"},
        {{"kelvarioneConfigX.ini", "two"}, 0x021228, {}, "kelvarioneConfig.ini"},
        {{}, 0x010B00, {"FTDI USB driver too old!"}, "kelvarioneConfig.ini"},
        {{}, 0x020B00, {}, "kelvarioneConfig.ini"},
        {{}, 0x010C00, {}, "kelvarioneConfig.ini"},
    };
    for (const auto& c : cases) {
        StartupRun run(StartupRun::fromJson(R"({"board": {"model": "r2", "driverVersion": )" +
                                            std::to_string(c.driverVersion) + "}}"),
                       c.arguments);
        run.form->FormCreate();
        QStringList boxes = run.boxes.texts;
        // Every run here ends at the NIM, so that box is removed and only the warnings are left to
        // compare.
        boxes.removeAll(kNimNotDetected);
        EXPECT_EQ(boxes, c.boxes) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.form->startupState().SettingsFileName, c.settingsFile);
    }
}

TEST(StartupCalibration, ReadsTheBoardsCalibrationBlock) {
    StartupRun calibrated(StartupRun::fromFile("calibrated.json"));
    calibrated.form->FormCreate();
    // A board with a calibration block gives its stored value back as read.
    EXPECT_DOUBLE_EQ(calibrated.form->ReadEEpromAndDecodPPM(), -1.23);

    StartupRun blank(StartupRun::fromFile("board-r2.json"));
    blank.form->FormCreate();
    // Without a block the result is -1.0, and the reason is the last log line.
    EXPECT_DOUBLE_EQ(blank.form->ReadEEpromAndDecodPPM(), -1.0);
    EXPECT_EQ(blank.form->logLines().last(), "no PPM value in EEprom");
}

// The Quit button on a board that ended at the NIM: it must switch the outputs off, pulse the NIM
// reset, close both channels and set the exit code to 0, although that start-up ended with code 1.
TEST(StartupExit, QuitSwitchesTheBoardOffAndClosesBothChannelsOnce) {
    StartupRun run(StartupRun::fromFile("board-g.json"));
    run.form->FormCreate();  // ends at the NIM, with both channels open
    // The channels stay open after the NIM's end: the Quit button still has them to close.
    auto& form = *run.form;
    ASSERT_FALSE(form.startupState().UsbClosed);
    const auto& engine = run.library.board(0).engine();
    // The history is measured before the click, so the checks below only search the writes the
    // exit itself made.
    const std::size_t highWrites = engine.highHistory().size();

    form.btnExitClick();
    const auto& history = engine.highHistory();
    ASSERT_GT(history.size(), highWrites);
    const std::uint8_t last = history.back();
    EXPECT_EQ(last & 0x60, 0x60);  // indicators off (active low)
    EXPECT_EQ(last & 0x90, 0x00);  // LNB supply and voltage of input A off
    // The NIM reset line was pulsed low and released.
    EXPECT_NE(std::find(history.begin() + highWrites, history.end(), 0x6E), history.end());
    EXPECT_EQ(engine.lowValue() & 0x30, 0x00);  // input B off on this two-output board
    EXPECT_TRUE(form.startupState().UsbClosed);
    EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen);
    EXPECT_FALSE(form.link().receiverCore().i2c.ChannelBOpen);
    EXPECT_EQ(form.exitCode(), 0);

    // FormDestroy must not run the exit sequence a second time; an unchanged count of channel-A
    // writes shows that it did not touch the board.
    const auto writes = run.library.board(0).countersA().writes;
    form.FormDestroy();
    EXPECT_EQ(run.library.board(0).countersA().writes, writes);
}

// Closing the window runs the same exit sequence as the Quit button, counted by exitSequenceRuns.
TEST(StartupExit, ClosingTheWindowRunsTheExitSequenceOnce) {
    StartupRun run(sim::defaultScenario());
    auto& form = *run.form;
    form.FormCreate();
    ASSERT_FALSE(form.startupState().UsbClosed);
    form.close();
    EXPECT_EQ(form.exitSequenceRuns(), 1);
    EXPECT_TRUE(form.startupState().UsbClosed);
    EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen);
    EXPECT_FALSE(form.link().receiverCore().i2c.ChannelBOpen);
    // Neither a second close nor the destructor runs it again (it would wait 200 ms first).
    form.close();
    EXPECT_EQ(form.exitSequenceRuns(), 1);
    // Destroying the form must not run the exit sequence again; less than 200 000 µs on the run's
    // clock shows that its 200 ms wait did not happen.
    const auto before = run.clock.elapsedUs();
    run.form.reset();
    EXPECT_LT(run.clock.elapsedUs() - before, 200'000);
}

// The debug panel, shown from the start by the command line's switch or later by Ctrl+D, keeps
// the NIM out of reset at the exit; without it the reset line is pulsed.
TEST(StartupExit, DebugPanelKeepsTheNimOutOfReset) {
    // Ctrl+D toggles the panel, so the command-line switch followed by Ctrl+D hides it again and
    // the reset is pulsed, as with no switch at all.
    const struct {
        QStringList arguments;
        bool ctrlD;
        bool pulsed;
    } cases[] = {
        {{}, false, true},
        {{"--debug"}, false, false},
        {{}, true, false},
        {{"--debug"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.ctrlD ? " Ctrl+D" : ""));
        StartupRun run(StartupRun::fromFile("board-r2.json"), c.arguments);
        run.form->FormCreate();
        ASSERT_FALSE(run.form->startupState().UsbClosed);
        if (c.ctrlD) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
            QCoreApplication::sendEvent(run.form.get(), &press);
        }
        // The panel's visibility alone decides the pulse: visible means no pulse.
        EXPECT_EQ(run.form->debugPanelVisible(), !c.pulsed);
        // Only the writes made after this point, by the exit, are searched for the reset pulse
        // value.
        const std::size_t before = run.library.board(0).engine().highHistory().size();
        run.form->btnExitClick();
        const auto& history = run.library.board(0).engine().highHistory();
        EXPECT_EQ(std::find(history.begin() + before, history.end(), 0x6E) != history.end(),
                  c.pulsed);
        EXPECT_FALSE(run.form->link().receiverCore().i2c.ChannelAOpen);
    }
}

// The show handler's last steps: the derotator algorithm, the external panel placed beside the
// extra panel while debugging and hidden at its own place otherwise, and the glass frame shown.
// The command line's switch shows the debug panel from the start: the start-up logs its detail
// line and the window grows to take the panel in.
TEST(StartupShow, PlacesTheExternalPanelAndShowsTheGlassFrame) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug panel" : "no debug panel");
        StartupRun run(sim::defaultScenario(), debug ? QStringList{"--debug"} : QStringList{});
        auto& form = *run.form;
        form.FormCreate();
        // Start-up leaves the photo button disabled in both modes.
        EXPECT_FALSE(kvtest::control<controls::TzGradBtn>(form, "ClickPhoto")->isEnabled());
        EXPECT_EQ(form.debugPanelVisible(), debug);
        EXPECT_EQ(run.logged("lancement FULL INITIALISATION"), debug);
        // The algorithm is set to 2 before the show, so that the show handler has something to
        // change; it must reset it to 0.
        kvtest::registerPanel(form)
            ->findChild<controls::RadioGroup*>("RgDerotAlgo")
            ->setItemIndex(2);
        // A known screen: the offscreen one is smaller than the debug view's panels.
        kvtest::windowViews(form).useScreenSize(1920, 1080);
        // FormShow is called directly and settle lets the queued layout work finish before the
        // panels are measured.
        form.FormShow();
        kvtest::settle(form);
        EXPECT_EQ(kvtest::registerPanel(form)
                      ->findChild<controls::RadioGroup*>("RgDerotAlgo")
                      ->itemIndex(),
                  0);
        const auto* external =
            kvtest::control<frontpanel::ExternalSetupPanel>(form, "ExternalPanel");
        if (debug) {
            const auto* extra = kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
            EXPECT_FALSE(external->isHidden());
            // Right of the extra panel's place, or under it where the window has no room.
            EXPECT_TRUE(
                external->x() == extra->x() + extra->width() ||
                (external->x() == extra->x() && external->y() == extra->y() + extra->height()));
        } else {
            EXPECT_TRUE(external->isHidden());
            // Without debugging, the hidden external panel's right edge lines up with the tuner
            // command panel's width added to the trace panel's right edge.
            EXPECT_EQ(external->geometry().right() + 1,
                      kvtest::control<QFrame>(form, "PanelCommandesTuner")->width() +
                          kvtest::control<QFrame>(form, "TracePanel")->geometry().right() + 1);
        }
        EXPECT_FALSE(kvtest::control<QFrame>(form, "VideoGlassPanel")->isHidden());
        // Into the debug panel under the instrument row (beyond the row's one-pixel margin), as
        // far as the screen lets it.
        EXPECT_EQ(form.height() > kvtest::debugPanel(form)->y() + 1, debug) << form.height();
        // Each pass closes its channels through the Quit button before the next run starts.
        form.btnExitClick();
    }
}

}  // namespace
