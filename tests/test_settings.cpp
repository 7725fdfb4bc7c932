/*
 * Tests the settings layer by feeding it text directly or through files in temporary directories:
 * number parsing, the INI reader, and the derivation of each setting with the default it falls
 * back to. Most derivations take a LogLine, and here every line they log lands in the shared list
 * collect, which the fixture empties before each test. Each test then compares the returned values
 * with the exact log lines. The file-based tests also check how the reader treats case, text
 * encodings, oversized files and files that are not regular files.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>

#include <sys/stat.h>

#include "receiver/settings/config_setup.h"
#include "receiver/settings/ini_reader.h"

using namespace receiver;

namespace {

// This list is shared by every test through kLog, so a test that logs must clear it before
// checking, as the fixture and the loops do.
QStringList collect;
const LogLine kLog = [](const QString& line) { collect << line; };

class Settings : public ::testing::Test {
  protected:
    void SetUp() override { collect.clear(); }
};

TEST_F(Settings, NumberRulesWhateverTheLocale) {
    const struct {
        const char* text;
        std::optional<qint64> whole;
        std::optional<double> decimal;
    } cases[] = {
        {"12", 12, 12.0},
        {"  12", 12, 12.0},
        {"+7", 7, 7.0},
        {"-1", -1, -1.0},
        {"12 ", std::nullopt, std::nullopt},
        {"1a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647.0},
        {"-2147483648", -2147483648LL, -2147483648.0},
        {"2147483648", std::nullopt, 2147483648.0},
        {"99999999999999999999", std::nullopt, 1e20},
        {"1.7", std::nullopt, 1.7},
        {"-0.25", std::nullopt, -0.25},
        {"1,7", std::nullopt, std::nullopt},
        {"1.7dB", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"$1F", std::nullopt, std::nullopt},
    };
    // The C runtime's numeric locale and Qt's default locale are both set to French, so a parser
    // that used either would accept "1,7" or reject "1.7". Both are put back to C at the end so
    // that later tests parse as usual.
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        for (const auto& c : cases) {
            EXPECT_EQ(parseWholeNumber(c.text), c.whole) << c.text;
            const auto decimal = parseDecimalNumber(c.text);
            ASSERT_EQ(decimal.has_value(), c.decimal.has_value()) << c.text;
            if (decimal) {
                EXPECT_DOUBLE_EQ(*decimal, *c.decimal) << c.text;
            }
        }
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
}

// Section and key names match regardless of case, and spaces around a key are dropped while the
// value keeps everything after the first "=". Both CRLF and LF line endings are read, and a
// duplicate key in a repeated section loses to the first.
TEST_F(Settings, ReaderRules) {
    const IniReader ini = IniReader::fromBytes(
        "; a comment\r\n"
        "[Buttons]\r\n"
        "TS=1\r\n"
        "ts=2\r\n"
        "Renderer=\r\n"
        "Video_mode = 3\r\n"
        "url=http://host/a=b\r\n"
        "[BUTTONS]\r\n"
        "dsave_switch=1\r\n"
        "[other]\n"
        "TS=9\n");
    EXPECT_EQ(ini.readString("buttons", "TS", "x"), "1");           // the first occurrence wins
    EXPECT_EQ(ini.readString("buttons", "renderer", "Graph"), "");  // empty, not the default
    EXPECT_EQ(ini.readString("buttons", "video_mode", "1"), " 3");  // the text after "="
    EXPECT_EQ(ini.readString("buttons", "url", ""), "http://host/a=b");
    EXPECT_EQ(ini.readString("Buttons", "dsave_switch", "0"), "1");
    EXPECT_EQ(ini.readString("other", "TS", ""), "9");
    EXPECT_EQ(ini.readString("missing", "TS", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("buttons", "missing", "dflt"), "dflt");
}

// Without a byte-order mark, bytes that are not UTF-8 are read as Windows-1252, so 0xE7 becomes ç
// and 0x93 and 0x94 become curly quotes. With the UTF-8 mark, the text is read as UTF-8.
TEST_F(Settings, WindowsTextDecodes) {
    const QByteArray cp1252 =
        "[Language]\r\nLangue=Fran\xe7"
        "ais\r\nQuote=\x93hi\x94\r\n";
    const IniReader windows = IniReader::fromBytes(cp1252);
    EXPECT_EQ(windows.readString("language", "langue", ""), QString::fromUtf8("Français"));
    EXPECT_EQ(windows.readString("language", "quote", ""), QString::fromUtf8("\u201chi\u201d"));

    const IniReader utf8 = IniReader::fromBytes(
        "\xef\xbb\xbf[Language]\nLangue=Fran\xc3\xa7"
        "ais\n");
    EXPECT_EQ(utf8.readString("Language", "Langue", ""), QString::fromUtf8("Français"));
}

// A name with no match on disk is returned joined to the directory as given, and reading a missing
// file yields the defaults.
TEST_F(Settings, FilesAreFoundWhateverTheirCase) {
    QTemporaryDir dir;
    QFile file(dir.filePath("KELVARIONECONFIG.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[UDP]\nTS_Port=1300\n");
    file.close();
    for (const char* name : {"kelvarioneConfig.ini", "KelvarioneConfig.ini"}) {
        EXPECT_EQ(findFileIgnoringCase(dir.path(), name), dir.filePath("KELVARIONECONFIG.INI"));
    }
    EXPECT_EQ(findFileIgnoringCase(dir.path(), "other.ini"), dir.filePath("other.ini"));
    EXPECT_EQ(IniReader::fromFile(dir.filePath("none.ini")).readString("a", "b", "d"), "d");
}

// A file far larger than any settings file, or one that is no regular file, is not read: the
// load goes on with the defaults after saying why, and never waits for a writer.
TEST_F(Settings, AFileTooLargeOrNotAFileIsRefusedWithALine) {
    // Each file is padded with a comment line to exactly the size asked. A file of exactly
    // kMaxFileBytes is read without a log line, and one byte more is refused.
    QTemporaryDir dir;
    const QByteArray start = "[NIMcalibration]\nCalibration_ppm=5\n;";
    const auto writeFile = [&](const char* name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(start + QByteArray(size - start.size(), 'x'));
        return file.fileName();
    };
    const QString fits = writeFile("fits.ini", IniReader::kMaxFileBytes);
    EXPECT_EQ(IniReader::fromFile(fits, kLog).readString("NIMcalibration", "Calibration_ppm", ""),
              "5");
    EXPECT_TRUE(collect.isEmpty());

    const QString large = writeFile("large.ini", IniReader::kMaxFileBytes + 1);
    EXPECT_EQ(IniReader::fromFile(large, kLog).readString("NIMcalibration", "Calibration_ppm", ""),
              "");
    EXPECT_EQ(collect, QStringList{"large.ini not read: larger than 1048576 bytes; defaults used"});

    collect.clear();
    const QString fifo = dir.filePath("fifo.ini");
    // A FIFO with no writer makes the read go through the not-a-regular-file branch instead of
    // opening it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(IniReader::fromFile(fifo, kLog).readString("a", "b", "d"), "d");
    EXPECT_EQ(collect, QStringList{"fifo.ini not read: not a regular file; defaults used"});
}

// Out-of-range counts are clamped to 2 through 30 without a message. The figures fit the text
// being cut to 16 bits first: -1 becomes 65535, then 30, and 65537 becomes 1, then 2. Text that is
// not a number gives 6 and logs "bad buffer number".
TEST_F(Settings, BufferCount) {
    const struct {
        const char* text;
        std::uint16_t count;
        bool message;
    } cases[] = {{"10", 10, false},   {"1", 2, false}, {"31", 30, false}, {"-1", 30, false},
                 {"65537", 2, false}, {"1x", 6, true}, {"", 6, true}};
    for (const auto& c : cases) {
        collect.clear();
        EXPECT_EQ(deriveTsBufferCount(c.text, kLog), c.count) << c.text;
        EXPECT_EQ(collect, c.message ? QStringList{"bad buffer number"} : QStringList{});
    }
}

// A call sign longer than eight characters is cut to eight. Some texts starting with digits become
// "NO CALL" while others are kept, as the cases show.
TEST_F(Settings, CallSign) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {{"F4ABC", "F4ABC"},        {"DL1ABCDEFGH", "DL1ABCDE"}, {"12ABC", "NO CALL"},
                 {"1A2BC", "1A2BC"},        {"07XYZ", "07XYZ"},          {"NO-INI", "NO-INI"},
                 {"99999999999", "NO CALL"}};
    for (const auto& c : cases) {
        EXPECT_EQ(deriveOmId(c.text), c.result) << c.text;
    }
}

// A board value of zero or more wins over the file and is marked "(e)". With the board at -1 the
// file's value is used and marked "(i)". A value with a comma fails and gives 0.
TEST_F(Settings, CalibrationFromTheBoardFirst) {
    EXPECT_EQ(derivePpmCalibration(1.5, "9", kLog).display, "1.50 (e)");
    const PpmChoice fromFile = derivePpmCalibration(-1.0, "-0.75", kLog);
    EXPECT_DOUBLE_EQ(fromFile.ppm, -0.75);
    EXPECT_EQ(fromFile.display, "-0.75 (i)");
    EXPECT_TRUE(collect.isEmpty());
    const PpmChoice bad = derivePpmCalibration(-1.0, "0,5", kLog);
    EXPECT_EQ(bad.ppm, 0.0);
    EXPECT_EQ(bad.display, "0.00 (i)");
    EXPECT_EQ(collect, QStringList{"error reading Calibration ppm in Ostvarion.ini"});
}

// The settings' calibration is held to what a board's block can hold; anything else is
// refused with a line and the receiver goes on as without the key.
TEST_F(Settings, AHostileCalibrationIsRefusedAndLogged) {
    const QString notANumber = "error reading Calibration ppm in Ostvarion.ini";
    const QString outOfRange = "bad value for Calibration_ppm in kelvarioneConfig.ini: ";
    const struct {
        QString text;
        double ppm;
        QString line;  // how the log line begins; empty: no line
    } cases[] = {
        {"99.99", 99.99, ""},
        {"-9.99", -9.99, ""},
        {"100", 0, outOfRange + "100, 0 used (-9.99 to 99.99 ppm)"},
        {"-10.00", 0, outOfRange},
        {"1" + QString(30, '0'), 0, outOfRange},
        {"-9999999999.99", 0, outOfRange + "-9999999999.99, 0 used"},
        {"1" + QString(400, '9'), 0, ""},
        {"1e30", 0, notANumber},
        {"nan", 0, notANumber},
        {"inf", 0, notANumber},
        {"-inf", 0, notANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        collect.clear();
        const PpmChoice choice = derivePpmCalibration(-1.0, c.text, kLog);
        EXPECT_DOUBLE_EQ(choice.ppm, c.ppm);
        EXPECT_EQ(choice.display, QString::asprintf("%.2f (i)", c.ppm));
        if (c.ppm != 0) {
            EXPECT_TRUE(collect.isEmpty()) << collect.join('|').toStdString();
            continue;
        }
        // One line, whatever refused it, and never the whole of a long value.
        ASSERT_EQ(collect.size(), 1);
        EXPECT_TRUE(collect[0].startsWith(c.line)) << collect[0].toStdString();
        EXPECT_LT(collect[0].size(), 120);
    }
}

// Each correction logs either its parsed value to two places or an error. A failed one is left at
// 0, and the empty text counts as a failure.
TEST_F(Settings, CorrectionsAndMinimumCarrierToNoise) {
    ConfigSetup config;
    config.S2_QPSK_adjust = "0.5";
    config.S2_8PSK_adjust = "1,5";
    config.S2_16APSK_adjust = "-1";
    config.S2_32APSK_adjust = "";
    const Adjustments adjust = deriveAdjustments(config, kLog);
    EXPECT_DOUBLE_EQ(adjust.AdjustQPSK, 0.5);
    EXPECT_DOUBLE_EQ(adjust.Adjust8PSK, 0.0);
    EXPECT_DOUBLE_EQ(adjust.Adjust16APSK, -1.0);
    EXPECT_EQ(
        collect,
        (QStringList{"AdjustQPSK: 0.50", "error reading Adjust8PSK in kelvarioneConfig.ini",
                     "Adjust16APSK: -1.00", "error reading Adjust32APSK in kelvarioneConfig.ini"}));

    // A bad minimum keeps its text if it already had one ("1.7dB"), or else takes its default
    // ("5.1dB" for 5/6). A good one is rewritten with a "dB" suffix. The third log line (for 3/4)
    // is not checked.
    collect.clear();
    config.CNRmini_S_12 = "1.7dB";
    config.CNRmini_S_23 = "3";
    config.CNRmini_S_34 = "4.2";
    config.CNRmini_S_56 = "x";
    config.CNRmini_S_67 = "5.5";
    config.CNRmini_S_78 = "5.8";
    deriveCnrMinimums(config, kLog);
    EXPECT_EQ(config.CNRmini_S_12, "1.7dB");
    EXPECT_EQ(config.CNRmini_S_23, "3dB");
    EXPECT_EQ(config.CNRmini_S_56, "5.1dB");
    EXPECT_EQ(collect[0], "error reading CNRmini_S_12 in kelvarioneConfig.ini");
    EXPECT_EQ(collect[1], "CNRmini_23: 3.00");
    EXPECT_EQ(collect[3], "error reading CNRmini_S_56 in kelvarioneConfig.ini");
}

TEST_F(Settings, WindowPositionKeepsThePreviousValueWhenBad) {
    // -1 comes back as 65535 in this call. "1O0", with a letter O, gives no value and logs a line,
    // so the caller keeps its previous position.
    EXPECT_EQ(deriveWindowPosition("-1", true, kLog), 65535);
    EXPECT_EQ(deriveWindowPosition("100", false, kLog), 100);
    EXPECT_EQ(deriveWindowPosition("1O0", false, kLog), std::nullopt);
    EXPECT_EQ(collect, QStringList{"bad value for Yposition in kelvarione.ini"});
}

// With auto-increment on, the instance count is added before the range check, so 1300 with two
// instances becomes 1301. Port 65535 with two instances is out of range and logged. A port that is
// not a number falls back to 1234 silently, while 0 and numbers beyond 32 bits are logged.
TEST_F(Settings, ProgramListAndPort) {
    const struct {
        const char* file;
        int instances;
        int programs;
        const char* port;
        bool portMessage;
    } cases[] = {
        {"[PIDs]\nNbProgramsIni=8\n", 1, 6, "1234", false},
        {"[PIDs]\nNbProgramsIni=11\n", 1, 0, "1234", false},
        {"[PIDs]\nNbProgramsIni=262\n", 1, 6, "1234", false},
        {"[PIDs]\nNbProgramsIni=two\n", 1, 0, "1234", false},
        {"[UDP]\nTS_Port=1300\n", 2, 0, "1301", false},
        {"[UDP]\nTS_Port=1300\nTS_Port_auto_incremented=no\n", 2, 0, "1300", false},
        {"[UDP]\nTS_Port=1300\nTS_Port_auto_incremented=Yes\n", 3, 0, "1300", false},
        {"[UDP]\nTS_Port=port\n", 1, 0, "1234", false},
        {"[UDP]\nTS_Port=65535\n", 2, 0, "1234", true},
        {"[UDP]\nTS_Port=70000\nTS_Port_auto_incremented=no\n", 1, 0, "1234", true},
        // A number past the 32-bit range is out of range too, not a text.
        {"[UDP]\nTS_Port=99999999999\n", 1, 0, "1234", true},
        {"[UDP]\nTS_Port=-99999999999\nTS_Port_auto_incremented=no\n", 1, 0, "1234", true},
        {"[UDP]\nTS_Port=0\nTS_Port_auto_incremented=no\n", 1, 0, "1234", true},
    };
    for (const auto& c : cases) {
        collect.clear();
        ConfigSetup config;
        ProgramList programs;
        readProgramFile(IniReader::fromBytes(c.file), config, programs, c.instances, kLog);
        EXPECT_EQ(programs.ProgramCount, c.programs) << c.file;
        EXPECT_EQ(config.TsUdpPortText, c.port) << c.file;
        EXPECT_EQ(collect.size(), c.portMessage ? 1 : 0) << c.file;
    }
}

// The lowercase section name is still found. Entry 1 takes its given fields plus the audio default
// "MPA". Entry 2 is absent and gets every default. Entry 3 lies beyond NbProgramsIni and keeps
// what it held.
TEST_F(Settings, ProgramEntriesAndTheirDefaults) {
    ConfigSetup config;
    ProgramList programs;
    programs.IniProgramList[2] = {"kept", "1", "2", "H264", "AAC"};
    readProgramFile(IniReader::fromBytes("[pids]\nNbProgramsIni=2\nProgram1=Test card\n"
                                         "PIDVideo1=256\nPIDaudio1=257\nCodecVideo1=H264\n"),
                    config, programs, 1, kLog);
    EXPECT_EQ(programs.IniProgramList[0], (IniProgram{"Test card", "256", "257", "H264", "MPA"}));
    EXPECT_EQ(programs.IniProgramList[1],
              (IniProgram{"Program2", "00000", "00000", "Mpeg2", "MPA"}));
    EXPECT_EQ(programs.IniProgramList[2][0], "kept");
    EXPECT_EQ(config.TsUdpAddress, "230.0.0.1");
    EXPECT_EQ(config.Conf_Port, "5678");
}

// The same Displays object is reused, so the last check shows that "no" and "0" do not reset a
// display an earlier load found.
TEST_F(Settings, DisplaysOnlyOnBoardsThatCarryThem) {
    ConfigSetup config;
    config.OLED = "yes";
    config.Digole = "26";
    Displays displays;
    ReceiverState r1;
    r1.IsR1Board = true;
    deriveDisplays(config, r1, displays);
    EXPECT_FALSE(displays.OledPresent);
    ReceiverState nox;
    nox.IsNoxBoard = true;
    deriveDisplays(config, nox, displays);
    EXPECT_TRUE(displays.OledPresent);
    EXPECT_TRUE(displays.DigolePresent);
    config.OLED = "no";
    config.Digole = "0";
    deriveDisplays(config, nox, displays);
    EXPECT_TRUE(displays.OledPresent);  // never cleared by a load
}

}  // namespace
