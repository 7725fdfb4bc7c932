/*
 * Checks the demodulator measurement helpers in two layers. The pure conversions turn register
 * bytes into symbol rates, timing and carrier offsets, gains, C/N values and TS clocks, and are
 * checked against hand-worked numbers and against the shape of the calibration tables. The sim
 * reads then drive an Stv09xxDriver over a SimRig. In those reads the Nim fixture writes bytes for
 * the path in use and poisons path 1, so each read must pick the right path, clock and register
 * block. The last tests count bus exchanges, time the START conditions of the C/N readings, and
 * check that a failed read returns false without touching its outputs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "boardlink/demod_measurements.h"
#include "tests/sim_fixture.h"

using namespace boardlink;
using kvtest::nimScenario;
using kvtest::SimRig;

namespace {

// Conversions of the bytes read.

TEST(SymbolRateConversion, MasterClockTimesWordOverTwoToThe32) {
    // Each row is frequency word, master clock and expected rate, the rate being clock × word /
    // 2^32 truncated: 0x12345678 / 2^32 × 60e6 is about 4,266,666.66, kept as 4,266,666.
    const struct {
        std::uint32_t sfr, clock, rate;
    } cases[] = {
        {0x75555555, 60'000'000, 27'499'998},  // 27.5 MS/s; the dropped low product costs 2 S/s
        {0x12345678, 60'000'000, 4'266'666},
        {0x02D82D83, 135'000'000, 1'499'999},
        {0xFFFFFFFF, 135'000'000, 134'999'998},  // no overflow at the top
        {0, 135'000'000, 0},
    };
    // The 0xFFFFFFFF row at 135 MHz needs the word × clock product held in 64 bits.
    for (const auto& c : cases) {
        EXPECT_EQ(SymbolRateFromWord(c.sfr, c.clock), c.rate) << std::hex << c.sfr;
    }
}

// The word is a signed 24-bit value, and the divisor is 2^24 over it. The rate is divided by that
// divisor and then by 32, with halves rounded to even. Word 0x100000 gives divisor 16, so rate 768
// gives 48, and 48 / 32 = 1.5 rounds to 2; rate 1280 gives 80, and 80 / 32 = 2.5 also rounds to 2.
TEST(SymbolRateConversion, TimingOffset) {
    const struct {
        std::int32_t rate;
        std::uint32_t tmg;
        std::int32_t offset;
    } cases[] = {
        {27'500'000, 0x001000, 210},       // 27.5e6 div 4096 = 6713, / 32 = 209.8
        {27'500'000, 0xFFF000, -210},      // negative 24-bit word, division toward zero
        {1280, 0x100000, 2},               // 80 / 32 = 2.5: half to even
        {768, 0x100000, 2},                // 48 / 32 = 1.5
        {27'500'000, 0x000000, 0},         // zero word read as 1
        {45'000'000, 0x800000, -703'125},  // most negative word: divisor -2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimingOffsetFromWord(c.rate, c.tmg), c.offset) << std::hex << c.tmg;
    }
}

// The 24-bit word is sign-extended, scaled by the clock, shifted right arithmetically and negated.
// At 135 MHz, 0x100000 gives 2^20 × 16,875 / 2^21 = 8,437.5, floored to 8,437 and negated to
// -8,437. 0xFFFFFF is -1, stays -1 after the shift and ends as 1.
TEST(CarrierOffsetConversion, SignAndArithmeticShift) {
    const struct {
        std::uint32_t cfr, clock;
        std::int32_t khz;
    } cases[] = {
        {0x800000, 60'000'000, 30'000},  // negative register: positive offset
        {0x7FFFFF, 60'000'000, -29'999},
        {0xFFFFFF, 60'000'000, 1},  // -1 shifts to -1, not to 0
        {0x000001, 60'000'000, 0},
        {0x100000, 135'000'000, -8'437},  // 2^20 x 16875 / 2^21
        {0, 135'000'000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CarrierOffsetKhzFromWord(c.cfr, c.clock), c.khz) << std::hex << c.cfr;
    }
}

// The rows sit on the first and last code of each modulation group; codes 29 to 31 have no name
// and read as placeholders.
TEST(ModcodNames, EveryGroupBoundaryAndTheUndefinedCodes) {
    const struct {
        std::uint8_t modcod;
        std::string_view modulation, codeRate;
    } cases[] = {
        {0, "DummyPL", "DummyPL"}, {1, "QPSK", "1/4"},     {11, "QPSK", "9/10"},
        {12, "8PSK", "3/5"},       {17, "8PSK", "9/10"},   {18, "16APSK", "2/3"},
        {23, "16APSK", "9/10"},    {24, "32APSK", "3/4"},  {28, "32APSK", "9/10"},
        {29, "Modul?", "Fec?"},    {31, "Modul?", "Fec?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModcodNames[c.modcod].modulation, c.modulation) << int{c.modcod};
        EXPECT_EQ(ModcodNames[c.modcod].codeRate, c.codeRate) << int{c.modcod};
    }
}

// Only bits 0 to 4 of the code select the rate, so 13 | 0xE0 reads as 13; any code outside the six
// listed, such as 0, 19 or 31, gives 0.
TEST(PunctureRate, CodesOfBitsZeroToFour) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {13, 0x12}, {18, 0x23}, {21, 0x34},        {24, 0x56},
        {25, 0x67}, {26, 0x78}, {13 | 0xE0, 0x12},  // upper bits ignored
        {0, 0},     {19, 0},    {31, 0},
    };
    for (const auto& [code, rate] : cases) {
        EXPECT_EQ(PunctureRateFromCode(code), rate) << int{code};
    }
}

TEST(SmallConversions, DcOffsetsErrorCountsAndViterbiPercent) {
    const std::pair<std::uint8_t, std::int32_t> iCases[] = {
        {0x00, 0}, {0x01, 0}, {0x02, -1}, {0x7E, -63}, {0x80, 64}, {0xFE, 1}, {0xFF, 1}};
    for (const auto& [reg, value] : iCases) {
        EXPECT_EQ(DcOffsetI(reg), value) << int{reg};
    }
    // Q is not shifted: it wraps at 64 on the whole byte.
    const std::pair<std::uint8_t, std::int32_t> qCases[] = {{0, 0},   {1, -1},  {63, -63},
                                                            {64, 64}, {127, 1}, {255, -127}};
    // A value of 64 or more has 128 taken off before the sign is flipped: 127 becomes -1 and gives
    // 1, and 255 becomes 127 and gives -127.
    for (const auto& [reg, value] : qCases) {
        EXPECT_EQ(DcOffsetQ(reg), value) << int{reg};
    }

    // The count is high, middle and low byte with bit 7 of the high byte masked, so it never
    // exceeds 0x7FFFFF.
    EXPECT_EQ(ErrorCount(0x7F, 0xFF, 0xFF), 0x7FFFFF);
    EXPECT_EQ(ErrorCount(0xFF, 0x12, 0x34), 0x7F1234);  // bit 7 of the high byte is not counted
    EXPECT_EQ(ErrorCount(0x01, 0x00, 0x02), 0x010002);

    EXPECT_EQ(ViterbiErrorPercent(0), 0);
    EXPECT_EQ(ViterbiErrorPercent(128), 50);
    EXPECT_EQ(ViterbiErrorPercent(255), 100);  // 25500 fits: no byte overflow on the way
}

// The result is the gain of the first entry, counting from 0, whose threshold is at or below the
// raw value. So 50500 meets entry 0 and gives 40, while 50499 falls to entry 1 and gives 50. NIM
// types 0 to 2 share these ends; types 3 and 5 reach other ends.
TEST(Agc1Gain, TableEndsAndThresholds) {
    const struct {
        std::uint8_t nim;
        std::uint16_t raw;
        std::int32_t gain;
    } cases[] = {
        {1, 0, 710},    {2, 0, 710},    {1, 65535, 40},  {0, 50500, 40},
        {1, 50499, 50},  // just under entry 0: the next entry
        {1, 3220, 700}, {1, 3219, 710}, {3, 0, 770},     {3, 65535, 30},
        {3, 8186, 760}, {5, 0, 700},    {6, 19100, 690}, {7, 47000, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Agc1GainFromRaw(c.nim, c.raw), c.gain) << int{c.nim} << " " << c.raw;
    }
    // NIM types 4 and 8 have no table and give no value.
    EXPECT_FALSE(Agc1GainFromRaw(4, 1000).has_value());
    EXPECT_FALSE(Agc1GainFromRaw(8, 1000).has_value());
}

// The calibration data: each curve monotonic, 1 dB per AGC1 entry, and through its fixed points.
template <typename Entry, std::size_t N>
void expectCurve(const std::array<Entry, N>& table, int gainStep) {
    // The branch is picked at compile time by whether the entries have a threshold. AGC1 tables
    // must step gain by gainStep as thresholds fall. C/N tables must have cn rising as raw falls,
    // and they ignore gainStep, which is why 0 is passed for them.
    for (std::size_t i = 1; i < N; ++i) {
        if constexpr (requires { table[i].threshold; }) {
            EXPECT_EQ(table[i].gain - table[i - 1].gain, gainStep) << i;
            EXPECT_LT(table[i].threshold, table[i - 1].threshold) << i;
        } else {
            EXPECT_GT(table[i].cn, table[i - 1].cn) << i;
            EXPECT_LT(table[i].raw, table[i - 1].raw) << i;
        }
    }
}

TEST(CalibrationTables, MonotonicCurvesThroughTheirFixedPoints) {
    expectCurve(Agc1GainTable, 10);
    expectCurve(Agc1GainTableStb6100, 10);
    expectCurve(Agc1GainTableStv0910, 10);
    expectCurve(CnTableDvbs, 0);
    expectCurve(CnTableDvbsStv0910, 0);
    expectCurve(CnTableDvbs2, 0);
    expectCurve(CnTableDvbs2Ref87, 0);
    expectCurve(CnTableDvbs2Stv0910, 0);

    // Entry 66, threshold 3220, is the last above zero. That is why raw 3220 gives 700 and 3219
    // falls to entry 67 and 710. Entry 20 of the DVB-S table, {100, 4417}, is the one the
    // reference test scales.
    EXPECT_EQ(Agc1GainTable[66].threshold, 3220);
    EXPECT_EQ(Agc1GainTable[67].threshold, 0);
    EXPECT_EQ(CnTableDvbs[20].cn, 100);
    EXPECT_EQ(CnTableDvbs[20].raw, 4417);
    EXPECT_EQ(CnTableDvbs2[3].raw, 11101);
    EXPECT_EQ(CnTableDvbs2Stv0910[10].raw, 11520);
    EXPECT_EQ(CnTableDvbsStv0910[150].raw, 2587);
    EXPECT_EQ(CnTableDvbsStv0910[173].cn, 510);
}

// Each row gives NIM, symbol rate in kS/s, AGC2 reference, factor and raw value, then the window
// the call writes and the gain. A raw at the window's min gives 0, and the gain stays within -460
// to 0; the NIM 2 rows show both ends.
TEST(Agc2Gain, ModelWindowAndLimits) {
    const struct {
        std::uint8_t nim;
        std::uint32_t srKs;
        std::int32_t ref;
        double k;
        std::uint16_t raw;
        std::uint32_t min, max;
        std::int32_t gain;
    } cases[] = {
        {1, 27500, 87, 0.5, 20000, 8250, 40000, -168},
        {1, 27500, 100, 0.5, 20000, 8250, 40000, -168},  // unlisted reference: as 87
        {1, 125, 87, 0.5, 1000, 175, 40000, 0},
        {2, 1000, 56, 1.0, 5000, 96, 9093, -328},
        {2, 1000, 56, 1.0, 96, 96, 9093, 0},       // raw at min
        {2, 1000, 56, 1.0, 9093, 96, 9093, -460},  // raw at max
        {3, 27500, 211, 1.0, 30000, 4100, 65535, -185},
        {3, 100, 87, 1.0, 1000, 174, 3354, -154},
        {3, 27500, 87, 20.0, 300, 165, 2781, 0},  // above min, under 102 x S
        {5, 1000, 0, 1.0, 13849, 179, 13849, -403},
        {5, 100, 0, 1.0, 5000, 27, 7564, -425},
        {6, 45000, 0, 1.0, 28496, 7615, 28496, -200},  // column value capped at -200
        {6, 45000, 0, 1.0, 20000, 7615, 28496, -88},
        {6, 100, 0, 1.0, 60000, 27, 2018, -360},
        {7, 75, 0, 1.0, 65535, 13, 65535, -340},  // negative fit: max 65535
        {7, 10, 0, 1.0, 65534, 13, 65535, -460},  // raised to 75 kS/s; then limited
        {7, 75, 0, 1.0, 13, 13, 65535, 0},
    };
    for (const auto& c : cases) {
        // Outputs start at values no row expects, so a call that skipped writing one of them would
        // fail.
        std::int32_t gain = 99;
        std::uint32_t min = 1, max = 1;
        Agc2GainFromRaw(c.nim, c.srKs, c.ref, c.k, c.raw, gain, min, max);
        EXPECT_EQ(min, c.min) << int{c.nim} << " " << c.srKs << " " << c.raw;
        EXPECT_EQ(max, c.max) << int{c.nim} << " " << c.srKs << " " << c.raw;
        EXPECT_EQ(gain, c.gain) << int{c.nim} << " " << c.srKs << " " << c.raw;
    }
}

// For NIM types 0 and 4 the call leaves min and max as given and only clamps the incoming gain to
// -460..0. The gain is therefore both input and output: -500 becomes -460, and 7 becomes 0.
TEST(Agc2Gain, NimsWithoutModelOnlyLimitTheGain) {
    for (std::uint8_t nim : {0, 4}) {
        std::int32_t gain = -500;
        std::uint32_t min = 11, max = 22;
        Agc2GainFromRaw(nim, 27500, 87, 1.0, 3000, gain, min, max);
        EXPECT_EQ(gain, -460);
        EXPECT_EQ(min, 11u);
        EXPECT_EQ(max, 22u);
        gain = 7;
        Agc2GainFromRaw(nim, 27500, 87, 1.0, 3000, gain, min, max);
        EXPECT_EQ(gain, 0);
    }
}

TEST(CnLookup, TableEndsAndStrictExceeding) {
    // Noise above every entry: entry 0; below every entry: the last.
    EXPECT_EQ(CnFromNoiseDvbs(65535, 56), 0);
    EXPECT_EQ(CnFromNoiseDvbs(0, 56), 400);
    EXPECT_EQ(CnFromNoiseDvbsStv0910(65535, 0), 0);
    EXPECT_EQ(CnFromNoiseDvbsStv0910(0, 0), 510);
    EXPECT_EQ(CnFromNoiseDvbs2(65535, 0), -30);
    EXPECT_EQ(CnFromNoiseDvbs2(0, 0), 360);
    // The top end depends on the reference: the DVB-S2 table reaches 370 at reference 87 but stops
    // at 360 at reference 0.
    EXPECT_EQ(CnFromNoiseDvbs2(0, 87), 370);
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(65535, 0), -30);
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(0, 0), 510);

    // An entry whose raw equals the noise does not stop the search.
    EXPECT_EQ(CnFromNoiseDvbs2(11100, 0), 0);
    // CnTableDvbs2[3].raw is 11101. Noise 11100, just under it, gives 0. Noise 11101, equal to it,
    // gives -10, one step lower.
    EXPECT_EQ(CnFromNoiseDvbs2(11101, 0), -10);
    EXPECT_EQ(CnFromNoiseDvbsStv0910(2586, 0), 150);
    EXPECT_EQ(CnFromNoiseDvbsStv0910(2587, 0), 149);
}

// The DVB-S table's raw values are moved per AGC2 reference before the search, and the scaled
// value is compared unrounded. At reference 87, entry 20's 5962.95 exceeds 5962, giving 100, but
// not 5963, giving 95.
TEST(CnLookup, ReferenceBranches) {
    const struct {
        std::uint16_t raw;
        std::uint8_t ref;
        std::optional<std::int32_t> cn;
    } dvbs[] = {
        // Entry 20, {100, 4417}, scaled per reference.
        {4496, 56, 100},          {4497, 56, 95},   // 4417 + 80
        {5962, 87, 100},          {5963, 87, 95},   // 4417 x 1.35 = 5962.95
        {9702, 211, 100},         {9703, 211, 95},  // (4417 - 375) x 1.25 + 4650 = 9702.5
        {4416, 57, std::nullopt},                   // uncalibrated reference: unchanged
    };
    for (const auto& c : dvbs) {
        EXPECT_EQ(CnFromNoiseDvbs(c.raw, c.ref), c.cn) << c.raw << " ref " << int{c.ref};
    }

    // The STV0910 DVB-S result at reference 211 is the reference-0 value over 1.7, truncated: 2586
    // gives 150 at reference 0, and 150 / 1.7 = 88.2 gives 88.
    EXPECT_EQ(CnFromNoiseDvbsStv0910(2586, 211), 88);  // 150 / 1.7
    EXPECT_EQ(CnFromNoiseDvbs2(9769, 87), 0);          // reference-87 curve
    EXPECT_NE(CnFromNoiseDvbs2(9769, 57), 0);          // own curve on the STV0903
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(9769, 57), 0);   // the STV0910 uses it at 57
    // On the STV0910, reference 87 reads the same curve as reference 0.
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(9769, 87), CnFromNoiseDvbs2Stv0910(9769, 0));
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(2534, 0), 150);
    EXPECT_EQ(CnFromNoiseDvbs2Stv0910(2534, 211), 88);
}

TEST(TsConversions, BitrateAndClockModes) {
    // The bitrate is clock / 16384 × word: 256 × 135e6 / 16384 = 2,109,375.
    EXPECT_DOUBLE_EQ(TsBitrateFromWord(0x0100, 135'000'000), 2'109'375.0);
    EXPECT_DOUBLE_EQ(TsBitrateFromWord(0xFFFF, 60'000'000), 60'000'000 / 16384.0 * 65535);

    // The TS clock mode is bits 6 and 7 of TSDIVN. Mode 0 divides 4 × clock by TSSPEED. Mode 1
    // divides 4 × clock by a divisor field and by a power of 4, both taken from TSSPEED, so 0xE1
    // gives 540e6 / 1 / 16384 = 32,958.98, truncated to 32,958.
    const struct {
        std::uint8_t speed, divN;
        std::uint32_t clock;
        std::optional<std::uint32_t> ts;
    } cases[] = {
        {0x10, 0x00, 135'000'000, 33'750'000},    // mode 0: 4 x clock / speed
        {0x03, 0x3F, 135'000'000, 180'000'000},   // low bits of TSDIVN ignored
        {0x24, 0x40, 135'000'000, 33'750'000},    // mode 1: / 4, then / 4^1
        {0xE1, 0x40, 135'000'000, 32'958},        // / 1, then / 4^7
        {0x20, 0x40, 135'000'000, std::nullopt},  // zero divisor field
        {0x00, 0x00, 135'000'000, std::nullopt},
        {0x10, 0x80, 135'000'000, std::nullopt},  // modes 2 and 3 have no formula
        {0x10, 0xC0, 135'000'000, std::nullopt},
        {0x01, 0x00, 135'000'000, 540'000'000},  // 4 x clock does not wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TsClockFromRegisters(c.speed, c.divN, c.clock), c.ts)
            << std::hex << int{c.speed} << " " << int{c.divN};
    }
}

TEST(LockTime, FullCountDoesNotWrap) {
    // Lock time in ms is count × 128000 / clock. At 60 MHz, 100,000 counts give 1.28e10 / 60e6 =
    // 213.33 ms, a product past 2^32 that must not wrap.
    EXPECT_DOUBLE_EQ(LockTimeMs(0xFFFFFFFF, 135'000'000), 4294967295.0 * 128000 / 135e6);
    EXPECT_NEAR(LockTimeMs(100'000, 60'000'000), 213.333, 1e-3);  // count x 128000 > 2^32
    EXPECT_DOUBLE_EQ(LockTimeMs(0, 60'000'000), 0.0);
}

// Reads against the simulated demodulators.

struct Nim {
    // Builds and starts a simulated rig for the NIM scenario and aims the driver at the given
    // demodulator address and path offset. counterPresent goes to the rig; the C/N failure test
    // shows a measurement failing without it.
    Nim(const std::string& type, std::uint8_t demod, std::uint16_t pathOffset,
        bool counterPresent = true)
        : rig(nimScenario(type), counterPresent), driver(rig.i2c), offset(pathOffset) {
        EXPECT_TRUE(rig.start());
        driver.DemodAddress = demod;
        driver.DemodPathOffset = pathOffset;
        chip = rig.board().chip(demod);
    }
    // Bytes from a path-1 address on, on the path in use; path 1 gets other bytes so that a
    // read of the wrong path shows.
    void set(std::uint16_t path1Address, std::initializer_list<std::uint8_t> bytes) {
        // Path-2 registers sit offset below their path-1 address. With offset 512, 0xF402 puts
        // 0x5A at 0xF402 first and the byte at 0xF202; with offset 0 only the byte is written, at
        // the path-1 address.
        auto address = static_cast<std::uint16_t>(path1Address - offset);
        for (std::uint8_t b : bytes) {
            if (offset != 0) {
                chip->setReg(static_cast<std::uint16_t>(address + offset), 0x5A);
            }
            chip->setReg(address++, b);
        }
    }
    SimRig rig;
    Stv09xxDriver driver;
    std::uint16_t offset;
    sim::ChipModel* chip = nullptr;
};

TEST(SimReads, Stv0910Path2RawAndStateRegisters) {
    Nim n("5", 0xD2, 512);
    n.set(0xF402, {0x80, 0x7F});                             // ISYMB, QSYMB
    n.set(0xF408, {0x80, 0x20});                             // IDCCOMP, QDCCOMP
    n.set(0xF40A, {0x12, 0x34});                             // POWERI, POWERQ
    n.set(0xF40E, {0x0C, 0x94});                             // AGCIQIN1/0 = 3220
    n.set(0xF470, {0xFF, 0x02, 0x80, 0x80});                 // EQUAI1, EQUAQ1, EQUAI2, EQUAQ2
    n.set(0xF599, {0x81, 0x22, 0x33, 0, 0x05, 0x66, 0x77});  // ERRCNT12..10, -, ERRCNT22..20
    n.set(0xF56A, {(18 << 2) | 0x02});                       // PDELSTATUS2
    n.set(0xF53A, {24});                                     // VITCURPUN

    // ISYMB and QSYMB are read as signed bytes: 0x80 gives -128 and 0x7F gives 127.
    std::int32_t i = 0, q = 0;
    ASSERT_TRUE(ReadIqSymbol(n.driver, i, q, 512));
    EXPECT_EQ(i, -128);
    EXPECT_EQ(q, 127);
    // The DC offsets follow DcOffsetI and DcOffsetQ: 0x80 gives 64, and 0x20, which is 32 and
    // under 64, gives -32.
    ASSERT_TRUE(ReadDcOffsets(n.driver, i, q, 512));
    EXPECT_EQ(i, 64);
    EXPECT_EQ(q, -32);
    std::uint8_t pi = 0, pq = 0;
    ASSERT_TRUE(ReadPowerIq(n.driver, pi, pq, 512));
    EXPECT_EQ(pi, 0x12);
    EXPECT_EQ(pq, 0x34);
    std::uint16_t raw = 0;
    std::int32_t gain = 0;
    ASSERT_TRUE(ReadAgc1Gain(n.driver, 5, raw, gain, 512));
    EXPECT_EQ(raw, 3220);
    EXPECT_EQ(gain, 700);  // under every STV0910 threshold but the last

    std::array<std::int32_t, 8> taps{};
    ASSERT_TRUE(ReadEqualizerTaps(n.driver, taps, 512));
    EXPECT_EQ(taps[0], 1);
    EXPECT_EQ(taps[1], -256);

    // ERRCNT22..20 start four bytes after ERRCNT12; the byte between them, set to 0, belongs to
    // neither count.
    std::int32_t c1 = 0, c2 = 0;
    ASSERT_TRUE(ReadErrorCounters(n.driver, c1, c2, 512));
    EXPECT_EQ(c1, 0x012233);  // ERRCNT12 bit 7 dropped
    EXPECT_EQ(c2, 0x056677);

    // PDELSTATUS2 holds the MODCOD from bit 2 up and the frame in the bits below. So (18 << 2) |
    // 0x02 gives MODCOD 18, 16APSK 2/3, and frame 2.
    std::string modulation, codeRate;
    std::uint8_t modcod = 0, frame = 0;
    ASSERT_TRUE(DecodeModcod(n.driver, modulation, codeRate, modcod, frame, 512));
    EXPECT_EQ(modcod, 18);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(modulation, "16APSK");
    EXPECT_EQ(codeRate, "2/3");
    // VITCURPUN 24 maps to 0x56, as in the puncture table.
    std::uint8_t rate = 0;
    ASSERT_TRUE(ReadPunctureRate(n.driver, rate, 512));
    EXPECT_EQ(rate, 0x56);
}

TEST(SimReads, Stv0910TimingCarrierAndTsRegisters) {
    Nim n("5", 0xD2, 512);
    // Only the STV0910 clock should reach the results: at 60 MHz the carrier word 0x800000 would
    // give 30,000 kHz instead of 67,500.
    n.driver.MasterClockStv0910 = 135'000'000;
    n.driver.MasterClock = 60'000'000;        // must not be used on NimType 5
    n.set(0xF44C, {0x80, 0x00, 0x00});        // CFR2..0
    n.set(0xF46B, {0xFF, 0xFE});              // TMGLOCK1/0
    n.set(0xF522, {0x00, 0x00, 0x10, 0x00});  // LOCKTIME3..0
    n.set(0xF580, {0x24});                    // TSSPEED
    n.set(0xF579, {0x40});                    // TSDIVN: mode 1
    n.set(0xF583, {0x01, 0x00});              // TSBITRATE1/0
    // Symbol rate: always path 2, read as one block.
    n.chip->setReg(0xF264, 0x02);
    n.chip->setReg(0xF265, 0xD8);
    n.chip->setReg(0xF266, 0x2D);
    n.chip->setReg(0xF267, 0x83);
    n.chip->setReg(0xF268, 0x00);
    n.chip->setReg(0xF269, 0x10);
    n.chip->setReg(0xF26A, 0x00);

    std::int32_t khz = 0;
    ASSERT_TRUE(ReadCarrierOffset(n.driver, 5, khz, 512));
    EXPECT_EQ(khz, 67'500);  // 2^23 x 16875 / 2^21, sign flipped
    // TMGLOCK1/0 0xFFFE is read as a signed 16-bit -2.
    std::int32_t tmgLock = 0;
    ASSERT_TRUE(ReadTimingLock(n.driver, tmgLock, 512));
    EXPECT_EQ(tmgLock, -2);
    double ms = 0;
    // ReadLockTime takes no path offset. LOCKTIME 0x00001000 is 4096 counts, so at 135 MHz it
    // gives 4096 × 128000 / 135e6 ≈ 3.88 ms.
    ASSERT_TRUE(ReadLockTime(n.driver, 5, ms));
    EXPECT_DOUBLE_EQ(ms, 4096.0 * 128000 / 135e6);
    std::uint32_t tsClock = 7;
    std::uint8_t tsSpeed = 0;
    // TSSPEED 0x24 with TSDIVN in mode 1 gives 33.75 MHz, and TSBITRATE 0x0100 gives 2,109,375, as
    // in the conversion tests.
    ASSERT_TRUE(ReadTsSpeed(n.driver, 5, tsClock, tsSpeed, 512));
    EXPECT_EQ(tsSpeed, 0x24);
    EXPECT_EQ(tsClock, 33'750'000u);
    double bitrate = 0;
    ASSERT_TRUE(ReadTsBitrate(n.driver, 5, bitrate, 512));
    EXPECT_DOUBLE_EQ(bitrate, 2'109'375.0);

    std::int32_t symbolRate = 0, timing = 0;
    std::uint8_t s3 = 9, s2 = 9, s1 = 9, s0 = 9;
    // The block 0xF264 to 0xF26A holds SFR 0x02D82D83 and timing word 0x001000. At 135 MHz these
    // give the 1,499,999 of the conversion test, and a timing of 11.
    ASSERT_TRUE(ReadSymbolRateStv0910(n.driver, symbolRate, timing, s3, s2, s1, s0));
    EXPECT_EQ(symbolRate, 1'499'999);
    EXPECT_EQ(timing, 11);             // 1499999 div 4096 = 366, / 32 = 11.4
    EXPECT_EQ(s3 + s2 + s1 + s0, 36);  // left alone
}

TEST(SimReads, Stv0903StatusAndSymbolRateOnPath1) {
    Nim n("1", 0xD0, 0);
    n.driver.MasterClock = 60'000'000;
    n.set(0xF41B, {0x40});                                      // DMDSTATE
    n.set(0xF412, {0x88});                                      // DSTATUS
    n.set(0xF53E, {0x18});                                      // VSTATUSVIT
    n.set(0xF569, {0x03});                                      // PDELSTATUS1
    n.set(0xF581, {0x81});                                      // TSSTATUS
    n.set(0xF416, {0xF5});                                      // DMDISTATE
    n.set(0xF44F, {0x7C});                                      // LDI
    n.set(0xF53B, {0x80});                                      // VERROR
    n.set(0xF464, {0x75, 0x55, 0x55, 0x55, 0x00, 0x10, 0x00});  // SFR3..0, TMGREG2..0

    std::uint8_t dmd = 0, dst = 0, vit = 0, pdel = 0, ts = 0;
    ASSERT_TRUE(ReadDemodStatus(n.driver, dmd, dst, vit, pdel, ts, 0));
    EXPECT_EQ(dmd, 0x40);
    EXPECT_EQ(dst, 0x88);
    EXPECT_EQ(vit, 0x18);
    EXPECT_EQ(pdel, 0x03);
    EXPECT_EQ(ts, 0x81);
    std::uint8_t mode = 0, ldi = 0, percent = 0;
    // DMDISTATE keeps only its low five bits: 0xF5 gives 0x15.
    ASSERT_TRUE(ReadDemodMode(n.driver, mode, 0));
    EXPECT_EQ(mode, 0x15);
    ASSERT_TRUE(ReadCarrierLockIndicator(n.driver, ldi, 0));
    EXPECT_EQ(ldi, 0x7C);
    // VERROR 0x80, which is 128, gives 50 percent.
    ASSERT_TRUE(ReadViterbiErrorPercent(n.driver, percent, 0));
    EXPECT_EQ(percent, 50);

    // The path offset given is ignored: these registers are path 1's.
    std::int32_t symbolRate = 0, timing = 0;
    std::uint8_t s3 = 0, s2 = 0, s1 = 0, s0 = 0;
    ASSERT_TRUE(ReadSymbolRate(n.driver, symbolRate, timing, s3, s2, s1, s0, 512));
    // SFR 0x75555555 at 60 MHz and timing word 0x001000 match the first rows of the conversion
    // tests: 27,499,998 and 210.
    EXPECT_EQ(symbolRate, 27'499'998);
    EXPECT_EQ(timing, 210);
    EXPECT_EQ(s3, 0x75);
    EXPECT_EQ(s0, 0x55);
}

// The simulated noise register holds one value, so the average of its readings equals that value.
// At reference 56, 4416 gives 100 and 11100 gives 0.
TEST(SimReads, CnMeasurementAveragesTheNoiseRegister) {
    Nim n("1", 0xD0, 0);
    n.set(0xF488, {0x11, 0x40});  // NOSDATAT1/0 = 4416
    n.set(0xF42D, {56});          // AGC2REF
    n.set(0xF484, {0x2B, 0x5C});  // NNOSPLHT1/0 = 11100
    std::uint16_t raw = 0;
    std::int32_t cn = -1;
    ASSERT_TRUE(MeasureCnDvbs(n.driver, raw, cn, 0));
    EXPECT_EQ(raw, 4416);
    EXPECT_EQ(cn, 100);
    ASSERT_TRUE(MeasureCnDvbs2(n.driver, raw, cn, 0));
    EXPECT_EQ(raw, 11100);
    EXPECT_EQ(cn, 0);

    Nim p("5", 0xD2, 512);
    p.set(0xF484, {0x26, 0x29});  // NNOSPLHT1/0 = 9769
    p.set(0xF42D, {57});
    // 9769 at reference 57 on the STV0910 goes through the reference-87 curve and gives 0; 2586 at
    // reference 211 below gives 88.
    ASSERT_TRUE(MeasureCnDvbs2Stv0910(p.driver, raw, cn, 512));
    EXPECT_EQ(raw, 9769);
    EXPECT_EQ(cn, 0);             // the reference-87 curve
    p.set(0xF480, {0x0A, 0x1A});  // NNOSDATAT1/0 = 2586
    p.set(0xF42D, {211});
    ASSERT_TRUE(MeasureCnDvbsStv0910(p.driver, raw, cn, 512));
    EXPECT_EQ(raw, 2586);
    EXPECT_EQ(cn, 88);
}

// The C/N measurements of both standards on a single and a dual demodulator.
struct CnMeasurement {
    const char* nim;
    std::uint8_t demod;
    std::uint16_t offset;
    bool (*measure)(Stv09xxDriver&, std::uint16_t&, std::int32_t&, std::uint16_t);
};
// Each measurement is listed with the NIM scenario, demodulator address and path offset it runs
// on. Offset 512 sends the STV0910 reads below the path-1 addresses that Nim::set poisons.
const CnMeasurement kCnMeasurements[] = {{"1", 0xD0, 0, &MeasureCnDvbs},
                                         {"1", 0xD0, 0, &MeasureCnDvbs2},
                                         {"5", 0xD2, 512, &MeasureCnDvbsStv0910},
                                         {"5", 0xD2, 512, &MeasureCnDvbs2Stv0910}};

// The sixteen noise readings go out in one exchange; with the reference read, two in all.
TEST(SimReads, CnMeasurementTakesTwoExchanges) {
    const auto& cases = kCnMeasurements;
    for (const CnMeasurement& c : cases) {
        Nim n(c.nim, c.demod, c.offset);
        n.set(0xF488, {0x11, 0x40});
        n.set(0xF480, {0x0A, 0x1A});
        n.set(0xF484, {0x2B, 0x5C});
        n.set(0xF42D, {56});
        std::uint16_t raw = 0;
        std::int32_t cn = 0;
        const auto before = n.rig.board().countersA().exchanges;
        ASSERT_TRUE(c.measure(n.driver, raw, cn, c.offset));
        EXPECT_EQ(n.rig.board().countersA().exchanges - before, 2u) << &c - cases;
    }
}

// On the wire the readings are a millisecond apart: the exchange rests the bus between them.
TEST(SimReads, CnReadingsAreAMillisecondApartOnTheWire) {
    const auto& cases = kCnMeasurements;
    for (const CnMeasurement& c : cases) {
        SCOPED_TRACE(&c - cases);
        Nim n(c.nim, c.demod, c.offset);
        n.set(0xF42D, {56});
        sim::I2cBus& bus = n.rig.board().bus();
        const sim::MpsseEngine& engine = n.rig.board().engine();
        // The engine's clock at every START condition.
        std::vector<std::chrono::nanoseconds> starts;
        // A START is SDA falling while SCL stays high, so the previous line levels are kept to
        // spot that edge.
        bool wasScl = bus.scl(), wasSda = bus.sda();
        bus.onLines = [&](bool scl, bool sda) {
            if (wasScl && scl && wasSda && !sda) {
                starts.push_back(engine.streamTime());
            }
            wasScl = scl;
            wasSda = sda;
        };
        std::uint16_t raw = 0;
        std::int32_t cn = 0;
        const auto before = n.rig.board().countersA().exchanges;
        ASSERT_TRUE(c.measure(n.driver, raw, cn, c.offset));
        // The callback captures locals by reference, so it is cleared before they go out of scope
        // at the end of the iteration.
        bus.onLines = nullptr;
        EXPECT_EQ(n.rig.board().countersA().exchanges - before, 2u);
        int apart = 0;
        // Counts the gaps between consecutive STARTs that last at least 1 ms.
        for (std::size_t k = 1; k < starts.size(); ++k) {
            apart += starts[k] - starts[k - 1] >= std::chrono::milliseconds(1);
        }
        // Sixteen readings: fifteen rests between them at least.
        EXPECT_GE(apart, 15);
        ASSERT_FALSE(starts.empty());
        EXPECT_GE(starts.back() - starts.front(), std::chrono::milliseconds(15));
    }
}

TEST(SimReads, CnFailsOnAFailedReferenceReadOrDelay) {
    Nim n("1", 0xD0, 0);
    n.set(0xF488, {0x11, 0x40});
    n.set(0xF42D, {56});
    std::uint16_t raw = 0;
    std::int32_t cn = 0;
    sim::I2cBus& bus = n.rig.board().bus();
    // Transactions to the chip are counted around one good measurement to learn how many it takes,
    // N. The repeat then starts at after, and its last two transactions are the reference read.
    const std::uint64_t before = bus.deviceTransactions(0xD0);
    ASSERT_TRUE(MeasureCnDvbs(n.driver, raw, cn, 0));
    const std::uint64_t after = bus.deviceTransactions(0xD0);
    // The same traffic again, with the chip falling silent at its last read, AGC2REF (two
    // address phases: pointer, then data).
    bus.nackFrom(0xD0, after + (after - before) - 2);
    raw = 0;
    cn = -77;
    EXPECT_FALSE(MeasureCnDvbs(n.driver, raw, cn, 0));
    EXPECT_EQ(raw, 4416);  // the noise was measured
    EXPECT_EQ(cn, -77);    // no table picked from an unread reference

    // A rig built with counterPresent false makes MeasureCnDvbs2 fail, and cn again keeps its
    // preset -77.
    Nim slow("1", 0xD0, 0, /*counterPresent=*/false);
    EXPECT_FALSE(MeasureCnDvbs2(slow.driver, raw, cn, 0));
    EXPECT_EQ(cn, -77);
}

TEST(SimReads, AbsentDemodulatorLeavesOutputsAlone) {
    Nim n("1", 0xD0, 0);
    // The driver is aimed at 0xE0, where each read below fails. The outputs are preset to distinct
    // values and must all survive, including the string passed as both modulation and code rate.
    n.driver.DemodAddress = 0xE0;
    std::int32_t a = 11, b = 22;
    std::uint8_t x = 33, y = 44;
    std::uint16_t raw = 55;
    std::uint32_t clock = 66;
    std::string text = "kept";
    EXPECT_FALSE(ReadIqSymbol(n.driver, a, b, 0));
    EXPECT_FALSE(ReadErrorCounters(n.driver, a, b, 0));
    EXPECT_FALSE(ReadAgc1Gain(n.driver, 1, raw, a, 0));
    EXPECT_FALSE(ReadTsSpeed(n.driver, 1, clock, x, 0));
    EXPECT_FALSE(DecodeModcod(n.driver, text, text, x, y, 0));
    EXPECT_FALSE(MeasureCnDvbs2(n.driver, raw, a, 0));
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 22);
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 44);
    EXPECT_EQ(raw, 55);
    EXPECT_EQ(clock, 66u);
    EXPECT_EQ(text, "kept");
}

}  // namespace
