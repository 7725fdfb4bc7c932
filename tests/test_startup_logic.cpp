/*
 * Tests the start-up decisions taken out of the form as plain functions: the command-line settings
 * argument and debug switch, the decoding of the calibration block read from the board's EEPROM,
 * the board-model rules, the NIM labels and the process count. Each function is fed fixed inputs
 * and callbacks that collect log lines or count reads, so no board or window is involved.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QProcess>

#include "platform/board_eeprom.h"
#include "platform/delphi_format.h"
#include "platform/process_list.h"
#include "receiver/startup/startup_logic.h"

using namespace receiver;

namespace {

// The file argument must start with the case-sensitive prefix "kelvarioneConfig". A single such
// argument becomes the file, even with nothing after the prefix. A wrong one keeps the default
// file and yields a warning. Two file arguments keep the default file without a warning. The debug
// switch counts however often it is given.
TEST(SettingsArgument, OnlyOneArgumentStartingWithThePrefixIsTaken) {
    // The debug switch is taken out first, wherever it stands; the rest chooses the file.
    const struct {
        QStringList arguments;
        QString file;
        QString warning;
        bool debug;
    } cases[] = {
        {{}, "kelvarioneConfig.ini", "", false},
        {{"kelvarioneConfigX.ini"}, "kelvarioneConfigX.ini", "", false},
        {{"kelvarioneConfig"}, "kelvarioneConfig", "", false},
        {{"KelvarioneConfigX.ini"},
         "kelvarioneConfig.ini",
         "parameter no conform: (KelvarioneConfig)",
         false},
        {{"short"}, "kelvarioneConfig.ini", "parameter no conform: (short)", false},
        {{"kelvarioneConfigA.ini", "kelvarioneConfigB.ini"}, "kelvarioneConfig.ini", "", false},
        {{"--debug"}, "kelvarioneConfig.ini", "", true},
        {{"--debug", "kelvarioneConfigX.ini"}, "kelvarioneConfigX.ini", "", true},
        {{"kelvarioneConfigX.ini", "--debug", "--debug"}, "kelvarioneConfigX.ini", "", true},
        {{"--debug", "short"}, "kelvarioneConfig.ini", "parameter no conform: (short)", true},
        // Only the exact switch: anything else is a settings argument like any other.
        {{"--Debug"}, "kelvarioneConfig.ini", "parameter no conform: (--Debug)", false},
        {{"-d"}, "kelvarioneConfig.ini", "parameter no conform: (-d)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartupArguments parsed = startupArguments(c.arguments);
        EXPECT_EQ(parsed.settings.fileName, c.file);
        EXPECT_EQ(parsed.settings.warning.value_or(QString()), c.warning);
        EXPECT_EQ(parsed.debugPanel, c.debug);
    }
}

// One decode call's result: the returned value and every line handed to the log callback, in
// order.
struct PpmRun {
    double value;
    QStringList log;
};

// Wraps decodePpmCalibration so that each case reads as bytes in, value and log out.
PpmRun decode(const std::vector<std::uint8_t>& bytes, bool readOk = true, bool debug = false) {
    PpmRun run{};
    run.value = decodePpmCalibration(bytes.data(), static_cast<std::uint32_t>(bytes.size()), readOk,
                                     debug, [&](const QString& l) { run.log << l; });
    return run;
}

TEST(PpmCalibration, DecodesTheBlockWrittenUnderTheKey) {
    // The values cover zero, both signs, two decimals and the edges of a two-digit integer part,
    // and each one must come back exactly.
    for (double ppm : {0.0, 1.5, -1.23, -9.99, 99.99, -0.05}) {
        auto block = platform::encodePpmBlock(ppm);
        // The encoded block is padded with 0xFF to a 150-byte read, so the decoder is given a
        // full-length block.
        block.resize(150, 0xFF);
        const PpmRun run = decode(block, true, true);
        EXPECT_DOUBLE_EQ(run.value, ppm);
        // In debug mode the decoder logs the value first, formatted with two decimals, and ends
        // with a 46-star rule.
        EXPECT_EQ(run.log.front(),
                  "PPM calibration set to: " + platform::delphiFormat("%2.2f", {ppm}));
        EXPECT_EQ(run.log.back(), QString(46, '*'));
    }
}

TEST(PpmCalibration, NoCalibrationGivesMinusOne) {
    auto block = platform::encodePpmBlock(3.21);
    auto shortRead = block;
    // Eleven bytes are too few for a block: the decoder treats this like a failed read.
    shortRead.resize(11);
    auto no99 = block;
    no99[13] = static_cast<std::uint8_t>(no99[13] + 2);  // decodes to the next character
    const struct {
        std::vector<std::uint8_t> bytes;
        bool readOk;
        const char* line;
    } cases[] = {
        {shortRead, true, "not enough EEprom memory"},
        {block, false, "not enough EEprom memory"},
        {no99, true, "no PPM value in EEprom"},
        {std::vector<std::uint8_t>(150, 0xFF), true, "no PPM value in EEprom"},
    };
    for (const auto& c : cases) {
        const PpmRun run = decode(c.bytes, c.readOk);
        // Every failure gives exactly -1.0 and exactly one log line; no value is partly decoded.
        EXPECT_EQ(run.value, -1.0);
        EXPECT_EQ(run.log, QStringList{c.line});
    }
}

// Each case sits at one edge of the rules. A user area of 149 instead of 200 gives no model for
// the plain name but still gives the Tavorin model for its own name. A high byte of 0x0C instead
// of 0x04 gives no model. With a high byte of 0x04, the low byte then separates R2 (0xC0) from G
// (0x00).
TEST(BoardModel, SignatureRulesAtTheirEdges) {
    const struct {
        const char* description;
        int userArea;
        std::uint8_t high, low;
        const char* summary;
        bool plain, r2gpio, g, tavorin;
    } cases[] = {
        {"Kelvarioner A", 200, 0x04, 0xC0, "                        Kelvarioner R2 detected", true,
         true, false, false},
        {"Kelvarioner A", 200, 0x04, 0x00, "                     Kelvarioner-G detected", false,
         true, true, false},
        {"Kelvarioner A", 149, 0x04, 0x00, "", false, false, false, false},
        {"Kelvarioner-Tavorin A", 149, 0x04, 0x00,
         "                        Kelvarioner-Tavorin detected", false, false, false, true},
        {"Kelvarioner A", 200, 0x0C, 0x00, "", false, false, false, false},
    };
    for (const auto& c : cases) {
        ReceiverState state;
        QStringList log;
        // The low byte is only fetched through the callback when needed; reading it more than once
        // fails the check below.
        int lowReads = 0;
        decideBoardModel(
            state, c.description, c.userArea, c.high,
            [&] {
                ++lowReads;
                return c.low;
            },
            [&](const QString& l) { log << l; });
        EXPECT_EQ(boardModelSummary(state), c.summary) << c.description << " " << c.userArea;
        EXPECT_EQ(state.IsPlainBoard, c.plain);
        EXPECT_EQ(state.IsR2GpioBoard, c.r2gpio);
        EXPECT_EQ(state.IsGBoard, c.g);
        EXPECT_EQ(state.IsTavorinBoard, c.tavorin);
        EXPECT_LE(lowReads, 1);
    }
}

// Type 5 is marked incompatible on a board with no model flag, and compatible on a Nox2 board.
// Type 0 gives the no-NIM hint, and type 4 gives a board name of eight question marks.
TEST(NimLabels, HintsAndTheIncompatibleBoard) {
    ReceiverState none;
    EXPECT_TRUE(nimLabelsFor(5, none).incompatible);
    EXPECT_EQ(nimLabelsFor(0, none).hint, "No NIM detected");
    EXPECT_EQ(nimLabelsFor(4, none).boardName.value_or(""), "????????");

    ReceiverState nox2;
    nox2.IsNox2Board = true;
    const NimLabels labels = nimLabelsFor(5, nox2);
    EXPECT_FALSE(labels.incompatible);
    EXPECT_EQ(labels.boardName.value_or(""), "KelvarionerNox R2");
    EXPECT_TRUE(
        labels.hint.startsWith("  Kelvarioner-Nox R2 with NIM Serit FTS-433x detected  \n\r   "));
    EXPECT_TRUE(
        labels.hint.endsWith("\n\r\n\r   Please Wait 5 sec, Kelvarione V1.0.1 is loading... "));
    // The version named in the Nox2 hint depends on the NIM type: 1.0.1 for type 5, 0.9 for type
    // 1.
    EXPECT_TRUE(nimLabelsFor(1, nox2).hint.endsWith("Kelvarione V0.9 is loading... "));

    ReceiverState r2;
    r2.IsR2Board = true;
    EXPECT_EQ(nimLabelsFor(5, r2).lnbChoiceEnabled, false);
    EXPECT_EQ(nimLabelsFor(5, r2).toneChoiceEnabled, true);
}

// The count is taken as "SLEEP" before and as "sleep" after, so the name match must ignore case.
// The check also assumes that no other sleep process starts or ends meanwhile.
TEST(ProcessCount, ASecondRunningCopyIsCounted) {
    const int before = platform::CountProcessesByName("SLEEP");
    QProcess copy;
    copy.start("sleep", {"30"});
    ASSERT_TRUE(copy.waitForStarted());
    EXPECT_EQ(platform::CountProcessesByName("sleep"), before + 1);
    // The 30-second child is killed and reaped so that it does not outlive the test.
    copy.kill();
    copy.waitForFinished();
}

}  // namespace
