/*
 * Checks the receiver's status decoders and its small register steps against a simulated board.
 * The pure decoders take register bytes directly, while the steps that touch hardware run through
 * a Nim rig. The rig's chip logs every write and can refuse reads at chosen addresses, and its
 * engine can go silent. That lets each test pin both the exact write sequence and what a step
 * returns when a read or a write fails.
 */
#include <gtest/gtest.h>

#include "receiver/measurements/status_steps.h"
#include "tests/sim_fixture.h"

namespace {

// A started simulated board with the driver pointed at its demodulator's path.
struct Nim : kvtest::DemodRig {
    using DemodRig::DemodRig;
    // Flattens the chip's write log into (address, value) pairs in the order written, so a whole
    // sequence compares with one EXPECT_EQ.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes() const {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> w;
        for (const auto& write : chip->writes()) {
            w.emplace_back(write.address, write.value);
        }
        return w;
    }
};

// Builds a TickReadings from the five status bytes, in field order, leaving every other field at
// its default.
receiver::TickReadings status(std::uint8_t dmdState, std::uint8_t dStatus, std::uint8_t vStatusVit,
                              std::uint8_t pdelStatus1, std::uint8_t tsStatus) {
    receiver::TickReadings r;
    r.dmdState = dmdState;
    r.dStatus = dStatus;
    r.vStatusVit = vStatusVit;
    r.pdelStatus1 = pdelStatus1;
    r.tsStatus = tsStatus;
    return r;
}

// Header comes from bits 5-6 of dmdState (0x40 gives 2) and timing from bits 5-6 of dStatus (0xC8
// gives 2). The "other bits alone" row sets the complement of what the DVB-S row uses in dmdState,
// dStatus, vStatusVit and tsStatus, so a flag read from a neighbouring bit would show up there.
// The delineator rows fix the LDPC cases: 0x03, 0x07 and 0x83 count as locked, 0x87 does not.
TEST(DemodStatusLevels, EachBitSaysItsLevel) {
    const struct {
        const char* what;
        receiver::TickReadings r;
        int header, timing;
        bool carrier, timingLock, demod, ts, rate, viterbi, ldpc;
    } cases[] = {
        {"nothing", status(0x00, 0x00, 0x00, 0x00, 0x00), 0, 0, false, false, false, false, false,
         false, false},
        {"S2 header, timing locking", status(0x20, 0x20, 0, 0, 0), 1, 1, false, false, false, false,
         false, false, false},
        {"DVB-S2 locked", status(0x40, 0xC8, 0, 0x83, 0x81), 2, 2, true, true, true, true, false,
         false, true},
        {"DVB-S locked", status(0x60, 0xE8, 0x18, 0, 0x80), 3, 3, true, true, true, true, true,
         true, false},
        {"other bits alone", status(0x9F, 0x17, 0xE7, 0x81, 0x7F), 0, 0, false, false, false, false,
         false, false, false},
        {"delineator 3", status(0x40, 0, 0, 0x03, 0), 2, 0, false, false, false, false, false,
         false, true},
        {"delineator 7", status(0x40, 0, 0, 0x07, 0), 2, 0, false, false, false, false, false,
         false, true},
        {"delineator 0x87", status(0x40, 0, 0, 0x87, 0), 2, 0, false, false, false, false, false,
         false, false},
    };
    // Every row runs under the one test, so each expectation names its row in the failure message.
    for (const auto& c : cases) {
        const receiver::DemodStatusLevels s = receiver::decodeDemodStatus(c.r);
        EXPECT_EQ(s.header, c.header) << c.what;
        EXPECT_EQ(s.timing, c.timing) << c.what;
        EXPECT_EQ(s.carrierLock, c.carrier) << c.what;
        EXPECT_EQ(s.timingLock, c.timingLock) << c.what;
        EXPECT_EQ(s.demodLock, c.demod) << c.what;
        EXPECT_EQ(s.tsLock, c.ts) << c.what;
        EXPECT_EQ(s.viterbiRateKnown, c.rate) << c.what;
        EXPECT_EQ(s.viterbiLock, c.viterbi) << c.what;
        EXPECT_EQ(s.ldpcLock, c.ldpc) << c.what;
    }
}

