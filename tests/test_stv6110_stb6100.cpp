/*
 * Drives the STV6110 and STB6100 tuner routines through a simulated board and checks the divider,
 * bandwidth and gain registers they leave in the tuner model at 0xC0, behind the demodulator the
 * driver is aimed at. Each setter's reported result is compared with what the chip model computes
 * from the written registers and with what the matching reader returns, so setter, reader and
 * model must agree. Write logs pin the exact register order. The failure tests remove the tuner,
 * or make it stop acknowledging from each access in turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/tuner_tables.h"
#include "tests/sim_fixture.h"

using kvtest::SimRig;

namespace {

// Tuner address passed to every operation in this file.
constexpr std::uint8_t kTuner = 0xC0;

// Wraps a board description in a scenario document and parses it. A parse error fails the current
// test, and the default scenario is used so the rig can still be built.
sim::Scenario parse(const std::string& board) {
    std::string error;
    auto scenario = sim::parseScenario(R"({"board": )" + board + "}", "test", error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::Scenario{});
}

// Boards used by the STV6110 tests (demodulator 0xD0) and the STB6100 tests (demodulator 0xD4).
const std::string kNim1 = R"({"model": "r1", "nim": "1"})";
const std::string kNim3 = R"({"model": "r1", "nim": "3"})";

// A started board with one NIM and the driver pointed at its demodulator.
struct Nim {
    // counterPresent is passed to SimRig unchanged; a failed start is reported but does not stop
    // the test.
    Nim(const std::string& board, std::uint8_t demodAddress, bool counterPresent = true)
        : rig(parse(board), counterPresent), driver(rig.i2c) {
        driver.DemodAddress = demodAddress;
        EXPECT_TRUE(rig.start());
    }
    // Dereferences the chip at kTuner without a check, so it must not be called on a board without
    // a tuner.
    sim::ChipModel& tuner() { return *rig.board().chip(kTuner); }
    // Tuner writes only, as (register, value) pairs in order; calling clearWrites beforehand
    // limits them to one operation.
    std::vector<std::pair<int, int>> writes() {
        std::vector<std::pair<int, int>> list;
        for (const auto& w : tuner().writes()) {
            list.emplace_back(w.address, w.value);
        }
        return list;
    }

    SimRig rig;
    boardlink::Stv09xxDriver driver;
};

struct Stv6110Nim : Nim {
    explicit Stv6110Nim(bool counterPresent = true) : Nim(kNim1, 0xD0, counterPresent) {}
};
struct Stb6100Nim : Nim {
    explicit Stb6100Nim(bool counterPresent = true) : Nim(kNim3, 0xD4, counterPresent) {}
};

// --- STV6110 ---

TEST(Stv6110Tuning, DividersAndStepRoundingAcrossTheRange) {
    // div4sel, presc32 and p are register 3's bits 4, 5 and 6-7. n is the 12-bit divider made from
    // register 3's low nibble and register 2.
    struct Case {
        std::uint32_t requestKhz;
        std::uint32_t actualKhz;
        int div4sel;
        int presc32;
        int p;
        int n;
    };
    // With div4sel 1 and p 3 one N step is 250 kHz: 1,023,000 gives N 4092, and 1,000,125 (N
    // 4000.5) rounds up to 4001, i.e. 1,000,250. Once N would pass 4095 the next setting takes
    // over with a coarser step, so 1,023,750 moves to p 2, N 2048, at 500 kHz a step. Requests are
    // limited to 650,000-2,600,000 kHz.
    const Case cases[] = {
        {1'023'000, 1'023'000, 1, 0, 3, 4092}, {600'000, 650'000, 1, 0, 3, 2600},  // limited
        {1'000'125, 1'000'250, 1, 0, 3, 4001},  // half a step goes up
        {1'023'749, 1'023'750, 1, 1, 3, 4095}, {1'023'750, 1'024'000, 1, 1, 2, 2048},
        {1'300'000, 1'300'000, 1, 1, 2, 2600}, {1'300'001, 1'300'000, 0, 0, 3, 2600},
        {2'046'001, 2'046'000, 0, 1, 3, 4092}, {2'047'500, 2'048'000, 0, 1, 2, 2048},
        {3'000'000, 2'600'000, 0, 1, 2, 2600},  // limited
    };
    Stv6110Nim nim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestKhz);
        std::uint32_t actual = 0;
        ASSERT_TRUE(boardlink::SetStv6110Frequency(nim.driver, kTuner, c.requestKhz, actual));
        EXPECT_EQ(actual, c.actualKhz);
        const std::uint8_t tng1 = nim.tuner().reg(3);
        EXPECT_EQ((tng1 >> 4) & 1, c.div4sel);
        EXPECT_EQ((tng1 >> 5) & 1, c.presc32);
        EXPECT_EQ(tng1 >> 6, c.p);
        EXPECT_EQ(((tng1 & 0x0F) << 8) | nim.tuner().reg(2), c.n);
        // The model's oscillator, computed from the written dividers, must match the reported kHz
        // within 1.
        EXPECT_NEAR(nim.tuner().localOscillatorKhz(), actual, 1.0);
        std::uint32_t readBack = 0;
        // The reader must decode the same registers back to exactly the reported value.
        ASSERT_TRUE(boardlink::ReadStv6110Frequency(nim.driver, kTuner, readBack));
        EXPECT_EQ(readBack, actual);
    }
}

TEST(Stv6110Tuning, WritesDividersBeforeCalibratingAndKeepsOtherBits) {
    Stv6110Nim nim;
    nim.tuner().setReg(1, 0xD5);  // output-clock divider set, gain 5
    nim.tuner().setReg(5, 0x01);
    // Drops the presets from the log so only the setter's writes remain.
    nim.tuner().clearWrites();
    std::uint32_t actual = 0;
    ASSERT_TRUE(boardlink::SetStv6110Frequency(nim.driver, kTuner, 1'023'000, actual));
    // Registers go out in the order 0, 1, 3, 2, 5. Register 3 (0xDF: p 3, div4sel, N's high
    // nibble) precedes register 2 (0xFC), giving N 0xFFC = 4092. Register 1 loses its top two bits
    // (0xD5 to 0x15), and register 5 gains bit 2 while its bit 0 stays.
    const std::vector<std::pair<int, int>> expected = {
        {0, 0x07}, {1, 0x15}, {3, 0xDF}, {2, 0xFC}, {5, 0x05}};
    EXPECT_EQ(nim.writes(), expected);
    EXPECT_EQ(nim.tuner().reg(5) & 0x04, 0);  // the VCO calibration finished
}

TEST(Stv6110Tuning, CalibrationThatNeverFinishesDoesNotStopTuningOrFilter) {
    // calibrationReads 0 makes the model keep register 5 bit 2 set. The setter and the bandwidth
    // write still succeed, and the bandwidth code (36 - 10) / 2 = 13 still lands in register 4.
    Nim nim(R"({"model": "r1", "devices": [{"chip": "STV0903", "address": "0xD0"},
              {"chip": "STV6110", "address": "0xC0", "behind": "0xD0", "calibrationReads": 0}]})",
            0xD0);
    std::uint32_t actual = 0;
    ASSERT_TRUE(boardlink::SetStv6110Frequency(nim.driver, kTuner, 1'023'000, actual));
    EXPECT_EQ(actual, 1'023'000u);
    EXPECT_NE(nim.tuner().reg(5) & 0x04, 0);
    std::uint8_t mhz = 0;
    ASSERT_TRUE(boardlink::WriteStv6110Bandwidth(nim.driver, kTuner, 36, mhz));
    EXPECT_EQ(mhz, 36);
    EXPECT_EQ(nim.tuner().reg(4) & 0x5F, 0x40 | 13);
}

TEST(Stv6110Frequency, ReadsWhatTheDividersGive) {
    struct Case {
        std::uint8_t tng0;
        std::uint8_t tng1;
        std::uint32_t khz;
    };
    const Case cases[] = {
        {0x00, 0x00, 0},
        {0xDC, 0x85, 1'500'000},  // N 1500, divider 8, prescaler 2
        {0xFF, 0xFF, 1'023'750},  // N 4095, divider 16, prescaler 4
    };
    Stv6110Nim nim;
    for (const Case& c : cases) {
        nim.tuner().setReg(2, c.tng0);
        nim.tuner().setReg(3, c.tng1);
        // khz starts at 1 so the all-zero case shows the reader writing 0 rather than leaving the
        // value. N is (register 3 low nibble << 8) | register 2, so 0x5DC = 1,500 at 1,000 kHz a
        // step.
        std::uint32_t khz = 1;
        ASSERT_TRUE(boardlink::ReadStv6110Frequency(nim.driver, kTuner, khz));
        EXPECT_EQ(khz, c.khz) << int{c.tng0} << " " << int{c.tng1};
    }
}

TEST(Stv6110Bandwidth, CodeEdgesAndRcClockAroundCalibration) {
    // Requests are limited to 10-72 MHz and stored as the code (MHz - 10) / 2. 36 gives code 13,
    // 200 is held at 72 (code 31), and 11 and 13 both come out as 12.
    const std::pair<int, int> cases[] = {{0, 10},  {10, 10}, {11, 12}, {13, 12}, {15, 16},
                                         {36, 36}, {71, 72}, {72, 72}, {200, 72}};
    Stv6110Nim nim;
    for (const auto& [mhz, expected] : cases) {
        SCOPED_TRACE(mhz);
        const int code = (expected - 10) / 2;
        // Presetting 0xFF shows that the upper bits of register 4 are written outright, not kept
        // from before.
        nim.tuner().setReg(4, 0xFF);
        nim.tuner().clearWrites();
        std::uint8_t actual = 0;
        ASSERT_TRUE(boardlink::WriteStv6110Bandwidth(nim.driver, kTuner,
                                                     static_cast<std::uint8_t>(mhz), actual));
        EXPECT_EQ(actual, expected);
        const auto writes = nim.writes();
        // Exactly three writes: register 4 with the code, register 5 with bit 1 set, then register
        // 4 again, differing from the first only in bit 6.
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_EQ(writes[0], std::make_pair(4, 0xA0 | code));  // RC clock on while calibrating
        EXPECT_EQ(writes[1].first, 5);
        EXPECT_NE(writes[1].second & 0x02, 0);
        EXPECT_EQ(writes[2], std::make_pair(4, 0xE0 | code));
        std::uint8_t readBack = 0;
        ASSERT_TRUE(boardlink::ReadStv6110Bandwidth(nim.driver, kTuner, readBack));
        EXPECT_EQ(readBack, expected);
    }
}

TEST(Stv6110BasebandGain, LimitedToZeroToSixteenInTwoDbSteps) {
    // Gain is limited to 0-16 dB and rounded down to even. 7 gives 6, stored as 6 / 2 = 3 in
    // register 1's low nibble while its 0xD0 upper bits stay.
    const std::pair<int, int> cases[] = {{-4, 0}, {0, 0}, {7, 6}, {16, 16}, {30, 16}};
    Stv6110Nim nim;
    for (const auto& [db, expected] : cases) {
        SCOPED_TRACE(db);
        nim.tuner().setReg(1, 0xD5);
        std::int32_t actual = -1;
        ASSERT_TRUE(boardlink::WriteStv6110BasebandGain(nim.driver, kTuner, db, actual));
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(nim.tuner().reg(1), 0xD0 | (expected / 2));
        std::int32_t readBack = -1;
        ASSERT_TRUE(boardlink::ReadStv6110BasebandGain(nim.driver, kTuner, readBack));
        EXPECT_EQ(readBack, expected);
    }
}

// --- STB6100 ---

TEST(Stb6100Tuning, OneGigahertzTunesToN74Fraction38) {
    // A 1 GHz request lands on N 74 in register 2 and fraction 38 in register 3, reported as
    // 1,000,002 kHz, and register 4's low two bits stay 0.
    Stb6100Nim nim;
    std::uint32_t actual = 0;
    ASSERT_TRUE(boardlink::SetStb6100Frequency(nim.driver, kTuner, 1'000'000, actual));
    EXPECT_EQ(actual, 1'000'002u);
    EXPECT_EQ(nim.tuner().reg(2), 74);
    EXPECT_EQ(nim.tuner().reg(3), 38);
    EXPECT_EQ(nim.tuner().reg(4) & 0x03, 0);
    EXPECT_NEAR(nim.tuner().localOscillatorKhz(), actual, 1.0);
}

TEST(Stb6100Tuning, BandOutputDividerAndReferenceDividerEdges) {
    struct Case {
        std::uint32_t requestKhz;
        std::uint32_t tunedKhz;  // after limiting
        int band;
        int odiv;
        int psd2;
    };
    // Requests below 950,000 are raised to 950,000 and those above 2,150,000 held there. odiv
    // (register 1 bit 4) is set up to 1,075,000 kHz and clear above it. psd2 (register 4 bit 2) is
    // clear only from 1,075,001 to 1,325,000. The band code in register 1's low nibble changes at
    // the edges listed.
    const Case cases[] = {
        {900'000, 950'000, 0x0A, 1, 1},     {999'999, 999'999, 0x0A, 1, 1},
        {1'000'000, 1'000'000, 0x0C, 1, 1}, {1'074'999, 1'074'999, 0x0C, 1, 1},
        {1'075'000, 1'075'000, 0x00, 1, 1}, {1'075'001, 1'075'001, 0x00, 0, 0},
        {1'214'994, 1'214'994, 0x01, 0, 0},  // fraction rounds up to a whole 512
        {1'325'000, 1'325'000, 0x02, 0, 0}, {1'325'001, 1'325'001, 0x02, 0, 1},
        {1'949'999, 1'949'999, 0x0A, 0, 1}, {2'150'000, 2'150'000, 0x0C, 0, 1},
        {2'500'000, 2'150'000, 0x0C, 0, 1},
    };
    Stb6100Nim nim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestKhz);
        std::uint32_t actual = 0;
        ASSERT_TRUE(boardlink::SetStb6100Frequency(nim.driver, kTuner, c.requestKhz, actual));
        EXPECT_EQ(nim.tuner().reg(1) & 0x0F, c.band);
        EXPECT_EQ((nim.tuner().reg(1) >> 4) & 1, c.odiv);
        EXPECT_EQ((nim.tuner().reg(4) >> 2) & 1, c.psd2);
        // Within half a fraction step (at most 26.4 kHz).
        EXPECT_LE(std::abs(static_cast<double>(actual) - c.tunedKhz), 26.4);
        EXPECT_NEAR(nim.tuner().localOscillatorKhz(), actual, 1.0);
        std::uint32_t readBack = 0;
        ASSERT_TRUE(boardlink::ReadStb6100Frequency(nim.driver, kTuner, readBack));
        EXPECT_EQ(readBack, actual);
    }
}

TEST(Stb6100Tuning, WritesTwoPassesAroundTheVcoRestart) {
    Stb6100Nim nim;
    // Loads Stb6100InitBytes into registers 1 onward so the expected values start from that known
    // state.
    for (std::size_t i = 0; i < boardlink::Stb6100InitBytes.size(); ++i) {
        nim.tuner().setReg(static_cast<std::uint16_t>(i + 1), boardlink::Stb6100InitBytes[i]);
    }
    nim.tuner().clearWrites();
    std::uint32_t actual = 0;
    ASSERT_TRUE(boardlink::SetStb6100Frequency(nim.driver, kTuner, 1'000'000, actual));
    // The divider bytes (registers 2-6, 8 and 11) are written twice. The first pass follows writes
    // to registers 10, 7, 1 and 9. The second follows register 10 changing to 0xFB and register 1
    // being written twice. Register 9 brackets the whole sequence with 0x4D and 0x0D, as in the
    // bandwidth write.
    const std::vector<std::pair<int, int>> dividers = {{2, 74},   {3, 38},   {4, 0x3C}, {5, 0x3E},
                                                       {6, 0xC0}, {8, 0x8F}, {11, 0xDE}};
    std::vector<std::pair<int, int>> expected = {{10, 0xEB}, {7, 0xDC}, {1, 0xFC}, {9, 0x4D}};
    expected.insert(expected.end(), dividers.begin(), dividers.end());
    expected.insert(expected.end(), {{10, 0xFB}, {1, 0x9C}, {1, 0x7C}});
    expected.insert(expected.end(), dividers.begin(), dividers.end());
    expected.emplace_back(9, 0x0D);
    EXPECT_EQ(nim.writes(), expected);
}

TEST(Stb6100Tuning, RetuningKeepsRegisterFourFromCarrying) {
    // From 0x00 and from 0x38, three tunes in a row must each leave register 4 with its top nibble
    // kept and bits 3 and 2 set (0x0C or 0x3C), so repeated tunes never build on the previous
    // value.
    for (const std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0x38}}) {
        SCOPED_TRACE(int{start});
        Stb6100Nim nim;
        nim.tuner().setReg(4, start);
        for (int tune = 0; tune < 3; ++tune) {
            std::uint32_t actual = 0;
            ASSERT_TRUE(boardlink::SetStb6100Frequency(nim.driver, kTuner, 1'000'000, actual));
            EXPECT_EQ(int{nim.tuner().reg(4)}, (start & 0xF0) | 0x08 | 0x04) << "tune " << tune;
        }
    }
}

TEST(Stb6100Bandwidth, CodeEdgesBetweenCalibrationWrites) {
    // Limited to 10-72 MHz. The code (MHz - 10) / 2 goes into register 6 as 0xC0 | code between
    // the two register 9 writes, so 36 gives 0xCD.
    const std::pair<int, int> cases[] = {{5, 10}, {11, 12}, {36, 36}, {72, 72}, {100, 72}};
    Stb6100Nim nim;
    for (const auto& [mhz, expected] : cases) {
        SCOPED_TRACE(mhz);
        nim.tuner().clearWrites();
        std::uint8_t actual = 0;
        ASSERT_TRUE(boardlink::WriteStb6100Bandwidth(nim.driver, kTuner,
                                                     static_cast<std::uint8_t>(mhz), actual));
        EXPECT_EQ(actual, expected);
        const std::vector<std::pair<int, int>> writes = {
            {9, 0x4D}, {6, 0xC0 | ((expected - 10) / 2)}, {9, 0x0D}};
        EXPECT_EQ(nim.writes(), writes);
        std::uint8_t readBack = 0;
        ASSERT_TRUE(boardlink::ReadStb6100Bandwidth(nim.driver, kTuner, readBack));
        EXPECT_EQ(readBack, expected);
    }
}

TEST(Stb6100BasebandGain, WriteLimitsAndRoundsTowardZero) {
    struct Case {
        std::int32_t db;
        int code;
        std::int32_t actualDb;
    };
    // Code maps to dB as 2 × code - 14. Writes are limited to -10..14 dB (codes 2-14), and odd
    // values move toward zero: -9 gives -8 (code 3), 13 gives 12 (code 13), and both -1 and 1 give
    // 0 (code 7).
    const Case cases[] = {{-20, 2, -10}, {-10, 2, -10}, {-9, 3, -8},  {-1, 7, 0},
                          {1, 7, 0},     {13, 13, 12},  {14, 14, 14}, {20, 14, 14}};
    Stb6100Nim nim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        // Presetting 0xFF shows the setter stores 0x30 | code, replacing the upper bits rather
        // than keeping them.
        nim.tuner().setReg(5, 0xFF);
        std::int32_t actual = 99;
        ASSERT_TRUE(boardlink::WriteStb6100BasebandGain(nim.driver, kTuner, c.db, actual));
        EXPECT_EQ(actual, c.actualDb);
        EXPECT_EQ(nim.tuner().reg(5), 0x30 | c.code);
        std::int32_t readBack = 99;
        // The reader requires a push-pull output, but this test does not check it.
        bool pushPull = false;
        ASSERT_TRUE(boardlink::ReadStb6100BasebandGain(nim.driver, kTuner, readBack, pushPull));
        EXPECT_EQ(readBack, c.actualDb);
    }
}

TEST(Stb6100BasebandGain, ReadsGainAndPushPullBits) {
    struct Case {
        std::uint8_t g;
        std::int32_t db;
        bool pushPull;
    };
    // Reads use register 5's low nibble across the full code range, so code 0 reads -14 dB and
    // code 15 reads 16 dB, wider than writes allow. 0x27 and 0x87 both read as push-pull; 0x00 and
    // 0x1F do not.
    const Case cases[] = {{0x00, -14, false}, {0x1F, 16, false}, {0x27, 0, true}, {0x87, 0, true}};
    Stb6100Nim nim;
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.g});
        nim.tuner().setReg(5, c.g);
        std::int32_t db = 99;
        // pushPull starts at the opposite of the expected value, so a reader that left it alone
        // would fail.
        bool pushPull = !c.pushPull;
        ASSERT_TRUE(boardlink::ReadStb6100BasebandGain(nim.driver, kTuner, db, pushPull));
        EXPECT_EQ(db, c.db);
        EXPECT_EQ(pushPull, c.pushPull);
    }
}

// --- failures ---

TEST(SynthesizerFailures, MissingTunerFailsEveryOperation) {
    // Builds a board with only an STV0903 at the given address, so the demodulator answers but
    // nothing sits at kTuner.
    const auto demodulatorOnly = [](const char* address) {
        return std::string(R"({"model": "r1", "devices": [{"chip": "STV0903", "address": ")") +
               address + R"("}]})";
    };
    Nim stv(demodulatorOnly("0xD0"), 0xD0);
    Nim stb(demodulatorOnly("0xD4"), 0xD4);
    std::uint32_t khz = 1;
    std::uint8_t mhz = 0;
    std::int32_t db = 0;
    bool pushPull = false;

    // A failed setter zeroes its reported kHz, while a failed frequency read reports 99,999
    // instead. khz is reset to 1 before the STB6100 calls so each overwrite is visible.
    EXPECT_FALSE(boardlink::SetStv6110Frequency(stv.driver, kTuner, 1'000'000, khz));
    EXPECT_EQ(khz, 0u);
    EXPECT_FALSE(boardlink::ReadStv6110Frequency(stv.driver, kTuner, khz));
    EXPECT_EQ(khz, 99'999u);
    EXPECT_FALSE(boardlink::ReadStv6110Bandwidth(stv.driver, kTuner, mhz));
    EXPECT_FALSE(boardlink::WriteStv6110Bandwidth(stv.driver, kTuner, 36, mhz));
    EXPECT_FALSE(boardlink::ReadStv6110BasebandGain(stv.driver, kTuner, db));
    EXPECT_FALSE(boardlink::WriteStv6110BasebandGain(stv.driver, kTuner, 8, db));

    khz = 1;
    EXPECT_FALSE(boardlink::SetStb6100Frequency(stb.driver, kTuner, 1'000'000, khz));
    EXPECT_EQ(khz, 0u);
    EXPECT_FALSE(boardlink::ReadStb6100Frequency(stb.driver, kTuner, khz));
    EXPECT_EQ(khz, 99'999u);
    EXPECT_FALSE(boardlink::ReadStb6100Bandwidth(stb.driver, kTuner, mhz));
    EXPECT_FALSE(boardlink::WriteStb6100Bandwidth(stb.driver, kTuner, 36, mhz));
    EXPECT_FALSE(boardlink::ReadStb6100BasebandGain(stb.driver, kTuner, db, pushPull));
    EXPECT_FALSE(boardlink::WriteStb6100BasebandGain(stb.driver, kTuner, 0, db));
}

TEST(SynthesizerFailures, EveryAccessOfAWriteOperationIsChecked) {
    using Operation = std::function<bool(boardlink::Stv09xxDriver&)>;
    std::uint32_t khz = 0;
    std::uint8_t mhz = 0;
    std::int32_t db = 0;
    const struct {
        const char* name;
        bool stb6100;
        Operation run;
    } operations[] = {
        {"SetStv6110Frequency", false,
         [&](auto& d) { return boardlink::SetStv6110Frequency(d, kTuner, 1'023'000, khz); }},
        {"WriteStv6110Bandwidth", false,
         [&](auto& d) { return boardlink::WriteStv6110Bandwidth(d, kTuner, 36, mhz); }},
        {"WriteStv6110BasebandGain", false,
         [&](auto& d) { return boardlink::WriteStv6110BasebandGain(d, kTuner, 8, db); }},
        {"SetStb6100Frequency", true,
         [&](auto& d) { return boardlink::SetStb6100Frequency(d, kTuner, 1'000'000, khz); }},
        {"WriteStb6100Bandwidth", true,
         [&](auto& d) { return boardlink::WriteStb6100Bandwidth(d, kTuner, 36, mhz); }},
        {"WriteStb6100BasebandGain", true,
         [&](auto& d) { return boardlink::WriteStb6100BasebandGain(d, kTuner, 0, db); }},
    };
    const auto makeNim = [](bool stb6100) {
        return stb6100 ? std::make_unique<Nim>(kNim3, 0xD4) : std::make_unique<Nim>(kNim1, 0xD0);
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        auto clean = makeNim(operation.stb6100);
        // A clean run counts the tuner transactions one operation takes. For each k below that
        // count, a rig is then told to NACK the tuner from its k-th transaction after startup
        // onward, and the operation must fail. So a failed access at any point is reported, not
        // just at the first one.
        const auto before = clean->rig.board().bus().deviceTransactions(kTuner);
        ASSERT_TRUE(operation.run(clean->driver));
        const auto accesses = clean->rig.board().bus().deviceTransactions(kTuner) - before;
        // The tuner stops answering from its k-th access on.
        for (std::uint64_t k = 0; k < accesses; ++k) {
            // A fresh rig for each k keeps earlier NACKs and register changes out of the next run.
            auto nim = makeNim(operation.stb6100);
            auto& bus = nim->rig.board().bus();
            bus.nackFrom(kTuner, bus.deviceTransactions(kTuner) + k);
            EXPECT_FALSE(operation.run(nim->driver)) << "access " << k;
        }
    }
}

}  // namespace
