#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "scripted_device.h"
#include "sim_fixture.h"

using kvtest::ScriptedDevice;
using kvtest::SimRig;

namespace {

TEST(MpsseI2cSetUp, SynchronisesAndLeavesTheLinesIdleHigh) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    const sim::MpsseEngine& engine = rig.board().engine();
    EXPECT_TRUE(engine.threePhase());
    EXPECT_EQ(engine.clockDivisor(), 149);
    EXPECT_EQ(engine.lowValue(), 0x03);
    EXPECT_EQ(engine.lowDirection(), 0x33);
    EXPECT_EQ(engine.highValue(), 0x6F);
    EXPECT_EQ(engine.highDirection(), 0xF1);
    EXPECT_TRUE(rig.board().bus().scl());
    EXPECT_TRUE(rig.board().bus().sda());
    EXPECT_EQ(rig.i2c.GpioLowState, 0x03);
    EXPECT_TRUE(rig.boxes.texts.isEmpty());
}

TEST(MpsseI2cSetUp, ChannelThatNeverAnswersFailsInsteadOfHanging) {
    SimRig rig;
    ASSERT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_OK);
    rig.i2c.ChannelAOpen = true;
    // Without the set-up the engine is not in MPSSE mode and never replies.
    std::uint8_t value = 0x55;
    EXPECT_FALSE(rig.i2c.SyncMpsse());
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_EQ(value, 0);
}

class RegisterTransactions : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.board().attach(0xD0, &demod);
        ASSERT_TRUE(rig.start());
    }
    SimRig rig;
    sim::RegisterFileDevice demod{16};
};

TEST_F(RegisterTransactions, WritesAndReadsOneToFourBytes) {
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    EXPECT_EQ(demod.reg(0xF12A), 0x38);
    ASSERT_EQ(demod.writes().size(), 1u);
    EXPECT_EQ(demod.writes()[0].address, 0xF12A);

    for (int i = 0; i < 4; ++i) {
        demod.setReg(static_cast<std::uint16_t>(0xF100 + i), static_cast<std::uint8_t>(0x51 + i));
    }
    std::uint8_t one = 0;
    std::uint16_t word = 0;
    std::uint8_t a = 0, b = 0, c = 0;
    std::uint32_t four = 0;
    EXPECT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF12A, one));
    EXPECT_EQ(one, 0x38);
    EXPECT_TRUE(rig.i2c.ReadRegister16Word(0xD0, 0xF100, word));
    EXPECT_EQ(word, 0x5152);
    EXPECT_TRUE(rig.i2c.ReadRegister16Bytes3(0xD0, 0xF101, a, b, c));
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0x52, 0x53, 0x54}));
    EXPECT_TRUE(rig.i2c.ReadRegister16Long(0xD0, 0xF100, four));
    EXPECT_EQ(four, 0x51525354u);
}

TEST_F(RegisterTransactions, AbsentAddressUsesEveryAttemptThenFails) {
    const auto before = rig.board().bus().transactions();
    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD6, 0xF12A, 0x38));
    EXPECT_EQ(rig.board().bus().transactions() - before, 11u * 13u);

    std::uint8_t value = 0x77;
    const auto beforeRead = rig.board().bus().transactions();
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD6, 0xF100, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rig.board().bus().transactions() - beforeRead, 26u * 26u);
}

TEST_F(RegisterTransactions, DeviceThatStopsAcknowledgingFailsFromThatTransactionOn) {
    rig.board().bus().nackFrom(0xD0, 2);
    EXPECT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));  // transaction 0
    std::uint8_t value = 0;
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));  // 1 acknowledged, 2 not
}

TEST(RegisterRetries, UnacknowledgedValueIsResentWithoutNewStart) {
    SimRig rig;
    ScriptedDevice device(16);
    device.ackByte = [](int, int byteIndex) { return byteIndex < 2; };
    rig.board().attach(0xD0, &device);
    ASSERT_TRUE(rig.start());

    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    EXPECT_EQ(device.transactions, 13);
    // Two register bytes, then the value 11 times, all after one START and address.
    for (int bytes : device.bytesPerTransaction) {
        EXPECT_EQ(bytes, 2 + 11);
    }
}

struct WordReadCase {
    int firstGoodTransaction;
    bool succeeds;
};

class WordReadRetries : public ::testing::TestWithParam<WordReadCase> {};

