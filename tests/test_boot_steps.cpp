// The board's start-up, NIM and exit steps as the receiver runs them, against the simulated
// board: what each step returns and what it leaves in the chips.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv09xx_fields.h"
#include "boardlink/stv09xx_regs.h"
#include "receiver/startup/exit_steps.h"
#include "receiver/startup/nim_steps.h"
#include "receiver/startup/startup_steps.h"
#include "sim/board_models.h"
#include "tests/sim_fixture.h"

namespace {

using kvtest::nimScenario;
using kvtest::SimRig;
namespace reg = boardlink::reg;

// Looks for an exact match anywhere in a step's log, not only at the end. Used for lines with
// fixed wording, such as the chip init messages named in kNims.
bool hasLine(const std::vector<QString>& log, const QString& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Matches by prefix, for log lines checked only by their opening words. An empty log gives false,
// as std::any_of does on an empty range.
bool hasLineStarting(const std::vector<QString>& log, const QString& start) {
    return std::any_of(log.begin(), log.end(),
                       [&](const QString& line) { return line.startsWith(start); });
}

// A started board of a NIM type with a driver on its I2C master.
struct NimRig {
    // Members are built in declaration order, so rig exists before d is bound to rig.i2c; swapping
    // the two declarations would hand d an unbuilt master. A failed start is recorded by
    // EXPECT_TRUE but does not stop the test.
    explicit NimRig(const std::string& nimType) : rig(nimScenario(nimType)), d(rig.i2c) {
        EXPECT_TRUE(rig.start());
    }
    // Reads the register straight from the simulated board's device at that I2C address rather
    // than through d. This lets checks see what the steps left in the chip.
    std::uint8_t chipRegister(std::uint8_t address, std::uint16_t r) {
        return rig.board().device(address)->reg(r);
    }
    SimRig rig;
    boardlink::Stv09xxDriver d;
};

// One row per scenario NIM type. typeFound is what detection reports, which can differ from the
// scenario: type "6" is found as 5 and only becomes 6 once the LNA probe finds its LNA, which
// typeAfterLna records.
struct NimCase {
    const char* nimType;
    std::uint8_t typeFound;
    std::uint8_t demodAddress;
    const char* demodInitLine;
    const char* tunerInitLine;
    // The NIM type after the LNA probe (the STV6120 NIMs only).
    std::uint8_t typeAfterLna;
};

// Each row pairs a NIM type with the demodulator address the detection must settle on (0xD0, 0xD2,
// 0xD4 or 0xD6). It also gives the init lines that the demodulator and tuner steps must log.
const NimCase kNims[] = {
    {"1", 1, 0xD0, "STV0903 init OK", "STV6110 init OK", 1},
    {"2", 2, 0xD0, "STV0913 init OK", "STV6111 init OK", 2},
    {"3", 3, 0xD4, "STV0903 init OK", "STB6100 init OK", 3},
    {"5", 5, 0xD2, "STV0910 init OK", "STV6120 init OK", 5},
    {"6", 5, 0xD2, "STV0910 init OK", "STV6120 init OK", 6},
    {"7", 7, 0xD6, "STV0910 init OK", "STV6111A init OK", 7},
};

// Runs the steps in the receiver's order: detection, demodulator init, synthesizer detection,
// tuner init, then the LNA probe for STV6120 NIMs. Each later step takes the profile the detection
// returned.
TEST(BootNimSteps, EachNimIsFoundAtItsPlaceAndItsChipsStart) {
    for (const NimCase& c : kNims) {
        SCOPED_TRACE(c.nimType);
        NimRig nim(c.nimType);

        // high refers to the engine's running history, and before records its size now. The reset
        // check further down therefore looks only at high-byte values written during this
        // detection, not those from rig.start().
        const std::vector<std::uint8_t>& high = nim.rig.board().engine().highHistory();
        const std::size_t before = high.size();
        // The second argument is the NIM type known beforehand. It is 0 here, so the reported type
        // must come from the probing; the unknown-NIM test below passes 3 and sees it kept.
        const receiver::NimDetection found = receiver::DetectDemodulateur(nim.d, {0});
        ASSERT_TRUE(found.found);
        ASSERT_TRUE(found.detected);
        EXPECT_EQ(found.detected->NimType, c.typeFound);
        // The NIM was reset before its write test (bit 0 of the high byte low).
        EXPECT_TRUE(std::any_of(high.begin() + static_cast<std::ptrdiff_t>(before), high.end(),
                                [](std::uint8_t v) { return (v & 0x01) == 0; }));
        EXPECT_EQ(found.detected->DemodAddress, c.demodAddress);
        // The driver is left on the demodulator found, which took the write test.
        EXPECT_EQ(nim.d.DemodAddress, c.demodAddress);
        EXPECT_EQ(nim.d.DemodPathOffset, found.detected->DemodPathOffset);
        // The detection log opens with its heading line and, on success, closes with the write
        // test's result.
        EXPECT_EQ(found.log.front(), "             ------ NIM and Demodulator detection  ------");
        EXPECT_EQ(found.log.back(), "writing test OK:255");

        // The profile is copied out of the optional, so every following step works from the same
        // detected values.
        const receiver::NimProfile profile = *found.detected;
        const receiver::InitDemodResult demod = receiver::InitDemod(nim.d, profile.demodulator);
        EXPECT_TRUE(demod.initialised);
        EXPECT_TRUE(hasLine(demod.log, c.demodInitLine));

        const receiver::StepLog tuners = receiver::detectsynthetiseur(nim.d, profile);
        EXPECT_TRUE(hasLineStarting(tuners.log, "Synthesizer found by reading"));
        // The second-synthesizer line appears exactly when the profile has two tuners. The failure
        // line never appears for these simulated NIMs.
        EXPECT_EQ(hasLineStarting(tuners.log, "2nd Synthesizer found"), profile.hasTwoTuners());
        EXPECT_FALSE(hasLineStarting(tuners.log, "2nd Synthesizer not found"));

        const receiver::TunerInit init = receiver::initTuners(nim.d, profile);
        EXPECT_TRUE(hasLine(init.log, c.tunerInitLine));
        // Both values are asserted present before they are dereferenced in the pairing check
        // below.
        ASSERT_TRUE(init.agc1Reference);
        ASSERT_TRUE(init.oscilloScale);
        // The wide-band tuners pair with the larger AGC1 reference and the wide scope.
        EXPECT_EQ(*init.agc1Reference == 88, !*init.oscilloScale);

        // Only STV6120 NIMs (types 5 and 6 here) are probed. For type 6 the probe finds an LNA and
        // turns the type from 5 into 6; hasLna mirrors found in every case.
        if (profile.hasStv6120()) {
            const receiver::LnaDetection lna = receiver::detectLNA(nim.d, profile);
            EXPECT_EQ(lna.found, c.typeAfterLna == 6);
            EXPECT_EQ(lna.nim.NimType, c.typeAfterLna);
            EXPECT_EQ(lna.nim.hasLna, lna.found);
        }
    }
}

// The scenario's NIM is not identified, but its demodulator answers. Given 3 as the known type,
// detection keeps 3, leaves the driver on 0xD0 and still reports found.
TEST(BootNimSteps, ADemodulatorNoNimHasKeepsTheTypeKnownBefore) {
    NimRig nim("unknown");
    const receiver::NimDetection found = receiver::DetectDemodulateur(nim.d, {3});
    ASSERT_TRUE(found.detected);
    EXPECT_EQ(found.detected->NimType, 3);
    EXPECT_EQ(nim.d.DemodAddress, 0xD0);
    EXPECT_TRUE(found.found);
}

// With no demodulator on the bus, detection stops at the write test. It gives no profile, no
// bandwidth bar maximum and no identification lines, and its last log line is the write failure.
TEST(BootNimSteps, NoDemodulatorAnsweringEndsTheDetectionAtTheWriteTest) {
    NimRig nim("none");
    const receiver::NimDetection found = receiver::DetectDemodulateur(nim.d, {0});
    EXPECT_FALSE(found.found);
    EXPECT_FALSE(found.detected);
    EXPECT_FALSE(found.bandwidthBarMaximum);
    EXPECT_EQ(found.log.back(), "Write_register function failure");
    EXPECT_FALSE(hasLineStarting(found.log, "Demodulator Identification"));
    // No table is written for a demodulator nobody found.
    EXPECT_FALSE(receiver::InitDemod(nim.d, receiver::DemodChip::None).initialised);
}

// Times one good master start against a master that never answers. oneStart is the clock after the
// good start. The silent master tries twice and must spend at least two 200'000 µs pauses (400 ms
// in all), while the good start stays under that.
TEST(BootNimSteps, AMasterThatDoesNotAnswerIsTriedTwiceAndFindsNoNim) {
    SimRig rig(kvtest::oneBoard("r2"));
    ASSERT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_OK);
    rig.i2c.ChannelAOpen = true;
    ASSERT_TRUE(receiver::startI2cMaster(rig.i2c, rig.clock));
    const std::int64_t oneStart = rig.clock.elapsedUs();

    std::string error;
    auto silent = sim::parseScenario(
        R"({"board": {"model": "r2", "faults": [{"kind": "mpsseSilent"}]}})", "test", error);
    ASSERT_TRUE(silent) << error;
    SimRig dead(*silent);
    ASSERT_EQ(dead.usb.OpenDeviceA(0), d2xx::FT_OK);
    dead.i2c.ChannelAOpen = true;
    EXPECT_FALSE(receiver::startI2cMaster(dead.i2c, dead.clock));
    // The clock divisor reads 149 even though the start failed.
    EXPECT_EQ(dead.i2c.MpsseClockDivisor, 149u);
    // The second try comes after a pause of its own.
    EXPECT_GE(dead.clock.elapsedUs(), 2 * 200'000);
    EXPECT_LT(oneStart, 2 * 200'000);

    // A driver on the failed master finds no NIM and gives no profile.
    boardlink::Stv09xxDriver d(dead.i2c);
    const receiver::NimDetection found = receiver::DetectDemodulateur(d, {0});
    EXPECT_FALSE(found.found);
    EXPECT_FALSE(found.detected);
}

// Types 1 and 5 use different demodulators. Each TS register address is therefore the path-1
// address minus that driver's DemodPathOffset, which reaches the path the detection chose.
TEST(BootTsOutput, TheOutputIsSetAndPulsedOnThePathInUse) {
    for (const char* nimType : {"1", "5"}) {
        SCOPED_TRACE(nimType);
        NimRig nim(nimType);
        ASSERT_TRUE(receiver::DetectDemodulateur(nim.d, {0}).found);
        const auto tscfgh = static_cast<std::uint16_t>(reg::TSCFGH - nim.d.DemodPathOffset);
        const auto tscfgm = static_cast<std::uint16_t>(reg::TSCFGM - nim.d.DemodPathOffset);

        ASSERT_TRUE(receiver::InitSTV0903TS(nim.d));
        EXPECT_EQ(nim.chipRegister(nim.d.DemodAddress, tscfgh), 0x80);
        EXPECT_EQ(nim.chipRegister(nim.d.DemodAddress, tscfgm), 0x00);
        receiver::ResetSTV0903Hardware(nim.d);
        // The pulses end with the reset bit clear and the rest of the register as it was.
        EXPECT_EQ(nim.chipRegister(nim.d.DemodAddress, tscfgh), 0x80);

        // The flag passed decides whether anything is read. false gives no values; true gives
        // seven, the first three being TSCFGH, TSCFGM and TSCFGL in that order.
        EXPECT_TRUE(receiver::readTsConfiguration(nim.d, {false}).values.empty());
        const receiver::TsConfiguration read = receiver::readTsConfiguration(nim.d, {true});
        ASSERT_EQ(read.values.size(), 7u);
        EXPECT_EQ(read.values[0], 0x80);
        EXPECT_EQ(read.values[1], 0x00);
        EXPECT_EQ(read.values[2],
                  nim.chipRegister(nim.d.DemodAddress, static_cast<std::uint16_t>(
                                                           reg::TSCFGL - nim.d.DemodPathOffset)));

        // Item 1 sets the error bit, item 0 clears the low bits again.
        const auto off = receiver::setTsErrorBit(nim.d, 1);
        // setTsErrorBit returns the register value it left, which must match what the chip now
        // holds.
        ASSERT_TRUE(off);
        EXPECT_EQ(*off, nim.chipRegister(nim.d.DemodAddress, tscfgh));
        EXPECT_NE(*off, 0x80);
        const auto on = receiver::setTsErrorBit(nim.d, 0);
        ASSERT_TRUE(on);
        EXPECT_EQ(*on, 0x80);
        EXPECT_EQ(nim.chipRegister(nim.d.DemodAddress, tscfgh), 0x80);
    }
}

// 0xDA has no device behind it, so each TS step reports failure in its own form: false, an empty
// optional, or no values.
TEST(BootTsOutput, ADemodulatorThatDoesNotAnswerLeavesNothingToShow) {
    NimRig nim("1");
    nim.d.DemodAddress = 0xDA;  // nothing sits there
    EXPECT_FALSE(receiver::InitSTV0903TS(nim.d));
    EXPECT_FALSE(receiver::setTsErrorBit(nim.d, 1));
    EXPECT_TRUE(receiver::readTsConfiguration(nim.d, {true}).values.empty());
}

// Addresses 0xC8 and 0xCE are tried. Only 0xC8 answers on NIM 6, so one LNA is started and only
// the first read-back slot is filled. Passing the fitted address twice starts none.
TEST(BootLnaSteps, OnlyTheLnaFittedTakesItsStartAndIsRead) {
    NimRig nim("6");
    ASSERT_TRUE(receiver::DetectDemodulateur(nim.d, {0}).found);
    // The NIM carries the first LNA only.
    const receiver::LnaAddresses addresses{0xC8, 0xCE};
    EXPECT_EQ(receiver::initLnas(nim.d, addresses), 1);
    const receiver::LnaRegisters read = receiver::readLnaRegisters(nim.d, addresses);
    EXPECT_TRUE(read[0]);
    EXPECT_FALSE(read[1]);
    EXPECT_EQ(receiver::initLnas(nim.d, {0xC8, 0xC8}), 0);
}

TEST(BootBoardSteps, TheBoardModelIsDecidedFromItsGpioSignature) {
    const struct {
        const char* model;
        // A pointer to a ReceiverState member, so one loop can check a different model flag for
        // each case through decided.state.*c.flag.
        bool receiver::ReceiverState::*flag;
    } cases[] = {
        {"r1", &receiver::ReceiverState::IsR1Board},
        {"r2", &receiver::ReceiverState::IsR2Board},
        {"nox", &receiver::ReceiverState::IsNoxBoard},
        {"nox2", &receiver::ReceiverState::IsNox2Board},
        {"g", &receiver::ReceiverState::IsGBoard},
        {"tavorin", &receiver::ReceiverState::IsTavorinBoard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        SimRig rig(kvtest::oneBoard(c.model));
        ASSERT_TRUE(rig.start());
        const sim::BoardModel model = *sim::findBoardModel(c.model);
        receiver::BoardModelParams p;
        // The channel A description given is the model's description with " A" appended.
        p.description = QString::fromStdString(model.description) + QStringLiteral(" A");
        // The size is read from the board: what was known before does not count.
        p.userAreaSize = 1;
        p.state.NimType = 5;
        const receiver::BoardModel decided = receiver::decideBoard(rig.usb, rig.i2c, p);
        EXPECT_TRUE(decided.state.*c.flag);
        // Only the model is decided: the rest of the state passes through.
        EXPECT_EQ(decided.state.NimType, 5);
        EXPECT_EQ(decided.userAreaSize, static_cast<int>(model.userAreaSize));
        // Only bits 1 to 3 of the high GPIO byte (mask 0x0E) are compared with the model's input
        // signature.
        EXPECT_EQ(decided.gpioHigh & 0x0E, model.highInputs & 0x0E);
    }
}

// Covers all four pairings of resetNim and readerStopped, each on a board opened on both channels.
TEST(BootBoardSteps, TheExitResetsTheNimWhenAskedAndLeavesChannelBToAReaderStillReading) {
    for (const bool resetNim : {true, false}) {
        for (const bool readerStopped : {true, false}) {
            // The trace prints both flags as digits, e.g. "10" for a NIM reset while the reader is
            // still reading.
            SCOPED_TRACE(testing::Message() << resetNim << readerStopped);
            SimRig rig(kvtest::oneBoard("nox2"));
            EXPECT_TRUE(receiver::OpenA(rig.usb, rig.i2c, 0));
            EXPECT_TRUE(receiver::OpenB(rig.usb, rig.i2c, 1));
            ASSERT_TRUE(receiver::startI2cMaster(rig.i2c, rig.clock));
            const std::vector<std::uint8_t>& high = rig.board().engine().highHistory();
            const std::size_t before = high.size();

            // The board is switched off first, then closed with the two flags under test.
            receiver::switchBoardOff(rig.i2c, {true});
            receiver::closeBoard(rig.usb, rig.i2c, {resetNim, readerStopped});
            // The NIM's reset line is bit 0 of the high byte, low while it resets.
            const bool pulsed =
                std::any_of(high.begin() + static_cast<std::ptrdiff_t>(before), high.end(),
                            [](std::uint8_t v) { return (v & 0x01) == 0; });
            EXPECT_EQ(pulsed, resetNim);
            EXPECT_FALSE(rig.i2c.ChannelAOpen);
            // Channel A is closed in every pairing. Channel B stays open only while its reader has
            // not stopped.
            EXPECT_EQ(rig.i2c.ChannelBOpen, !readerStopped);
            boardlink::Stv09xxDriver d(rig.i2c);
            std::uint8_t id = 0;
            // With channel A closed, a read of the demodulator fails.
            EXPECT_FALSE(d.Read_register(0xD2, reg::MID, id));
        }
    }
}

TEST(BootBoardSteps, AMasterThatStopsAnsweringIsSaidLostNotUnplugged) {
    NimRig nim("1");
    // Before the close, the link counts as not lost.
    EXPECT_FALSE(receiver::boardLinkStatus(nim.rig.i2c).lost);
    // Channel A closed under the master: its transactions fail from now on.
    nim.rig.usb.CloseDeviceA();
    std::uint8_t id = 0;
    // Reads keep going until the master marks channel A lost. The cap of 20 tries keeps the loop
    // finite if it never does.
    for (int i = 0; i < 20 && !nim.rig.i2c.channelALost(); ++i) {
        nim.d.Read_register(0xD0, reg::MID, id);
    }
    const receiver::BoardLinkStatus status = receiver::boardLinkStatus(nim.rig.i2c);
    EXPECT_TRUE(status.lost);
    EXPECT_FALSE(status.unplugged);
    // The notices are taken once.
    EXPECT_TRUE(receiver::boardLinkStatus(nim.rig.i2c).notices.empty());
}

}  // namespace

namespace {

// One scan scenario and what the scan must report: whether channel A was accepted, both channel
// indices (-1 when there is no channel A), the board description and both serials.
struct ScanCase {
    const char* scenario;
    bool accepted;
    int channelA;
    int channelB;
    const char* description;
    const char* serialA;
    const char* serialB;
};

TEST(BootBoardSteps, TheScanOpensChannelAAndBOfOneBoard) {
    // An in-use channel A is not accepted, and the description falls to channel B's. A board with
    // channel B only gives A index -1 and B index 0. Channel B ends open in every case.
    const ScanCase cases[] = {
        {R"({"board": "r2"})", true, 0, 1, "Kelvarioner A", "KV1000A", "KV1000B"},
        // The second board's channels are not taken.
        {R"({"boards": ["r2", "nox2"]})", true, 0, 1, "Kelvarioner A", "KV1000A", "KV1000B"},
        {R"({"board": {"model": "r2", "inUse": "A"}})", false, 0, 1, "Kelvarioner B", "",
         "KV1000B"},
        {R"({"board": {"model": "r2", "channels": "B"}})", false, -1, 0, "Kelvarioner B", "",
         "KV1000B"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string error;
        auto scenario = sim::parseScenario(c.scenario, "test", error);
        ASSERT_TRUE(scenario) << error;
        SimRig rig(*scenario);
        // FT errors are kept off the screen. GetFTDeviceCount must run first, because the scan
        // parameters take FtDeviceCount from it.
        rig.usb.ShowFtErrors = false;
        rig.usb.GetFTDeviceCount();
        receiver::DeviceScanParams p;
        p.startup.UsbDeviceCount = rig.usb.FtDeviceCount;
        const receiver::DeviceScan scan = receiver::scanDevices(rig.usb, rig.i2c, p);
        EXPECT_EQ(scan.startup.ChannelAAccepted, c.accepted);
        EXPECT_EQ(rig.i2c.ChannelAOpen.load(), c.accepted);
        EXPECT_TRUE(rig.i2c.ChannelBOpen);
        EXPECT_EQ(scan.startup.ChannelAIndex, c.channelA);
        EXPECT_EQ(scan.startup.ChannelBIndex, c.channelB);
        EXPECT_EQ(scan.startup.BoardDescription, c.description);
        EXPECT_EQ(scan.serialA, c.serialA);
        EXPECT_EQ(scan.serialB, c.serialB);
        EXPECT_FALSE(scan.startup.UsbClosed);
        // The scan log opens with a line of 44 dots.
        EXPECT_EQ(scan.log.front(), QString(44, QLatin1Char('.')));
    }
}

// 0x010B00 is too old while 0x010C00 is not. 0x020000, lower than 0x010C00 in the middle byte but
// higher in the top byte, is not too old; 0x000000 is.
TEST(BootBoardSteps, OnlyADriverBehindInBothMajorAndMinorIsTooOld) {
    const struct {
        std::uint32_t version;
        bool tooOld;
    } cases[] = {
        {0x021228, false}, {0x010B00, true},  {0x010C00, false},
        {0x011400, false}, {0x020000, false}, {0x000000, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(receiver::usbDriverTooOld(c.version), c.tooOld) << std::hex << c.version;
    }
}

}  // namespace
