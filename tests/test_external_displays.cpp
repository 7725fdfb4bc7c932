/*
 * Tests the OLED and Digole display drivers against simulated I2C models, first byte by byte and
 * then through the receiver's start-up and update paths. Helpers build a scenario board carrying
 * the chosen display, join command bytes, and compare the OLED frame buffer with the font tables.
 * DisplayRig drives the drivers directly on a started simulated board. DisplayStartup writes a
 * settings file into a temporary directory and runs the form's creation, so the displays are set
 * up as the program does it. NACK faults on the bus make a display refuse, and per-address
 * transaction counts show how much traffic each path costs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "boardlink/external_displays.h"
#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/sim_fixture.h"
#include "tests/startup_fixture.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using boardlink::DigoleModel;
using boardlink::OledFont6x8;
using boardlink::OledFont8x16;
using kvtest::SimRig;
using kvtest::StartupRun;

namespace {

// Splices the display kind and the fault list into a JSON scenario with one DVB-S2 signal at
// 1255000 kHz. A parse failure is reported through EXPECT_TRUE, and an empty Scenario is returned
// so the caller still gets a value.
sim::Scenario displayBoard(const std::string& display, const std::string& faults = "[]") {
    std::string error;
    auto scenario = sim::parseScenario(R"({"board": {"model": "r2", "nim": "5", "display": ")" +
                                           display + R"(", "faults": )" + faults +
                                           R"(, "signals": [{"frequencyKhz": 1255000,
        "symbolRateKs": 250, "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 8.0}]}})",
                                       "test", error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::Scenario{});
}

// Interleaves text parts with byte arguments: each text part is followed by the next argument
// while any remain. For example, bytes({"DC1", "BL"}, {{}, {100}}) gives 'D','C','1','B','L',100.
// The text's terminating zero is never copied, and arguments beyond the number of text parts are
// ignored.
std::vector<std::uint8_t> bytes(std::initializer_list<const char*> letters,
                                std::initializer_list<std::vector<std::uint8_t>> args = {}) {
    std::vector<std::uint8_t> out;
    auto arg = args.begin();
    for (const char* part : letters) {
        out.insert(out.end(), part, part + std::strlen(part));
        if (arg != args.end()) {
            out.insert(out.end(), arg->begin(), arg->end());
            ++arg;
        }
    }
    return out;
}

// What the OLED's frame buffer holds where `text` was drawn from (column, page); a position
// command sets bit 0 of the column, so every character lands one column to the right of an
// even start.
::testing::AssertionResult showsText(const sim::OledDisplayModel& oled, int column, int page,
                                     const std::string& text, int font = 1) {
    // Font 1 is 6 columns wide and any other font number is taken as 8 wide.
    const int width = font == 1 ? 6 : 8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Worked example: from column 0, character 1 of the small font starts at (0 + 6) | 1 = 7,
        // and text at column 40 starts at 41.
        const int start = (column + width * static_cast<int>(i)) | 1;
        // The font tables are indexed from the space character.
        const int code = static_cast<unsigned char>(text[i]) - 32;
        for (int b = 0; b < width; ++b) {
            const auto [expected, got] =
                font == 1 ? std::pair{OledFont6x8[code][b], oled.column(start + b, page)}
                          : std::pair{OledFont8x16[code][b], oled.column(start + b, page)};
            // The large font spans two pages. Bytes 0 to 7 of its entry are the top page and bytes
            // 8 to 15 the page below, so both pages are checked.
            const std::uint8_t lower = font == 2 ? OledFont8x16[code][8 + b] : 0;
            if (expected != got || (font == 2 && oled.column(start + b, page + 1) != lower)) {
                return ::testing::AssertionFailure()
                       << "character " << i << " ('" << text[i] << "') of \"" << text
                       << "\" differs at column " << start + b << " of page " << page;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A driver on a simulated board carrying both displays.
struct DisplayRig {
    // The drivers' initializers read rig.i2c and rig.clock, so rig must stay declared before oled
    // and digole. Starting the rig here gives each test a running board.
    DisplayRig() : rig(displayBoard("both")), oled(rig.i2c, rig.clock), digole(rig.i2c, rig.clock) {
        EXPECT_TRUE(rig.start());
    }
    sim::OledDisplayModel& oledModel() { return *rig.board().oled(); }
    sim::DigoleDisplayModel& digoleModel() { return *rig.board().digole(); }
    SimRig rig;
    boardlink::OledDisplay oled;
    boardlink::DigoleDisplay digole;
};

// Each case builds a fresh rig, so the model's byte log holds only that model's set-up, ending
// with the shared colour command.
TEST(DigoleWire, EachModelsSetUpSendsItsSequence) {
    const std::vector<std::uint8_t> colour = {'E', 'S', 'C', 63, 63, 63};
    auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const struct {
        DigoleModel model;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {DigoleModel::Default, join({bytes({"DC1", "BL"}, {{}, {100}}), bytes({"CL", "SD0"}),
                                     colour, bytes({"TP"}, {{0, 0}})})},
        {DigoleModel::Model22, join({bytes({"DC1", "BL"}, {{}, {100, 0}}),
                                     bytes({"CS0", "CL", "SD1", "SF3"}, {{}, {}, {}, {0}}), colour,
                                     bytes({"TP"}, {{0x0A, 0}})})},
        {DigoleModel::Model26, join({bytes({"DC1", "BL"}, {{}, {100, 0}}),
                                     bytes({"CS0", "CL", "SD1", "SF"}, {{}, {}, {}, {0x78, 0}}),
                                     colour, bytes({"TP"}, {{0x0A, 0}})})},
    };
    for (const auto& c : cases) {
        DisplayRig d;
        EXPECT_TRUE(d.digole.init(c.model));
        EXPECT_EQ(d.digoleModel().bytes(), c.expected) << static_cast<int>(c.model);
        EXPECT_EQ(d.digoleModel().colour(), (sim::DigoleDisplayModel::Colour{63, 63, 63}));
    }
}

TEST(DigoleWire, TextPositionAndPrint) {
    DisplayRig d;
    // A position is sent as "TP" plus the column and row bytes. Text is sent as "TT" plus the
    // characters and a zero byte. The sixth character read back from the row is a blank.
    EXPECT_TRUE(d.digole.DigoleSetTextPosition(6, 3));
    EXPECT_TRUE(d.digole.DigolePrintText("Freq:"));
    EXPECT_EQ(d.digoleModel().bytes(),
              (std::vector<std::uint8_t>{'T', 'P', 6, 3, 'T', 'T', 'F', 'r', 'e', 'q', ':', 0}));
    EXPECT_EQ(d.digoleModel().row(3).substr(6, 6), "Freq: ");
}

TEST(DigoleWire, TheWideModelsFrameReachesTheDisplay) {
    DisplayRig d;
    // Model26's start screen sends eight drawing commands; the first, fourth and last are checked
    // by command and arguments. It also moves DigoleMerColumn to 10.
    d.digole.startScreen(DigoleModel::Model26, {"Kelvarioner-R2", "NIM", false, "01255000", "250"});
    const auto& drawings = d.digoleModel().drawings();
    ASSERT_EQ(drawings.size(), 8u);
    EXPECT_EQ(drawings[0].command, "DR");
    EXPECT_EQ(drawings[0].arguments, (std::vector<int>{215, 137, 314, 237}));
    EXPECT_EQ(drawings[3].command, "CC");
    EXPECT_EQ(drawings[3].arguments, (std::vector<int>{265, 187, 37, 0}));
    EXPECT_EQ(drawings[7].arguments, (std::vector<int>{291, 214, 3, 1}));
    // The NIM name has no place on this model.
    EXPECT_EQ(d.digoleModel().row(1).find("NIM"), std::string::npos);
    EXPECT_EQ(d.digoleModel().row(0).substr(4, 14), "Kelvarioner-R2");
    EXPECT_EQ(d.digole.DigoleMerColumn, 10);
}

TEST(OledWire, PowerUpAndPosition) {
    DisplayRig d;
    ASSERT_TRUE(d.oled.OledInit());
    std::vector<std::uint8_t> expected = {0xFD, 0x12, 0xAE, 0xD5, 0xA0, 0xA8, 0x3F, 0xD3,
                                          0x00, 0x40, 0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xDF,
                                          0xD9, 0x82, 0xDB, 0x20, 0xA4, 0xA6, 0xEE};
    // Eight page prefixes, each 0xB0 plus the page followed by 0x02 and 0x10, come after the fixed
    // sequence. 0xAF is the last command, and 132 data bytes per page give the 8 × 132 total.
    for (std::uint8_t page = 0; page < 8; ++page) {
        expected.insert(expected.end(), {static_cast<std::uint8_t>(0xB0 + page), 0x02, 0x10});
    }
    expected.push_back(0xAF);
    EXPECT_EQ(d.oledModel().commands(), expected);
    EXPECT_EQ(d.oledModel().dataBytes(), 8u * 132u);
    EXPECT_TRUE(d.oledModel().displayOn());
    EXPECT_EQ(d.oledModel().contrast(), 0xDF);

    // Only the last three commands are compared, because the log still holds the whole power-up
    // sequence before them.
    ASSERT_TRUE(d.oled.OledSetPosition(40, 0));
    const auto& commands = d.oledModel().commands();
    EXPECT_EQ(std::vector<std::uint8_t>(commands.end() - 3, commands.end()),
              (std::vector<std::uint8_t>{0xB0, 0x12, 0x09}));
}

TEST(OledText, WrapsToTheNextPageAndIsCutAfterPageSeven) {
    DisplayRig d;
    ASSERT_TRUE(d.oled.OledInit());
    // 23 characters of the small font: 22 fit a page (columns 0 to 126), the last wraps.
    const std::string line = "ABCDEFGHIJKLMNOPQRSTUVW";
    EXPECT_TRUE(d.oled.OledDrawText(0, 5, QString::fromStdString(line), 1));
    EXPECT_TRUE(showsText(d.oledModel(), 0, 5, line.substr(0, 21)));
    // The wrapped 23rd character is expected at column 0 of page 6, which showsText checks from
    // column 1.
    EXPECT_TRUE(showsText(d.oledModel(), 0, 6, "W"));

    // The large font from column 120 draws there, then wraps to column 0 two rows down.
    EXPECT_TRUE(d.oled.OledDrawText(120, 0, "XY", 2));
    EXPECT_TRUE(showsText(d.oledModel(), 0, 1, "Y", 2));
    // (Its last column goes back to the start column, as the controller's page mode does.)
    EXPECT_EQ(d.oledModel().column(122, 0), OledFont8x16['X' - 32][1]);
    // Byte 9 of X's entry belongs to its lower half, so column 122 on page 1 holds the lower part
    // of the same column.
    EXPECT_EQ(d.oledModel().column(122, 1), OledFont8x16['X' - 32][9]);

    // On the last page neither font goes past it: no page command above 0xB7 reaches the
    // display, and the text that does not fit is dropped.
    const std::size_t before = d.oledModel().commands().size();
    EXPECT_TRUE(d.oled.OledDrawText(0, 7, QString::fromStdString(line), 1));
    EXPECT_TRUE(d.oled.OledDrawText(0, 7, "Big", 2));
    const auto& commands = d.oledModel().commands();
    for (std::size_t i = before; i < commands.size(); ++i) {
        // Any byte from 0xB8 to 0xBF among the new commands fails, with its index in the message.
        EXPECT_FALSE(commands[i] > 0xB7 && commands[i] <= 0xBF) << i;
    }
    // Cutting the overflow on page 7 still leaves the first 21 small characters that fit.
    EXPECT_TRUE(showsText(d.oledModel(), 0, 7, line.substr(0, 21)));
}

TEST(OledText, CharactersOutsideTheFontDrawBlank) {
    DisplayRig d;
    ASSERT_TRUE(d.oled.OledInit());
    // '~' is outside the table. Its six columns from column 1 stay zero, and 'A' follows at column
    // 6, as if '~' had taken its width.
    EXPECT_TRUE(d.oled.OledDrawText(0, 2, QStringLiteral("~A"), 1));
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(d.oledModel().column(1 + b, 2), 0) << b;
    }
    EXPECT_TRUE(showsText(d.oledModel(), 6, 2, "A"));
    EXPECT_TRUE(d.oled.OledDrawText(0, 4, "A", 3));  // no such font: nothing drawn
    EXPECT_EQ(d.oledModel().column(1, 4), 0);
}

TEST(DisplayFailure, AFailedTransferStopsTheDriverUntilRearmed) {
    DisplayRig d;
    ASSERT_TRUE(d.oled.OledInit());
    auto& bus = d.rig.board().bus();
    // Refusals start at each address's current transaction count, so the set-up already done is
    // unaffected. Here 0x78 is watched for the OLED and 0x4E for the Digole.
    bus.nackFrom(0x78, bus.deviceTransactions(0x78));
    bus.nackFrom(0x4E, bus.deviceTransactions(0x4E));
    const auto oledBefore = bus.deviceTransactions(0x78);
    EXPECT_FALSE(d.oled.OledDrawText(0, 3, "Freq: 01255000 KHz", 1));
    EXPECT_TRUE(d.oled.absent());
    // One refused write, however long the text.
    const auto oledCost = bus.deviceTransactions(0x78) - oledBefore;
    // A second draw while the driver is marked absent must add no transaction at all.
    EXPECT_FALSE(d.oled.OledDrawText(0, 3, "Freq: 01255000 KHz", 1));
    EXPECT_EQ(bus.deviceTransactions(0x78) - oledBefore, oledCost);

    EXPECT_FALSE(d.digole.DigoleSetColour(1, 2, 3));
    EXPECT_TRUE(d.digole.absent());
    const auto digoleCount = bus.deviceTransactions(0x4E);
    // The Digole behaves the same way: after one refused colour write, printing costs nothing on
    // the bus.
    EXPECT_FALSE(d.digole.DigolePrintText("x"));
    EXPECT_EQ(bus.deviceTransactions(0x4E), digoleCount);

    // rearm clears the absent mark. The next command reaches the bus again and fails, because the
    // address still refuses.
    d.oled.rearm();
    EXPECT_FALSE(d.oled.OledCommand(0xAF));
    EXPECT_GT(bus.deviceTransactions(0x78), oledBefore + oledCost);
}

TEST(DisplayPictures, BothDisplaysWriteAPng) {
    DisplayRig d;
    ASSERT_TRUE(d.oled.OledInit());
    d.oled.OledDrawText(0, 0, "Hi", 2);
    d.digole.DigoleInit();
    d.digole.DigolePrintText("Hello");
    QTemporaryDir dir;
    const std::string oledPng = dir.filePath("oled.png").toStdString();
    const std::string digolePng = dir.filePath("digole.png").toStdString();
    // A scale of 2 turns the frame buffer into a 256 × 128 image, which implies a 128 × 64 buffer.
    ASSERT_TRUE(d.oledModel().writePng(oledPng, 2));
    ASSERT_TRUE(d.digoleModel().writePng(digolePng));
    QImage oled(QString::fromStdString(oledPng));
    EXPECT_EQ(oled.size(), QSize(256, 128));
    // Each pixel of the frame buffer is a 2 x 2 square, white when lit.
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Sampling at (2x + 1, 2y + 1) reads the lower-right pixel of each square, as opaque
            // white or opaque black. The 20 × 16 area covers both large characters of "Hi", and
            // more than 10 lit pixels shows they were drawn.
            EXPECT_EQ(oled.pixel(2 * x + 1, 2 * y + 1),
                      d.oledModel().pixel(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
            lit += d.oledModel().pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 10);
    // The Digole picture is only checked to load as an image.
    EXPECT_FALSE(QImage(QString::fromStdString(digolePng)).isNull());
}

// The receiver's start-up with a settings file that declares the displays.
struct DisplayStartup {
    // run is built in the initializer list from dir.path(), so dir must stay declared before run.
    // The settings, with kAutoStandard appended, and the time source must both be in place before
    // FormCreate reads them.
    DisplayStartup(const std::string& display, const QByteArray& settings,
                   const std::string& faults = "[]")
        : run(displayBoard(display, faults), {}, kvtest::programIn(dir.path())) {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings + kvtest::kAutoStandard);
        file.close();
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    sim::SimBoard& board() { return run.library.board(0); }
    int logCount(const QString& line) const {
        return static_cast<int>(run.form->logLines().count(line));
    }
    // Ticks until the station is locked and measured.
    void lockAndTick() {
        // Starts the TS reader and configures the symbol rate. It then ticks the measurement
        // display twice, with one second of manual time between the ticks.
        kvtest::tsReaderLink(form()).StartGetTSThread();
        kvtest::control<frontpanel::TuningPanel>(form(), "TuningPanel")->btnConfigureSRClick(1);
        kvtest::tickDisplay(form()).AfficheMesures();
        time.advance(std::chrono::seconds(1));
        kvtest::tickDisplay(form()).AfficheMesures();
    }
    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

TEST(DisplayStartup, TheOledShowsTheStartScreenAndTheLiveValues) {
    DisplayStartup s("oled", "[Display]\nOLED=yes\n");
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).OledPresent);
    EXPECT_EQ(s.logCount("Oled init OK"), 1);
    const auto& oled = *s.board().oled();
    EXPECT_TRUE(oled.displayOn());
    const std::string freq =
        kvtest::control<QLineEdit>(s.form(), "mskFrequency")->text().toStdString();
    const std::string sr =
        kvtest::control<QLineEdit>(s.form(), "mskSymbolRate")->text().toStdString();
    // The start screen shows the tuner name in the large font from column 40, frequency and symbol
    // rate on pages 3 and 4 with the form's own text, and empty value fields on pages 6 and 7
    // before any lock.
    EXPECT_TRUE(showsText(oled, 40, 0, "Tuner A", 2));
    EXPECT_TRUE(showsText(oled, 0, 3, "Freq: " + freq + " KHz"));
    EXPECT_TRUE(showsText(oled, 0, 4, "SR:   " + sr + " kS/s"));
    EXPECT_TRUE(showsText(oled, 0, 6, "RF level:      "));
    EXPECT_TRUE(showsText(oled, 0, 7, "MER:           "));

    // A frequency change rewrites page 3 at once. The frequency is then set back to 01255000,
    // matching the scenario's signal, before locking.
    kvtest::control<QLineEdit>(s.form(), "mskFrequency")->setText("01256000");
    kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();
    EXPECT_TRUE(showsText(oled, 0, 3, "Freq: 01256000 KHz"));
    kvtest::control<QLineEdit>(s.form(), "mskFrequency")->setText("01255000");
    kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();

    s.lockAndTick();
    const QString level = kvtest::shownText(s.form(), "StNiveaudBm").chopped(3);  // "%ddBm"
    EXPECT_TRUE(showsText(oled, 0, 6, "RF level:  " + level.toStdString() + " dBm  "));
    EXPECT_TRUE(
        showsText(oled, 0, 7,
                  ("MER:        " + kvtest::shownText(s.form(), "StNoise") + "  ").toStdString()));
}

TEST(DisplayStartup, TheDigoleShowsTheStartScreenAndTheLiveValues) {
    DisplayStartup s("digole", "[Display]\nDigole=22\n");
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).DigolePresent);
    // The Digole log line carries a leading space, and it must appear exactly once.
    EXPECT_EQ(s.logCount(" Digole init OK"), 1);
    const auto& digole = *s.board().digole();
    const std::string freq =
        kvtest::control<QLineEdit>(s.form(), "mskFrequency")->text().toStdString();
    // Row 0 from column 1 holds the board name, and row 1 holds the first seven characters of the
    // NIM name the form shows.
    EXPECT_EQ(digole.row(0).substr(1, 14), "Kelvarioner-R2");
    EXPECT_EQ(digole.row(1).substr(1, 7),
              kvtest::shownText(s.form(), "NimNameTxt").left(7).toStdString());
    EXPECT_EQ(digole.row(2).substr(9, 8), "TUNER A ");
    EXPECT_EQ(digole.row(3).substr(0, 9 + freq.size() + 4), "Freq:    " + freq + " KHz");
    EXPECT_EQ(digole.row(5).substr(0, 9), "RF level:");

    s.lockAndTick();
    const std::string level = kvtest::shownText(s.form(), "StNiveaudBm").toStdString();
    // The level is written at column 15 of row 5 and the MER at column 10 of row 6, each followed
    // by trailing blanks.
    EXPECT_EQ(digole.row(5).substr(15, level.size() + 1), level + " ");
    const std::string mer = kvtest::shownText(s.form(), "StNoise").toStdString();
    EXPECT_EQ(digole.row(6).substr(10, mer.size() + 3), mer + "   ");
}

TEST(DisplayStartup, AMissingDisplayCostsOneLogLineAndNoTickTraffic) {
    // The display's address never answers: the set-up fails once and the start-up goes on.
    DisplayStartup s("oled", "[Display]\nOLED=yes\n",
                     R"([{"kind": "nack", "address": "0x78", "fromTransaction": 0}])");
    // The failed set-up must not make the form ask to terminate.
    EXPECT_FALSE(s.form().terminateRequested());
    EXPECT_FALSE(kvtest::externalDisplays(s.form()).OledPresent);
    EXPECT_EQ(s.logCount("Oled init ERROR"), 1);
    auto& bus = s.board().bus();
    // Counting starts after start-up. Locking, a frequency change and another tick must then add
    // nothing to 0x78, because an absent OLED is skipped on every update.
    const auto afterStartup = bus.deviceTransactions(0x78);
    s.lockAndTick();
    // The lock still completes, so the missing display does not hold up tuning.
    EXPECT_TRUE(kvtest::control<controls::PictureLed>(s.form(), "LedLockDefinitif")->isOn());
    kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();
    kvtest::tickDisplay(s.form()).AfficheMesures();
    EXPECT_EQ(bus.deviceTransactions(0x78), afterStartup);
}

TEST(DisplayStartup, ADisplayThatRefusesIsTriedAgainAtEachUpdate) {
    DisplayStartup s("both", "[Display]\nOLED=yes\nDigole=yes\n");
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).OledPresent);
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).DigolePresent);
    auto& bus = s.board().bus();
    // Both displays were found at start-up and are made to refuse only from now on.
    bus.nackFrom(0x78, bus.deviceTransactions(0x78));
    bus.nackFrom(0x4E, bus.deviceTransactions(0x4E));
    const auto tune = [&s](const char* frequency) {
        kvtest::control<QLineEdit>(s.form(), "mskFrequency")->setText(frequency);
        kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();
    };
    // Each update tries once: its first refused transfer ends its writes.
    std::uint64_t oledCost = 0, digoleCost = 0;
    for (const char* frequency : {"01256000", "01255000"}) {
        SCOPED_TRACE(frequency);
        const auto oled = bus.deviceTransactions(0x78);
        const auto digole = bus.deviceTransactions(0x4E);
        tune(frequency);
        EXPECT_GT(bus.deviceTransactions(0x78), oled);
        EXPECT_GT(bus.deviceTransactions(0x4E), digole);
        // From the second frequency on, each update must cost exactly what the first did, which
        // shows a fixed single attempt rather than growing retries.
        if (oledCost != 0) {
            EXPECT_EQ(bus.deviceTransactions(0x78) - oled, oledCost);
            EXPECT_EQ(bus.deviceTransactions(0x4E) - digole, digoleCost);
        }
        oledCost = bus.deviceTransactions(0x78) - oled;
        digoleCost = bus.deviceTransactions(0x4E) - digole;
        // Unlike a failed start-up, a refused update leaves both displays marked present.
        EXPECT_TRUE(kvtest::externalDisplays(s.form()).OledPresent);
        EXPECT_TRUE(kvtest::externalDisplays(s.form()).DigolePresent);
    }

    // Answering again, both show the next value.
    bus.nackFrom(0x78, UINT64_MAX);
    bus.nackFrom(0x4E, UINT64_MAX);
    tune("01257000");
    EXPECT_TRUE(showsText(*s.board().oled(), 0, 3, "Freq: 01257000 KHz"));
    EXPECT_EQ(s.board().digole()->row(3).substr(6, 8), "01257000");
}

// The live values go to the displays only when their text changes: a tick that reads the same
// level and MER again, or a frequency entered again, costs the displays nothing; a new value
// reaches both.
TEST(DisplayStartup, TheLiveValuesAreWrittenOnlyWhenTheyChange) {
    DisplayStartup s("both", "[Display]\nOLED=yes\nDigole=yes\n");
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).OledPresent);
    ASSERT_TRUE(kvtest::externalDisplays(s.form()).DigolePresent);
    s.lockAndTick();
    auto& bus = s.board().bus();
    // Counts are taken after the lock, so the repeat tick and the repeated frequency change below
    // are measured alone.
    const auto oled = bus.deviceTransactions(0x78);
    const auto digole = bus.deviceTransactions(0x4E);
    const QString level = kvtest::shownText(s.form(), "StNiveaudBm");
    const QString mer = kvtest::shownText(s.form(), "StNoise");
    kvtest::tickDisplay(s.form()).AfficheMesures();
    kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();
    // These ASSERTs make sure the values truly stayed the same; otherwise, unchanged counts would
    // prove nothing.
    ASSERT_EQ(kvtest::shownText(s.form(), "StNiveaudBm"), level);
    ASSERT_EQ(kvtest::shownText(s.form(), "StNoise"), mer);
    EXPECT_EQ(bus.deviceTransactions(0x78), oled);
    EXPECT_EQ(bus.deviceTransactions(0x4E), digole);
    // The earlier values are still on the OLED, so skipping the writes did not leave its lines out
    // of date.
    EXPECT_TRUE(showsText(*s.board().oled(), 0, 6,
                          "RF level:  " + level.chopped(3).toStdString() + " dBm  "));
    EXPECT_TRUE(showsText(*s.board().oled(), 0, 7, ("MER:        " + mer + "  ").toStdString()));

    kvtest::control<QLineEdit>(s.form(), "mskFrequency")->setText("01256000");
    kvtest::control<frontpanel::TuningPanel>(s.form(), "TuningPanel")->mskFrequencyChange();
    EXPECT_GT(bus.deviceTransactions(0x78), oled);
    EXPECT_GT(bus.deviceTransactions(0x4E), digole);
    EXPECT_TRUE(showsText(*s.board().oled(), 0, 3, "Freq: 01256000 KHz"));
    EXPECT_EQ(s.board().digole()->row(3).substr(6, 8), "01256000");
}

// With the core on its thread and an OLED on a board whose round trip is a millisecond, the
// display's writes are the core's: the window's thread makes no exchange for them, and the
// display shows what the window does.
TEST(DisplayThread, TheWindowLeavesTheDisplayWritesToTheCore) {
    QTemporaryDir dir;
    sim::Scenario scenario = displayBoard("oled");
    scenario.boards[0].roundTripMicros = 1000;
    kvtest::ThreadedWindow window(
        scenario, kvtest::programWithSettings(
                      dir, QByteArray("[Display]\nOLED=yes\n") + kvtest::kAutoStandard));
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(kvtest::externalDisplays(form).OledPresent);
    ASSERT_TRUE(window.lockStation());
    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("01256000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    ASSERT_TRUE(window.waitTicks(2));
    ASSERT_TRUE(form.link().receiverCore().drain());

    // The drain is asserted first, so the counter and the frame buffer are read after the core's
    // queued work.
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), 0u);
    const sim::OledDisplayModel& oled = *window.simulator().board(0).oled();
    EXPECT_TRUE(showsText(oled, 0, 3, "Freq: 01256000 KHz"));
    const QString level = kvtest::shownText(form, "StNiveaudBm").chopped(3);
    EXPECT_TRUE(showsText(oled, 0, 6, "RF level:  " + level.toStdString() + " dBm  "));
    EXPECT_TRUE(showsText(
        oled, 0, 7, ("MER:        " + kvtest::shownText(form, "StNoise") + "  ").toStdString()));
    form.btnExitClick();
}

}  // namespace
