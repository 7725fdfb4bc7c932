#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

using kvtest::nimScenario;
using kvtest::SimRig;

namespace {

TEST(SimChips, TunerAnswersOnlyThroughTheOpenRepeater) {
    SimRig rig(nimScenario("5"));
    ASSERT_TRUE(rig.start());
    std::uint8_t value = 0;
    // Straight to the tuner, repeater shut: nobody answers.
    EXPECT_FALSE(rig.i2c.WriteRegister8(0xC0, 0x00, 0x12));
    ASSERT_TRUE(rig.i2c.ReadTunerRegisterD2(0xC0, 0x00, value));
    EXPECT_EQ(value, 0x75);
    EXPECT_FALSE(rig.board().chip(0xD2)->repeaterOpen());
    // Another demodulator's repeater does not reach this tuner.
    EXPECT_FALSE(rig.i2c.ReadTunerRegister(0xD0, 0xC0, 0x00, value));
}

TEST(SimChips, DemodulatorIdentificationWriteTestAndNimReset) {
    SimRig rig(nimScenario("2"));
    ASSERT_TRUE(rig.start());
    std::uint8_t value = 0;
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_EQ(value, 0x51);
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF100, 0x00));
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_EQ(value, 0x51);  // identification stays
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF536, 0xFF));
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF536, value));
    EXPECT_EQ(value, 0xFF);
    ASSERT_TRUE(rig.i2c.ResetNim());
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF536, value));
    EXPECT_EQ(value, 0x00);
}

TEST(SimChips, Stb6100ReadsFromItsFirstRegisterAndLnaMeasuresGain) {
    SimRig rig(nimScenario("3"));
    ASSERT_TRUE(rig.start());
    std::array<std::uint8_t, 12> registers{};
    ASSERT_TRUE(rig.i2c.ReadStb6100Registers(0xC0, registers));
    ASSERT_TRUE(rig.i2c.ReadStb6100Registers(0xC0, registers));
    EXPECT_EQ(registers[0], 0x01);

    SimRig lna(nimScenario("6"));
    ASSERT_TRUE(lna.start());
    lna.board().chip(0xC8)->setLnaGain(31, 3);
    ASSERT_TRUE(lna.i2c.WriteTunerRegister(0xD2, 0xC8, 1, 0x20));
    std::uint8_t row = 0, column = 0;
    ASSERT_TRUE(lna.i2c.ReadTunerRegisterD2(0xC8, 1, row));
    ASSERT_TRUE(lna.i2c.ReadTunerRegisterD2(0xC8, 3, column));
    EXPECT_EQ(row & 0x1F, 31);
    EXPECT_EQ(column & 0x03, 3);
}

}  // namespace