TEST_P(WordReadRetries, SucceedsOnlyWithinTwentySixTransactions) {
    SimRig rig;
    ScriptedDevice device(16);
    device.setReg(0xF500, 0x12);
    device.setReg(0xF501, 0x34);
    const int firstGood = GetParam().firstGoodTransaction;
    // Each failing transaction is refused at its register byte, after its address.
    device.ackByte = [firstGood](int transaction, int) { return transaction >= firstGood; };
    rig.board().attach(0xD0, &device);
    ASSERT_TRUE(rig.start());

    std::uint16_t value = 0;
    EXPECT_EQ(rig.i2c.ReadRegister16Word(0xD0, 0xF500, value), GetParam().succeeds);
    if (GetParam().succeeds) {
        EXPECT_EQ(value, 0x1234);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WordReadRetries,
                         ::testing::Values(WordReadCase{0, true}, WordReadCase{25, true},
                                           WordReadCase{26, false}),
                         [](const auto& info) {
                             return "FirstGood" + std::to_string(info.param.firstGoodTransaction);
                         });

class TunerAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.board().attach(demodAddress, &demod);
        rig.board().attach(0xC0, &tuner);
        ASSERT_TRUE(rig.start());
    }
    std::vector<std::uint8_t> repeaterWrites() const {
        std::vector<std::uint8_t> values;
        for (const auto& write : demod.writes()) {
            if (write.address == 0xF12A) {
                values.push_back(write.value);
            }
        }
        return values;
    }
    std::uint8_t demodAddress = 0xD0;
    SimRig rig;
    sim::RegisterFileDevice demod{16};
    sim::RegisterFileDevice tuner{8};
};

TEST_F(TunerAccess, WriteAndReadOpenAndCloseTheRepeater) {
    ASSERT_TRUE(rig.i2c.WriteTunerRegister(0xD0, 0xC0, 0x05, 0x7A));
    EXPECT_EQ(tuner.reg(0x05), 0x7A);
    std::uint8_t value = 0;
    ASSERT_TRUE(rig.i2c.ReadTunerRegister(0xD0, 0xC0, 0x05, value));
    EXPECT_EQ(value, 0x7A);
    ASSERT_TRUE(rig.i2c.ReadTunerRegisterD0(0xD0, 0xC0, 0x05, value));
    EXPECT_EQ(repeaterWrites(), (std::vector<std::uint8_t>{0xB8, 0x38, 0xB8, 0x38, 0xC8, 0x48}));
}

TEST_F(TunerAccess, AbsentTunerFailsButStillClosesTheRepeater) {
    std::uint8_t value = 0x99;
    EXPECT_FALSE(rig.i2c.ReadTunerRegister(0xD0, 0xC6, 0x00, value));
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(repeaterWrites(), (std::vector<std::uint8_t>{0xB8, 0x38}));
}

TEST(TunerAccessD2, ReadsBehindTheSecondDemodulator) {
    SimRig rig;
    sim::RegisterFileDevice demod(16);
    sim::RegisterFileDevice tuner(8);
    tuner.setReg(0x00, 0x41);
    rig.board().attach(0xD2, &demod);
    rig.board().attach(0xC0, &tuner);
    ASSERT_TRUE(rig.start());
    std::uint8_t value = 0;
    ASSERT_TRUE(rig.i2c.ReadTunerRegisterD2(0xC0, 0x00, value));
    EXPECT_EQ(value, 0x41);
    EXPECT_EQ(demod.reg(0xF12A), 0x38);
}

TEST(TunerAccessStb6100, ReadsTwelveRegistersWithoutPointer) {
    SimRig rig;
    sim::RegisterFileDevice demod(16);
    sim::RegisterFileDevice tuner(8);
    for (int i = 0; i < 12; ++i) {
        tuner.setReg(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(0x30 + 3 * i));
    }
    rig.board().attach(0xD4, &demod);
    rig.board().attach(0xC0, &tuner);
    ASSERT_TRUE(rig.start());
    std::array<std::uint8_t, 12> values{};
    ASSERT_TRUE(rig.i2c.ReadStb6100Registers(0xC0, values));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(values[i], 0x30 + 3 * i) << "register " << i;
    }
    EXPECT_TRUE(tuner.writes().empty());
    EXPECT_EQ(demod.reg(0xF12A), 0x48);
}