TEST(DemodStatusLevels, TsLockModcodAndViterbiBits) {
    // The output counts as locked only with both bit 7 and bit 0 set; 0x80 and 0x01 alone fail.
    EXPECT_TRUE(receiver::tsOutputLocked(0x81));
    EXPECT_TRUE(receiver::tsOutputLocked(0xFF));
    EXPECT_FALSE(receiver::tsOutputLocked(0x80)) << "locked, output off";
    EXPECT_FALSE(receiver::tsOutputLocked(0x01));

    // Bit 7 of each MODCOD register is not part of the MODCOD.
    const std::uint8_t steady[3] = {0x46, 0xC6, 0x46};
    const std::uint8_t moving[3] = {0x46, 0x46, 0x45};
    // Three successive reads are steady when they match once bit 7 is masked off; 0x46 to 0x45
    // counts as a change.
    EXPECT_TRUE(receiver::modcodSteady(steady));
    EXPECT_FALSE(receiver::modcodSteady(moving));

    // Only bits 3 and 4 (mask 0x18) are kept, so 0xE7 gives nothing.
    EXPECT_EQ(receiver::viterbiStatusBits(0xFF), 0x18);
    EXPECT_EQ(receiver::viterbiStatusBits(0x08), 0x08);
    EXPECT_EQ(receiver::viterbiStatusBits(0xE7), 0x00);
}

TEST(CarrierLoop2, TheStandardFoundSwitchesTheLoopOnThePathInUse) {
    // The value is 0x20, plus 0x04 once a standard is found, with the item index in the low bits:
    // item 3 found gives 0x27, and no item gives plain 0x20.
    EXPECT_EQ(receiver::car2CfgFor(0, false), 0x20);
    EXPECT_EQ(receiver::car2CfgFor(0, true), 0x24);
    EXPECT_EQ(receiver::car2CfgFor(3, true), 0x27);
    EXPECT_EQ(receiver::car2CfgFor(-1, false), 0x20) << "no item chosen";

    // On the STV0903 the register sits at 0xF490; on the STV0910 with path offset 512 it moves to
    // 0xF490 - 512 = 0xF290.
    Nim stv0903("2", 0xD0);
    ASSERT_TRUE(receiver::writeCar2Cfg(stv0903.driver, 0x26));
    EXPECT_EQ(stv0903.writes(), (decltype(stv0903.writes()){{0xF490, 0x26}}));

    Nim path2("5", 0xD2, 512);
    ASSERT_TRUE(receiver::writeCar2Cfg(path2.driver, 0x24));
    EXPECT_EQ(path2.writes(), (decltype(path2.writes()){{0xF290, 0x24}}));

    // With the engine silent the write is not acknowledged, and writeCar2Cfg returns false.
    path2.rig.board().engine().setSilent(true);
    EXPECT_FALSE(receiver::writeCar2Cfg(path2.driver, 0x24));
}

TEST(SearchMode, TheColdStartIsWrittenAndReadBack) {
    Nim n("2", 0xD0);
    // Each of the two rounds writes 0x1F and then the cold-start mode to 0xF416 and reads the
    // register back; the returned entries are those read-back values.
    const auto modes = receiver::coldStartModeWrites(n.driver, 2);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], std::optional<std::uint8_t>(receiver::kColdStartMode));
    EXPECT_EQ(modes[1], std::optional<std::uint8_t>(receiver::kColdStartMode));
    // Reset, then the mode, twice.
    EXPECT_EQ(n.writes(), (decltype(n.writes()){
                              {0xF416, 0x1F}, {0xF416, 0x15}, {0xF416, 0x1F}, {0xF416, 0x15}}));
    EXPECT_EQ(receiver::readSearchMode(n.driver), std::optional<std::uint8_t>(0x15));

    // A mode that cannot be read back is left out; the read alone gives none.
    n.chip->refuseReadsAt(0xF416);
    EXPECT_TRUE(receiver::coldStartModeWrites(n.driver, 1).empty());
    EXPECT_EQ(receiver::readSearchMode(n.driver), std::nullopt);
    // Clears the refusal so that in the next case only the silent engine causes the failures.
    n.chip->refuseReadsAt(std::nullopt);

    // A chip that does not answer: each failed write is an empty entry.
    n.rig.board().engine().setSilent(true);
    const auto lost = receiver::coldStartModeWrites(n.driver, 2);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0], std::nullopt);
    EXPECT_EQ(lost[1], std::nullopt);
}

