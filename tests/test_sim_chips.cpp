/*
 * Tests the simulated NIM chips through the simulator rig and its MPSSE I2C master. They cover a
 * tuner reachable only through its own demodulator's repeater, a demodulator identification
 * register that ignores writes while a NIM reset clears other registers, the STB6100 block read
 * and LNA gain readback, and the simulated time each register transaction spends waiting for the
 * board's round trip. The first three tests start a rig built from a NIM scenario before using
 * rig.i2c. The last test wires the library, USB layer and master by hand, so its delay clock and
 * the library share one ManualTime.
 */
#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

#include "sim/sim_time.h"

using kvtest::nimScenario;
using kvtest::SimRig;

namespace {

TEST(SimChips, TunerAnswersOnlyThroughTheOpenRepeater) {
    SimRig rig(nimScenario("5"));
    ASSERT_TRUE(rig.start());
    std::uint8_t value = 0;
    // Straight to the tuner, repeater shut: nobody answers.
    EXPECT_FALSE(rig.i2c.WriteRegister8(0xC0, 0x00, 0x12));
    // Through demodulator 0xD2 the same tuner register reads back, and afterwards that demodulator
    // reports its repeater closed.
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
    // 0xF536 is an ordinary register: unlike 0xF100 it keeps the written 0xFF, until ResetNim
    // brings it back to 0x00.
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
    // Read twice, so the check on registers[0] covers a read that follows another and still starts
    // at the first register.
    ASSERT_TRUE(rig.i2c.ReadStb6100Registers(0xC0, registers));
    EXPECT_EQ(registers[0], 0x01);

    SimRig lna(nimScenario("6"));
    ASSERT_TRUE(lna.start());
    // The gain is set on the simulated chip; after the write to register 1, the low five bits of
    // register 1 and the low two bits of register 3 must report 31 and 3.
    lna.board().chip(0xC8)->setLnaGain(31, 3);
    ASSERT_TRUE(lna.i2c.WriteTunerRegister(0xD2, 0xC8, 1, 0x20));
    std::uint8_t row = 0, column = 0;
    ASSERT_TRUE(lna.i2c.ReadTunerRegisterD2(0xC8, 1, row));
    ASSERT_TRUE(lna.i2c.ReadTunerRegisterD2(0xC8, 3, column));
    EXPECT_EQ(row & 0x1F, 31);
    EXPECT_EQ(column & 0x03, 3);
}

// A delay clock that is the simulator's clock: every reading and every sleep moves it on, so
// the I2C master's waits are what lets a delayed reply arrive.
class SimulatorDelayClock final : public platform::DelayClock {
  public:
    explicit SimulatorDelayClock(sim::ManualTime time) : m_time(std::move(time)) {}
    bool counterPresent() const override { return true; }
    std::int64_t counterFrequency() const override { return 1'000'000; }
    // Each reading moves time on by 10 µs, so a loop that only polls the counter still gets past a
    // pending round trip. At 1 MHz one count is one microsecond.
    std::int64_t counterNow() override {
        m_time.advance(std::chrono::microseconds(kStepUs));
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   m_time.now().time_since_epoch())
            .count();
    }
    // Goes through counterNow, so it also advances time; at 2,500 µs it returns 2.
    std::uint32_t tickMs() override { return static_cast<std::uint32_t>(counterNow() / 1000); }
    void sleepMs(std::uint32_t ms) override { m_time.advance(std::chrono::milliseconds(ms)); }
    void sleepUs(std::uint32_t us) override { m_time.advance(std::chrono::microseconds(us)); }

  private:
    static constexpr int kStepUs = 10;
    sim::ManualTime m_time;
};

TEST(SimChips, RegisterTransactionsWaitForTheRoundTrip) {
    // Zero checks the plain path; 250 and 1000 µs make each reply arrive late.
    for (const std::uint32_t roundTripUs : {0u, 250u, 1000u}) {
        SCOPED_TRACE(roundTripUs);
        sim::ManualTime time;
        // The round trip from the start: the MPSSE set-up's synchronisation must wait for it too.
        sim::Scenario scenario = nimScenario("5");
        scenario.boards[0].roundTripMicros = roundTripUs;
        sim::SimLibrary library(scenario);
        library.setTimeSource(time.source());
        SimulatorDelayClock clock(time);
        platform::RecordingMessageBoxes boxes;
        boardlink::UsbDevices usb(library, boxes);
        boardlink::MpsseI2c i2c(usb, clock, boxes);
        ASSERT_EQ(usb.OpenDeviceA(0), d2xx::FT_OK);
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        ASSERT_TRUE(i2c.InitMpsseI2c());

        const sim::SimTimePoint before = time.now();
        const auto exchangesBefore = library.board(0).countersA().exchanges;
        std::uint8_t value = 0;
        ASSERT_TRUE(i2c.ReadRegister16(0xD2, 0xF100, value));
        EXPECT_EQ(value, 0x51);
        ASSERT_TRUE(i2c.WriteRegister16(0xD2, 0xF536, 0x5A));
        ASSERT_TRUE(i2c.ReadRegister16(0xD2, 0xF536, value));
        EXPECT_EQ(value, 0x5A);
        const auto exchanges = library.board(0).countersA().exchanges - exchangesBefore;
        // Three transactions need at least three exchanges. With 1000 µs, three exchanges must
        // cost at least 3 ms of simulated time.
        EXPECT_GE(exchanges, 3u);
        // Each exchange cost at least one round trip of the simulator's time.
        EXPECT_GE(time.now() - before, std::chrono::microseconds(roundTripUs) * exchanges);
        // The delays must not surface as message boxes or notices.
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_TRUE(i2c.takeNotices().isEmpty());
    }
}

}  // namespace
