/*
 * Checks the STV6120 and STV6111 tuner routines against the simulated tuner chips on nox2 boards.
 * Bench starts a scenario and aims the driver at a demodulator. Each setter's reported frequency
 * is compared with the register bytes it leaves, with the oscillator the chip model computes from
 * them, and with the matching reader. Further tests pin which bits of shared registers survive,
 * which route and address each setter actually reaches, and the results when calibration never
 * ends, the tuner is missing, or a read fails before any write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"
#include "tests/sim_fixture.h"

namespace {

using namespace boardlink;

// Parses a board description. On a parse error the test fails and the default scenario is used
// instead.
sim::Scenario scenario(const std::string& board) {
    std::string error;
    auto parsed = sim::parseScenario(R"({"board": )" + board + "}", "test", error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(sim::Scenario{});
}

// A nox2 board fitted with the named NIM type.
sim::Scenario nim(const std::string& type) {
    return scenario(R"({"model": "nox2", "nim": ")" + type + R"("})");
}

// A started board with the driver pointed at its demodulator.
struct Bench {
    // counterPresent is passed to SimRig unchanged; the demodulator address is set once the rig
    // has started.
    Bench(const sim::Scenario& s, std::uint8_t demodAddress, bool counterPresent = true)
        : rig(s, counterPresent), driver(rig.i2c) {
        EXPECT_TRUE(rig.start());
        driver.DemodAddress = demodAddress;
    }
    // Dereferences the chip at the address without a check; every tuner here sits at 0xC0 except
    // NIM 7's second one at 0xC6.
    sim::ChipModel& chip(std::uint8_t address = 0xC0) { return *rig.board().chip(address); }

    kvtest::SimRig rig;
    Stv09xxDriver driver;
};

// Four consecutive divider registers, compared byte by byte in expectBytes.
struct DividerBytes {
    std::uint8_t nLow, nHighKLow, kMid, kHighPump;
};

// STV6120 synthesizer 1 keeps N and K in registers 2-5, the P code in register 6 bits 5-6.
DividerBytes stv6120Bytes(const sim::ChipModel& tuner) {
    return {tuner.reg(2), tuner.reg(3), tuner.reg(4), tuner.reg(5)};
}

// The STV6111 keeps them in registers 4-7.
DividerBytes stv6111Bytes(const sim::ChipModel& tuner) {
    return {tuner.reg(4), tuner.reg(5), tuner.reg(6), tuner.reg(7)};
}

void expectBytes(const DividerBytes& actual, const DividerBytes& expected) {
    EXPECT_EQ(actual.nLow, expected.nLow);
    EXPECT_EQ(actual.nHighKLow, expected.nHighKLow);
    EXPECT_EQ(actual.kMid, expected.kMid);
    EXPECT_EQ(actual.kHighPump, expected.kHighPump);
}

TEST(Stv6120Frequency, DividersAtTheRangeAndDividerEdgesAgreeWithTheChip) {
    struct Case {
        std::uint32_t requestedKhz;
        std::uint32_t actualKhz;
        DividerBytes bytes;
        std::uint8_t dividerFilter;  // register 6: P code in bits 5-6
        std::uint8_t vcoBand;        // register 7
    };
    // One tuner for all, so each case also shows the previous fields being replaced.
    const Case cases[] = {
        {287'500, 287'500, {0x32, 0x57, 0x55, 0x75}, 0x60, 0x1E},      // P 16
        {287'501, 287'501, {0x99, 0xC2, 0xAB, 0x02}, 0x40, 0x1E},      // P 8
        {1'150'001, 1'150'001, {0x99, 0xF0, 0xAA, 0x02}, 0x00, 0x04},  // P 2
        {1'800'000, 1'800'000, {0xF0, 0x00, 0x00, 0x60}, 0x00, 0x01},  // pump 6 at 3,600 MHz
        {2'450'001, 2'450'000, {0x46, 0x57, 0x55, 0x75}, 0x00, 0x00},
        {100'000, 143'750, {0x99, 0xAA, 0xAA, 0x02}, 0x60, 0x1F},
    };
    // P is chosen so that request × P, the VCO, stays in range. 287,500 × 16 = 4,600,000 is the
    // top for P 16, and 287,501 moves to P 8 at 2,300,008. Requests are limited to
    // 143,750-2,450,000 kHz, so 100,000 becomes 143,750 × 16 = 2,300,000.
    Bench bench(nim("5"), 0xD2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestedKhz);
        std::uint32_t actual = 0;
        ASSERT_TRUE(SetStv6120Frequency(bench.driver, 0xC0, c.requestedKhz, actual));
        EXPECT_EQ(actual, c.actualKhz);
        expectBytes(stv6120Bytes(bench.chip()), c.bytes);
        EXPECT_EQ(bench.chip().reg(6), c.dividerFilter);
        EXPECT_EQ(bench.chip().reg(7), c.vcoBand);
        // localOscillatorKhz(1) is the model's synthesizer-1 result from the written registers.
        EXPECT_NEAR(bench.chip().localOscillatorKhz(1), actual, 1.0);

        std::uint32_t read = 0;
        bool locked = false;
        // Each tune must also read back as locked.
        ASSERT_TRUE(ReadStv6120Frequency(bench.driver, 0xC0, read, locked));
        EXPECT_EQ(read, actual);
        EXPECT_TRUE(locked);
    }
}

TEST(Stv6120Frequency, KeepsTheOtherBitsOfTheRegistersItShares) {
    Bench bench(nim("5"), 0xD2);
    // Registers 5-7 are preset to all ones, so any bit the setter leaves alone stays set and shows
    // in the expected values.
    for (std::uint8_t reg : {5, 6, 7}) {
        bench.chip().setReg(reg, 0xFF);
    }
    std::uint32_t actual = 0;
    ASSERT_TRUE(SetStv6120Frequency(bench.driver, 0xC0, 1'800'000, actual));
    EXPECT_EQ(bench.chip().reg(5), 0x88 | 0x60);  // pump 6, K bits 15-17 zero
    EXPECT_EQ(bench.chip().reg(6), 0x9F);         // filter code and RC clock bit stay, P 2
    EXPECT_EQ(bench.chip().reg(7), 0x40 | 0x01);  // only bit 6 survives the band write
}

TEST(Stv6120Frequency, SetterAlwaysReachesTheTunerAt0xC0Through0xD2) {
    Bench bench(nim("5"), 0xD4);  // nothing at DemodAddress
    std::uint32_t actual = 0;
    // Neither the 0xC6 argument nor the DemodAddress 0xD4 steers the write: the oscillator still
    // appears on the chip at 0xC0.
    ASSERT_TRUE(SetStv6120Frequency(bench.driver, 0xC6, 1'000'000, actual));
    EXPECT_NEAR(bench.chip(0xC0).localOscillatorKhz(1), 1'000'000, 1.0);
}

TEST(Stv6120Frequency, SecondSynthesizerIsReadFromItsOwnRegisters) {
    Bench bench(nim("5"), 0xD2);
    std::uint32_t first = 0;
    // Synthesizer 1 is tuned to 421,337 kHz and its registers are copied into synthesizer 2's.
    // Synthesizer 1 is then retuned to 2 GHz, so the two readers return different values only if
    // each uses its own registers.
    ASSERT_TRUE(SetStv6120Frequency(bench.driver, 0xC0, 421'337, first));
    // Give synthesizer 2 these dividers (registers 12-16) and its lock bit.
    for (std::uint8_t reg = 2; reg <= 6; ++reg) {
        bench.chip().setReg(reg + 10, bench.chip().reg(reg));
    }
    bench.chip().setReg(18, 0x01);
    ASSERT_TRUE(SetStv6120Frequency(bench.driver, 0xC0, 2'000'000, first));

    std::uint32_t khz = 0;
    bool locked = false;
    ASSERT_TRUE(ReadStv6120Frequency2(bench.driver, 0xC0, khz, locked));
    EXPECT_EQ(khz, 421'337u);
    EXPECT_TRUE(locked);
    EXPECT_NEAR(bench.chip().localOscillatorKhz(2), 421'337, 1.0);
    ASSERT_TRUE(ReadStv6120Frequency(bench.driver, 0xC0, khz, locked));
    EXPECT_EQ(khz, 2'000'000u);
}

TEST(Stv6120Bandwidth, CodesAtTheEdges) {
    struct Case {
        std::uint8_t mhz;
        std::uint8_t code;
        std::uint8_t actualMhz;
    };
    const Case cases[] = {
        {0, 0, 10},  {10, 0, 10},  {11, 1, 12},  // 5.5 rounds to 6
        {13, 1, 12},                             // 6.5 rounds to 6
        {15, 3, 16}, {71, 31, 72}, {72, 31, 72}, {255, 31, 72},
    };
    // Limited to 10-72 MHz, with the code (MHz - 10) / 2 in register 6 bits 0-4; 255 holds at code
    // 31.
    Bench bench(nim("5"), 0xD2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mhz));
        bench.chip().setReg(6, 0x5F);  // P code 2, an old filter code, RC clock on
        std::uint8_t actual = 0;
        ASSERT_TRUE(WriteStv6120Bandwidth(bench.driver, 0xC0, c.mhz, actual));
        EXPECT_EQ(actual, c.actualMhz);
        // The new code survives the final write that switches the RC clock off.
        EXPECT_EQ(bench.chip().reg(6), 0x80 | 0x40 | c.code);
        // Reading back decodes the stored code as 10 + 2 × code.
        std::uint8_t read = 0;
        ASSERT_TRUE(ReadStv6120Bandwidth(bench.driver, 0xC0, read));
        EXPECT_EQ(read, c.actualMhz);
    }
}

TEST(Stv6120BasebandGain, LimitedToZeroToSixteenInStepsOfTwo) {
    // Gain is limited to 0-16 dB and rounded down to even. 7 gives 6, stored as 6 / 2 = 3 added to
    // register 1's kept 0xA0 upper bits.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{-4, 0},  {0, 0},   {7, 6},
                                                           {16, 16}, {17, 16}, {100, 16}};
    Bench bench(nim("5"), 0xD2);
    for (const auto& [db, expected] : cases) {
        SCOPED_TRACE(db);
        bench.chip().setReg(1, 0xA5);
        std::int32_t actual = -1;
        ASSERT_TRUE(WriteStv6120BasebandGain(bench.driver, 0xC0, db, actual));
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(bench.chip().reg(1), 0xA0 + expected / 2);
        std::int32_t read = -1;
        ASSERT_TRUE(ReadStv6120BasebandGain(bench.driver, 0xC0, read));
        EXPECT_EQ(read, expected);
    }
}

TEST(Stv6120PathEnables, SetsOnlyTheSynthesizerAndSigmaDeltaBitsOfBothPaths) {
    struct Case {
        bool syn1On, sd1Off, syn2On, sd2Off;
        std::uint8_t reg1, reg11;
    };
    // Each path uses bits 5 and 6 of its register (1 for path 1, 11 for path 2). Bit 5 is set for
    // a synthesizer on and bit 6 for sigma-delta off, each cleared otherwise, with every other bit
    // kept. From 0xFF, register 1 becomes 0x9F plus the chosen bit.
    const Case cases[] = {
        {true, false, false, true, 0x9F | 0x20, 0x0F | 0x40},
        {false, true, true, false, 0x9F | 0x40, 0x0F | 0x20},
    };
    Bench bench(nim("5"), 0xD2);
    for (const Case& c : cases) {
        bench.chip().setReg(1, 0xFF);
        bench.chip().setReg(11, 0x0F);
        ASSERT_TRUE(
            WriteStv6120PathEnables(bench.driver, 0xC0, c.syn1On, c.sd1Off, c.syn2On, c.sd2Off));
        EXPECT_EQ(bench.chip().reg(1), c.reg1);
        EXPECT_EQ(bench.chip().reg(11), c.reg11);
    }
}

// Pairs a NIM type and its demodulator address with the setter used on it.
struct Stv6111Nim {
    const char* nim;
    std::uint8_t demodAddress;
    std::function<bool(Stv09xxDriver&, std::uint8_t, std::uint32_t, std::uint32_t&)> set;
};

const Stv6111Nim kNimType2{"2", 0xD0, SetStv6111FrequencyD0};
const Stv6111Nim kNimType7{"7", 0xD6, SetStv6111Frequency};

TEST(Stv6111Frequency, DividersOfBothReferencesAgreeWithTheChip) {
    struct Case {
        const Stv6111Nim* nim;
        std::uint8_t tunerAddress;
        std::uint32_t requestedKhz;
        std::uint32_t actualKhz;
        bool divideBy4;
        DividerBytes bytes;
    };
    // The same request gives different bytes on the two NIM types. On both, register 3 bit 7 is
    // set up to 1,300,000 kHz and clear above it, and requests are limited to 650,000-2,600,000.
    // NIM 7's second tuner at 0xC6 is reached through the same setter.
    const Case cases[] = {
        {&kNimType2, 0xC0, 1'300'000, 1'300'000, true, {0x45, 0x01, 0x00, 0xE0}},
        {&kNimType2, 0xC0, 1'300'001, 1'300'001, false, {0xA2, 0x42, 0x00, 0x04}},
        {&kNimType2, 0xC0, 600'000, 650'000, true, {0xA2, 0x00, 0x00, 0x04}},
        {&kNimType2, 0xC0, 3'000'000, 2'600'000, false, {0x45, 0x01, 0x00, 0xE0}},
        {&kNimType7, 0xC0, 1'300'000, 1'300'000, true, {0x5A, 0x57, 0x55, 0xE5}},
        {&kNimType7, 0xC0, 1'300'001, 1'300'001, false, {0xAD, 0xF0, 0xAA, 0x02}},
        {&kNimType7, 0xC6, 1'234'567, 1'234'567, true, {0x49, 0x31, 0xBE, 0xE1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("NIM ") + c.nim->nim + " " + std::to_string(c.requestedKhz));
        // A fresh bench per case, since the cases span two board types.
        Bench bench(nim(c.nim->nim), c.nim->demodAddress);
        std::uint32_t actual = 0;
        ASSERT_TRUE(c.nim->set(bench.driver, c.tunerAddress, c.requestedKhz, actual));
        EXPECT_EQ(actual, c.actualKhz);
        sim::ChipModel& tuner = bench.chip(c.tunerAddress);
        EXPECT_EQ((tuner.reg(3) & 0x80) != 0, c.divideBy4);
        expectBytes(stv6111Bytes(tuner), c.bytes);
        EXPECT_NEAR(tuner.localOscillatorKhz(), actual, 1.0);

        std::uint32_t read = 0;
        ASSERT_TRUE(ReadStv6111Frequency(bench.driver, c.tunerAddress, read));
        EXPECT_EQ(read, actual);
    }
}

TEST(Stv6111Frequency, InputsAAndBOfNimType7AreTunedApart) {
    Bench bench(nim("7"), 0xD6);
    bench.chip(0xC0).setReg(0, 0x0B);
    std::uint32_t actual = 0;
    // The two inputs are tuned to different frequencies and each reads back its own, so neither
    // tune changed the other tuner.
    ASSERT_TRUE(SetStv6111Frequency(bench.driver, 0xC0, 1'100'000, actual));
    ASSERT_TRUE(SetStv6111Frequency(bench.driver, 0xC6, 2'100'000, actual));
    EXPECT_EQ(bench.chip(0xC0).reg(0), 0x7F);  // R divider set, bits 0-1 kept

    std::uint32_t a = 0, b = 0;
    ASSERT_TRUE(ReadStv6111Frequency(bench.driver, 0xC0, a));
    ASSERT_TRUE(ReadStv6111Frequency(bench.driver, 0xC6, b));
    EXPECT_EQ(a, 1'100'000u);
    EXPECT_EQ(b, 2'100'000u);
}

TEST(Stv6111Frequency, The16MhzNimLeavesTheReferenceDividerAlone) {
    // On NIM 2 no write may go to register 0.
    Bench bench(nim("2"), 0xD0);
    std::uint32_t actual = 0;
    ASSERT_TRUE(SetStv6111FrequencyD0(bench.driver, 0xC0, 1'100'000, actual));
    for (const auto& write : bench.chip().writes()) {
        EXPECT_NE(write.address, 0);
    }
}

TEST(Stv6111Frequency, ChargePumpIsReplacedOnEveryTune) {
    Bench bench(nim("7"), 0xD6);
    std::uint32_t actual = 0;
    // By these comments the VCO is 4 × the request up to 1,300,000 kHz and 2 × above it, and the
    // pump in register 7 bits 5-7 follows the VCO.
    ASSERT_TRUE(SetStv6111Frequency(bench.driver, 0xC0, 2'600'000, actual));  // 5,200 MHz: 7
    EXPECT_EQ(bench.chip().reg(7) >> 5, 7);
    // Sets bits 3-4 by hand; the next tune must clear them while writing its new pump.
    bench.chip().setReg(7, bench.chip().reg(7) | 0x18);
    ASSERT_TRUE(SetStv6111Frequency(bench.driver, 0xC0, 1'000'000, actual));  // 4,000 MHz: 5
    EXPECT_EQ(bench.chip().reg(7) >> 5, 5);
    EXPECT_EQ(bench.chip().reg(7) & 0x18, 0);
    ASSERT_TRUE(SetStv6111Frequency(bench.driver, 0xC0, 1'300'001, actual));  // 2,600 MHz: 0
    EXPECT_EQ(bench.chip().reg(7) >> 5, 0);
}

TEST(Stv6111Frequency, LnaModeFollowsTheStatusAfterCalibration) {
    // Register 3 bit 4 set after the calibration switches register 2 bit 7 off again.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0x00, 0x8F}, {0x10, 0x0F}};
    for (const auto& [status, lna] : cases) {
        SCOPED_TRACE(static_cast<int>(status));
        Bench bench(nim("2"), 0xD0);
        bench.chip().setReg(2, 0x0F);
        bench.chip().setReg(3, status);
        std::uint32_t actual = 0;
        ASSERT_TRUE(SetStv6111FrequencyD0(bench.driver, 0xC0, 1'100'000, actual));
        EXPECT_EQ(bench.chip().reg(2), lna);
    }
}

TEST(Stv6111Bandwidth, LimitedToTwelveToOneHundred) {
    struct Case {
        std::uint8_t mhz;
        std::uint8_t code;
        std::uint8_t actualMhz;
    };
    const Case cases[] = {
        {5, 0, 12},  {12, 0, 12},   {13, 0, 12},  // 6.5 rounds to 6
        {15, 2, 16}, {99, 44, 100}, {100, 44, 100}, {200, 44, 100},
    };
    // Limited to 12-100 MHz, with the code (MHz - 12) / 2 in register 8 bits 2-7, so 99 and 100
    // both give 44. The 0x47 preset shows bits 0-1 kept and the upper bits replaced.
    Bench bench(nim("7"), 0xD6);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mhz));
        bench.chip().setReg(8, 0x47);
        std::uint8_t actual = 0;
        ASSERT_TRUE(WriteStv6111Bandwidth(bench.driver, 0xC0, c.mhz, actual));
        EXPECT_EQ(actual, c.actualMhz);
        EXPECT_EQ(bench.chip().reg(8), (c.code << 2) | 0x03);
        std::uint8_t read = 0;
        ASSERT_TRUE(ReadStv6111Bandwidth(bench.driver, 0xC0, read));
        EXPECT_EQ(read, c.actualMhz);
    }
}

TEST(SynthesizerCalibration, OneThatNeverFinishesDoesNotFailTheOperation) {
    // With calibrationReads 0, register 8 bit 2 stays set. The setter still succeeds and reports
    // the request, and the bandwidth write is still accepted.
    Bench stv6120(scenario(R"({"model": "nox2", "devices": [
        {"chip": "STV0910", "address": "0xD2"},
        {"chip": "STV6120", "address": "0xC0", "behind": "0xD2", "calibrationReads": 0}]})"),
                  0xD2);
    std::uint32_t actual = 0;
    ASSERT_TRUE(SetStv6120Frequency(stv6120.driver, 0xC0, 1'000'000, actual));
    EXPECT_EQ(actual, 1'000'000u);
    EXPECT_NE(stv6120.chip().reg(8) & 0x04, 0);  // still calibrating
    std::uint8_t mhz = 0;
    EXPECT_TRUE(WriteStv6120Bandwidth(stv6120.driver, 0xC0, 36, mhz));
    // The frequency reads back while the lock bit is clear.
    std::uint32_t read = 0;
    bool locked = true;
    ASSERT_TRUE(ReadStv6120Frequency(stv6120.driver, 0xC0, read, locked));
    EXPECT_EQ(read, 1'000'000u);
    EXPECT_FALSE(locked);

    Bench stv6111(scenario(R"({"model": "nox2", "devices": [
        {"chip": "STV0913", "address": "0xD0"},
        {"chip": "STV6111", "address": "0xC0", "behind": "0xD0", "calibrationReads": 0}]})"),
                  0xD0);
    // The STV6111 on an STV0913 at 0xD0 behaves the same way through the D0 setter.
    ASSERT_TRUE(SetStv6111FrequencyD0(stv6111.driver, 0xC0, 1'000'000, actual));
    EXPECT_EQ(actual, 1'000'000u);
    EXPECT_TRUE(WriteStv6111Bandwidth(stv6111.driver, 0xC0, 36, mhz));
}

TEST(SynthesizerFailures, MissingTunerFailsAndLeavesTheOutputs) {
    Bench bench(nim("none"), 0xD2);
    Stv09xxDriver& d = bench.driver;
    // The outputs start at marker values. Every writer, and the bandwidth and gain readers, must
    // fail and leave them untouched.
    std::uint32_t khz = 12345;
    std::uint8_t mhz = 77;
    std::int32_t db = 77;
    const std::pair<const char*, std::function<bool()>> writers[] = {
        {"SetStv6120Frequency", [&] { return SetStv6120Frequency(d, 0xC0, 1'000'000, khz); }},
        {"SetStv6111FrequencyD0", [&] { return SetStv6111FrequencyD0(d, 0xC0, 1'000'000, khz); }},
        {"SetStv6111Frequency", [&] { return SetStv6111Frequency(d, 0xC0, 1'000'000, khz); }},
        {"WriteStv6120Bandwidth", [&] { return WriteStv6120Bandwidth(d, 0xC0, 20, mhz); }},
        {"WriteStv6111Bandwidth", [&] { return WriteStv6111Bandwidth(d, 0xC0, 20, mhz); }},
        {"ReadStv6120Bandwidth", [&] { return ReadStv6120Bandwidth(d, 0xC0, mhz); }},
        {"ReadStv6111Bandwidth", [&] { return ReadStv6111Bandwidth(d, 0xC0, mhz); }},
        {"WriteStv6120BasebandGain", [&] { return WriteStv6120BasebandGain(d, 0xC0, 8, db); }},
        {"ReadStv6120BasebandGain", [&] { return ReadStv6120BasebandGain(d, 0xC0, db); }},
        {"WriteStv6120PathEnables",
         [&] { return WriteStv6120PathEnables(d, 0xC0, true, false, true, false); }},
    };
    for (const auto& [name, operation] : writers) {
        EXPECT_FALSE(operation()) << name;
    }
    EXPECT_EQ(khz, 12345u);
    EXPECT_EQ(mhz, 77);
    EXPECT_EQ(db, 77);

    // Frequency getters report 99999 when they could not read.
    bool locked = true;
    EXPECT_FALSE(ReadStv6120Frequency(d, 0xC0, khz, locked));
    EXPECT_EQ(khz, 99999u);
    // A failed read also clears the lock flag, which started true.
    EXPECT_FALSE(locked);
    khz = 0;
    EXPECT_FALSE(ReadStv6120Frequency2(d, 0xC0, khz, locked));
    EXPECT_EQ(khz, 99999u);
    khz = 0;
    EXPECT_FALSE(ReadStv6111Frequency(d, 0xC0, khz));
    EXPECT_EQ(khz, 99999u);
}

// Each block pairs a read route where nothing answers with a write route that would land. This
// shows the failed first read stops the operation before any write.
TEST(SynthesizerFailures, NothingIsWrittenAfterAFailedRead) {
    std::uint32_t actual = 0;
    {
        // Path enables read at 0xC0, where no tuner answers; the tuner at 0xC6 would take writes.
        Bench bench(scenario(R"({"model": "nox2", "devices": [
            {"chip": "STV0910", "address": "0xD2"},
            {"chip": "STV6120", "address": "0xC6", "behind": "0xD2"}]})"),
                    0xD2);
        EXPECT_FALSE(WriteStv6120PathEnables(bench.driver, 0xC6, true, false, true, false));
        EXPECT_TRUE(bench.chip(0xC6).writes().empty());
    }
    {
        // On NimType 7 the 0xD0 route reads nothing, while writes through 0xD6 would land.
        Bench bench(nim("7"), 0xD6);
        EXPECT_FALSE(SetStv6111FrequencyD0(bench.driver, 0xC0, 1'000'000, actual));
        EXPECT_TRUE(bench.chip(0xC0).writes().empty());
    }
}

}  // namespace
