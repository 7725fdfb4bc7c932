/*
 * Exercises the demodulator settings layer against a simulated board. Each test builds a Nim,
 * which starts a scenario, points the driver at one demodulator and clears that chip's write log.
 * It then checks register contents, read-backs and the driver's recorded clocks. Symbol rates are
 * checked through the same word conversions the driver uses, so a change to the conversion formula
 * moves both sides together.
 */
#include <gtest/gtest.h>

#include "boardlink/demod_settings.h"
#include "tests/sim_fixture.h"

using namespace boardlink;
using kvtest::nimScenario;
using kvtest::SimRig;

namespace {

// A started simulated board with the driver pointed at its demodulator.
struct Nim {
    // Clearing the log after start-up leaves only the writes the test itself causes, which the
    // refusal and write-count checks depend on.
    Nim(const std::string& type, std::uint8_t demod) : rig(nimScenario(type)), driver(rig.i2c) {
        EXPECT_TRUE(rig.start());
        driver.DemodAddress = demod;
        chip = rig.board().chip(demod);
        chip->clearWrites();
    }
    // Registers hold 16-bit values big-endian, with the high byte at the lower address.
    std::uint32_t pair(std::uint16_t high) const {
        return (chip->reg(high) << 8) | chip->reg(static_cast<std::uint16_t>(high + 1));
    }
    SimRig rig;
    Stv09xxDriver driver;
    sim::ChipModel* chip;
};

// The word is rate × 65536 / clock. symbolRateWord truncates, so 6 MS/s at 60 MHz gives 6553.6 and
// then 6553. The Stv0910 form rounds to nearest, so 2184.53 becomes 2185.
TEST(SymbolRateWord, BothFormsMeetAtSixMegasymbols) {
    const struct {
        std::uint32_t rate, clock, word;
    } cases[] = {
        {6'000'000, 60'000'000, 6553},  // shl 9 form: 6553.6 cut
        {6'000'001, 60'000'000, 6553},  // shl 6 form
        {27'500'000, 120'000'000, 15018}, {250'000, 60'000'000, 273},
        {45'000'000, 135'000'000, 21845},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symbolRateWord(c.rate, c.clock), c.word) << c.rate;
    }
    EXPECT_EQ(symbolRateWordStv0910(250'000, 135'000'000), 121u);    // 121.36
    EXPECT_EQ(symbolRateWordStv0910(1'500'000, 45'000'000), 2185u);  // 2184.53
}

// Rates are given in kS/s, and init receives the word written to the init pair. With the wide flag
// set, the upper limit is 150% capped at 45 MS/s, so 27 500 gives 41.25 MS/s. The lower limit
// floors at 65 kS/s, so 100 gives 65 kS/s. With the flag clear, the window is ±2%, so 1000 gives
// 1020 and 980.
TEST(SetSymbolRate, LimitsAndRefusal) {
    Nim n("2", 0xD0);
    n.driver.MasterClock = 120'000'000;
    std::uint32_t init = 0;
    EXPECT_FALSE(SetSymbolRate(n.driver, 45'001, true, init, 0));
    EXPECT_TRUE(n.chip->writes().empty());

    ASSERT_TRUE(SetSymbolRate(n.driver, 45'000, true, init, 0));
    EXPECT_EQ(n.pair(0xF45E), init);
    EXPECT_EQ(n.pair(0xF460), symbolRateWord(45'000'000, 120'000'000));  // capped at 45 MS/s

    ASSERT_TRUE(SetSymbolRate(n.driver, 27'500, true, init, 0));
    EXPECT_EQ(n.pair(0xF460), symbolRateWord(41'250'000, 120'000'000));
    ASSERT_TRUE(SetSymbolRate(n.driver, 100, true, init, 0));
    EXPECT_EQ(n.pair(0xF462), symbolRateWord(65'000, 120'000'000));  // not 50,000
    ASSERT_TRUE(SetSymbolRate(n.driver, 1000, false, init, 0));
    EXPECT_EQ(n.pair(0xF460), symbolRateWord(1'020'000, 120'000'000));
    EXPECT_EQ(n.pair(0xF462), symbolRateWord(980'000, 120'000'000));
}

// The margin is a percentage: 0 still gives ±2%, 5 gives ±5%, and 80 is held to ±50%. These path-2
// registers sit 0x200 below the path-1 ones used above (0xF25E against 0xF45E). The driver's
// default Stv0910 clock is 135 MHz.
TEST(SetSymbolRate, Stv0910MarginAndPath2) {
    Nim n("5", 0xD2);
    std::uint32_t init = 0;
    const struct {
        std::uint8_t margin;
        std::uint32_t upper, lower;
    } cases[] = {{0, 1'530'000, 1'470'000}, {80, 2'250'000, 750'000}, {5, 1'575'000, 1'425'000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetSymbolRateStv0910(n.driver, 1500, c.margin, init));
        EXPECT_EQ(n.pair(0xF25E), symbolRateWordStv0910(1'500'000, 135'000'000));
        EXPECT_EQ(n.pair(0xF260), symbolRateWordStv0910(c.upper, 135'000'000));
        EXPECT_EQ(n.pair(0xF262), symbolRateWordStv0910(c.lower, 135'000'000));
    }
    // Below 100 MHz of master clock the lower limit may go down to 22 kS/s.
    n.driver.MasterClockStv0910 = 45'000'000;
    // A 50% margin on 25 kS/s would put the lower limit at 12.5 kS/s, so the 22 kS/s floor applies
    // instead.
    ASSERT_TRUE(SetSymbolRateStv0910(n.driver, 25, 50, init));
    EXPECT_EQ(n.pair(0xF262), symbolRateWordStv0910(22'000, 45'000'000));
}

// The driver's stored clock must equal what the simulator derives from a 30 MHz crystal and the
// written registers. Multiplier 1 gives 135 MHz and leaves path 1 stopped (0xF416 = 0x1C, bit 3 of
// 0xF410 clear). Multipliers 6 and 9 set both.
TEST(MasterClock, Stv0910MultipliersAndTheSimulatorsClock) {
    const struct {
        std::uint8_t multiplier;
        std::uint32_t clock;
        bool path1Runs;
    } cases[] = {{1, 135'000'000, false}, {6, 45'000'000, true}, {9, 67'500'000, true}};
    for (const auto& c : cases) {
        Nim n("5", 0xD2);
        ASSERT_TRUE(SetMasterClockStv0910(n.driver, 5, c.multiplier));
        EXPECT_EQ(n.driver.MasterClockStv0910, c.clock);
        EXPECT_DOUBLE_EQ(n.chip->masterClockHz(30e6), c.clock);
        EXPECT_EQ(n.chip->reg(0xF416), c.path1Runs ? 0x15 : 0x1C);
        EXPECT_EQ(n.chip->reg(0xF216), 0x15);
        EXPECT_EQ((n.chip->reg(0xF410) & 0x08) != 0, c.path1Runs);
        EXPECT_EQ(n.chip->reg(0xF1B6), 0x02);
    }
}

// The low setting selects 60 MHz on the 16 MHz-crystal types and 54 MHz on type 3. Only the high
// setting sets bit 3 of 0xF410. The 0910 type is refused before any register is touched.
TEST(MasterClock, Stv0903AndStv0913Rows) {
    const struct {
        const char* nimType;
        std::uint8_t type, demod;
        bool low;
        std::uint32_t clock, crystal;
    } cases[] = {
        {"1", 1, 0xD0, true, 60'000'000, 16'000'000},
        {"1", 1, 0xD0, false, 120'000'000, 16'000'000},
        {"2", 2, 0xD0, true, 60'000'000, 16'000'000},
        {"2", 2, 0xD0, false, 120'000'000, 16'000'000},
        {"3", 3, 0xD4, true, 54'000'000, 27'000'000},
        {"3", 3, 0xD4, false, 135'000'000, 27'000'000},
    };
    for (const auto& c : cases) {
        Nim n(c.nimType, c.demod);
        ASSERT_TRUE(SetMasterClock(n.driver, c.type, c.low));
        EXPECT_EQ(n.driver.MasterClock, c.clock);
        EXPECT_EQ(n.driver.CrystalFrequency, c.crystal);
        EXPECT_DOUBLE_EQ(n.chip->masterClockHz(c.crystal), c.clock) << c.nimType;
        EXPECT_EQ((n.chip->reg(0xF410) & 0x08) != 0, !c.low);
    }
    Nim five("5", 0xD2);
    EXPECT_FALSE(SetMasterClock(five.driver, 5, true));
    EXPECT_TRUE(five.chip->writes().empty());
}

// 0xA5 becomes 0xA3: the beta value replaces the low bits and bits 4–7 survive. Push-pull false
// sets bit 7 (0x13 to 0x93), and the other bits are kept.
TEST(DemodSettings, ReadModifyWritesTouchOnlyTheirBits) {
    Nim n("1", 0xD0);
    n.chip->setReg(0xF406, 0xA5);
    ASSERT_TRUE(WriteAgc1BetaAndPwm(n.driver, 3, 0, 0));
    EXPECT_EQ(n.chip->reg(0xF406), 0xA3);
    std::uint8_t beta = 0, pwm = 0;
    ASSERT_TRUE(ReadAgc1BetaAndPwm(n.driver, beta, pwm, 0));
    EXPECT_EQ(beta, 3);
    EXPECT_EQ(pwm, 0);

    n.chip->setReg(0xF152, 0x13);
    ASSERT_TRUE(WriteAgc1PushPull(n.driver, false, 0));
    EXPECT_EQ(n.chip->reg(0xF152), 0x93);
    ASSERT_TRUE(WriteConstellModeAndPoint(n.driver, 7, 0x3F, 0));
    EXPECT_EQ(n.chip->reg(0xF400), 0x7F);  // bit 7 written 0

    // The I/Q writers leave a register that already holds the mode alone.
    n.chip->setReg(0xF404, 0x94);
    // The writers read first and write only on a change. Quadrature 3 then sets bit 3 alone,
    // taking 0x94 to 0x9C.
    n.chip->clearWrites();
    ASSERT_TRUE(WriteDcOffsetComp(n.driver, 2, 0));
    ASSERT_TRUE(WriteIqAmplitudeComp(n.driver, 1, 0));
    ASSERT_TRUE(WriteIqQuadratureComp(n.driver, 1, 0));
    EXPECT_TRUE(n.chip->writes().empty());
    ASSERT_TRUE(WriteIqQuadratureComp(n.driver, 3, 0));
    EXPECT_EQ(n.chip->reg(0xF404), 0x9C);
}

// With offset 512, the sixteen modcod entries land at 0xF2B0 through 0xF2BF and read back
// unchanged.
TEST(DemodSettings, PathOffsetAndListsAndFailures) {
    Nim n("5", 0xD2);
    std::array<std::uint8_t, 16> list{};
    for (int i = 0; i < 16; ++i) {
        list[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    ASSERT_TRUE(WriteModcodList(n.driver, list, 512));
    EXPECT_EQ(n.chip->reg(0xF2B0), 0xF0);
    EXPECT_EQ(n.chip->reg(0xF2BF), 0xFF);
    std::array<std::uint8_t, 16> back{};
    ASSERT_TRUE(ReadModcodList(n.driver, back, 512));
    EXPECT_EQ(back, list);

    ASSERT_TRUE(WriteErrorCounterControl(n.driver, 0x35, 0xC1, 512));
    // The log was not cleared, so the seven counter-control writes follow the sixteen list writes.
    ASSERT_EQ(n.chip->writes().size(), 16u + 7u);
    EXPECT_EQ(n.chip->writes()[16].address, 0xF398);
    EXPECT_EQ(n.chip->writes().back().address, 0xF3AC);

    n.chip->setReg(0xF242, 0xFF);
    n.chip->setReg(0xF243, 0x38);
    n.chip->setReg(0xF246, 0x00);
    n.chip->setReg(0xF247, 0xC8);
    std::int32_t up = 0, low = 0;
    // Carrier limits are signed 16-bit pairs: 0xFF38 reads as -200 and 0x00C8 as 200.
    ASSERT_TRUE(ReadCarrierLimits(n.driver, up, low, 512));
    EXPECT_EQ(up, -200);
    EXPECT_EQ(low, 200);

    ASSERT_TRUE(WriteTsCrossing(n.driver, true));
    EXPECT_EQ(n.chip->reg(0xF630), 10);

    // A demodulator that is not there: nothing is written after the failed read.
    n.driver.DemodAddress = 0xD6;
    EXPECT_FALSE(WriteAgc2Coef(n.driver, 5, 0));
    EXPECT_FALSE(WriteDemodMode(n.driver, 0x15, 0));
    // On a type-1 board, TS crossing fails without adding to the board's write counter.
    Nim one("1", 0xD0);
    const auto writes = one.rig.board().countersA().writes;
    EXPECT_FALSE(WriteTsCrossing(one.driver, true));
    EXPECT_EQ(one.rig.board().countersA().writes, writes);
}

}  // namespace