TEST(TsDebugRegisters, TheStv0910sSecondPathWhateverThePath) {
    // Runs for both path offsets. The middle register is placed at 0xF582 less the offset while
    // the other two stay at fixed addresses, and the reader must find all three either way.
    for (const std::uint16_t offset : {std::uint16_t{0}, std::uint16_t{512}}) {
        Nim n("5", 0xD2, offset);
        n.chip->setReg(0xF371, 0x11);
        n.chip->setReg(static_cast<std::uint16_t>(0xF582 - offset), 0x22);
        n.chip->setReg(0xF391, 0x33);
        const auto values = receiver::readTsDebugRegisters(n.driver);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0], std::optional<std::uint8_t>(0x11)) << offset;
        EXPECT_EQ(values[1], std::optional<std::uint8_t>(0x22)) << offset;
        EXPECT_EQ(values[2], std::optional<std::uint8_t>(0x33)) << offset;

        // One register that does not read leaves the others.
        n.chip->refuseReadsAt(std::uint16_t{0xF391});
        const auto partial = receiver::readTsDebugRegisters(n.driver);
        EXPECT_EQ(partial[0], std::optional<std::uint8_t>(0x11));
        EXPECT_EQ(partial[2], std::nullopt);
    }
}

TEST(ReaderLine, TheSecondLampAndTheToneFollowTheReader) {
    const struct {
        const char* nim;
        std::uint8_t demod;
        bool stv0910, outputB, tone;
        std::uint16_t toneControl;
    } cases[] = {
        {"2", 0xD0, false, false, true, 0xF1A0},
        {"5", 0xD2, true, false, true, 0xF742},
        {"5", 0xD2, true, true, true, 0xF702},
        {"5", 0xD2, true, true, false, 0},
    };
    // Each case switches the lamp on and then off on the same rig, clearing the write log before
    // each call so only that call's writes are compared.
    for (const auto& c : cases) {
        Nim n(c.nim, c.demod);
        for (const bool on : {true, false}) {
            n.chip->clearWrites();
            receiver::showReaderLine(n.driver, {on, c.tone, c.stv0910, c.outputB});
            // Active low: line B lit, line A dark.
            EXPECT_EQ(n.rig.board().engine().highValue() & 0x60, on ? 0x20 : 0x60) << c.nim;
            // The tone register depends on chip and output: 0xF1A0 on the STV0903, and 0xF742 or
            // 0xF702 for the STV0910's outputs A and B. It takes 0 while on and 2 while off, and
            // with the tone off nothing is written.
            if (c.tone) {
                EXPECT_EQ(n.writes(),
                          (decltype(n.writes()){{c.toneControl, std::uint8_t(on ? 0 : 2)}}))
                    << c.nim << " outputB " << c.outputB << " on " << on;
            } else {
                EXPECT_TRUE(n.writes().empty());
            }
        }
    }
}

TEST(DerotatorInit, WordsAndOffsetsInKilohertz) {
    Nim stv0903("2", 0xD0);
    // At a 60 MHz master clock, 0x1000 is 4096/65536 of the clock, so 3,750 kHz with its sign
    // turned to -3,750. The base 0xF000 is -4096 as a signed word, so it comes out as +3,750.
    stv0903.driver.MasterClock = 60'000'000;
    stv0903.chip->setReg(0xF448, 0x10);
    stv0903.chip->setReg(0xF449, 0x00);
    stv0903.chip->setReg(0xF444, 0xF0);
    stv0903.chip->setReg(0xF445, 0x00);
    const receiver::DerotatorInit a = receiver::readDerotatorInit(stv0903.driver, false);
    EXPECT_EQ(a.init, std::optional<std::uint16_t>(0x1000));
    EXPECT_EQ(a.base, std::optional<std::uint16_t>(0xF000));
    // The STV0903 counts the other way round.
    EXPECT_EQ(a.initKhz, -3750);
    EXPECT_EQ(a.baseKhz, 3750);

    Nim path2("5", 0xD2, 512);
    // The STV0910 path uses MasterClockStv0910 and keeps the sign: 0x2000 is 8192/65536 × 135,000
    // = 16,875 kHz. Refusing only 0xF245 leaves init readable while base comes back empty.
    path2.driver.MasterClockStv0910 = 135'000'000;
    path2.chip->setReg(0xF248, 0x20);
    path2.chip->setReg(0xF249, 0x00);
    path2.chip->refuseReadsAt(std::uint16_t{0xF245});
    const receiver::DerotatorInit b = receiver::readDerotatorInit(path2.driver, true);
    EXPECT_EQ(b.init, std::optional<std::uint16_t>(0x2000));
    EXPECT_EQ(b.initKhz, 16875);
    EXPECT_EQ(b.base, std::nullopt) << "the base's low byte does not read";
}

}  // namespace