TEST(MpsseI2cNoCounter, DelaysReportFailureAndRepeaterOperationsStop) {
    SimRig rig(kvtest::oneBoard(), /*counterPresent=*/false);
    sim::RegisterFileDevice demod(16);
    sim::RegisterFileDevice tuner(8);
    rig.board().attach(0xD0, &demod);
    rig.board().attach(0xC0, &tuner);
    ASSERT_TRUE(rig.start());

    EXPECT_FALSE(rig.i2c.DelayMicroseconds(1000));
    EXPECT_FALSE(rig.i2c.WriteTunerRegister(0xD0, 0xC0, 0x01, 0x02));
    // The repeater was opened, the wait failed, and nothing further happened.
    ASSERT_EQ(demod.writes().size(), 1u);
    EXPECT_EQ(demod.writes()[0].value, 0xB8);
    EXPECT_TRUE(tuner.writes().empty());
}

TEST(MpsseI2cClosedChannel, StartAndStopQueueNothing) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    rig.i2c.CloseChannelA();
    const auto writesBefore = rig.board().countersA().writes;
    EXPECT_FALSE(rig.i2c.I2cStart());
    EXPECT_FALSE(rig.i2c.I2cStop());
    EXPECT_EQ(rig.i2c.MpsseCommandLength, 0u);
    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    std::uint8_t value = 1;
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));
    EXPECT_EQ(rig.board().countersA().writes, writesBefore);
}

TEST(MpsseGpio, HighByteWriteChangesOnlyTheChosenBits) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    const std::uint8_t before = rig.board().engine().highValue();  // 0x6F after the set-up
    ASSERT_TRUE(rig.i2c.WriteGpioHigh(0x21, true, false));
    const std::uint8_t after = rig.board().engine().highValue();
    EXPECT_EQ(after & 0x20, 0x20);           // indicator A line high
    EXPECT_EQ(after & 0x40, 0x00);           // indicator B line low
    EXPECT_EQ(after & 0x01, 0x01);           // NIM still out of reset
    EXPECT_EQ(after & 0x90, before & 0x90);  // LNB lines untouched

    ASSERT_TRUE(rig.i2c.WriteGpioHigh(0x90, false, true));
    const std::uint8_t lnb = rig.board().engine().highValue();
    EXPECT_EQ(lnb & 0x90, 0x90);
    EXPECT_EQ(lnb & 0x61, after & 0x61);
}

TEST(MpsseGpio, LowUpperWriteKeepsTheI2cLinesAndTravelsWithStart) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.i2c.WriteGpioLowUpper(0x30));
    EXPECT_EQ(rig.i2c.GpioLowState, 0x33);
    EXPECT_EQ(rig.board().engine().lowValue(), 0x33);
    ASSERT_TRUE(rig.i2c.I2cStart());
    rig.i2c.FlushMpsseCommands();
    EXPECT_EQ(rig.board().engine().lowValue() & 0x30, 0x30);
}

TEST(MpsseGpio, ReadsTheBoardSignatureAndPulsesTheNimReset) {
    SimRig rig(kvtest::oneBoard("g"));
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.i2c.ReadGpioHigh() & 0x0C, 0x04);
    EXPECT_EQ(rig.i2c.ReadGpioLow() & 0xC0, 0x00);
    const auto waitedBefore = rig.clock.elapsedUs();
    ASSERT_TRUE(rig.i2c.ResetNim());
    EXPECT_GE(rig.clock.elapsedUs() - waitedBefore, 10'000);
    EXPECT_EQ(rig.board().engine().highValue(), 0x6F);
}

TEST(MpsseI2cLock, TransactionWaitsForTheLockHolderAndTheHolderMayReenter) {
    SimRig rig;
    sim::RegisterFileDevice demod(16);
    rig.board().attach(0xD0, &demod);
    ASSERT_TRUE(rig.start());

    std::unique_lock hold(rig.i2c.I2cLock);
    // Re-entrant: the holder's own transaction goes through.
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF000, 0x01));
    std::atomic<bool> done{false};
    std::thread other([&] {
        rig.i2c.WriteRegister16(0xD0, 0xF001, 0x02);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    hold.unlock();
    other.join();
    EXPECT_EQ(demod.reg(0xF001), 0x02);
}

}  // namespace
