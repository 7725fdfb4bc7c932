/*
 * Tests the MPSSE I2C layer against a simulated board: the engine set-up, register and tuner
 * transactions with their retries, queued transactions that go out in one USB exchange, GPIO
 * writes, timed waits, the bus lock, and the handling of a silent engine, an unplugged board or a
 * refusing device. Most tests build a SimRig, or a fixture holding one, and attach register-file
 * or scripted devices at I2C addresses before rig.start() runs the set-up. They then call MpsseI2c
 * and check both the result and the simulator's counters of bus transactions, USB exchanges and
 * clock time. Those counters let a test tell an operation that went out at once from one that was
 * retried or split.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "tests/scripted_device.h"
#include "tests/sim_fixture.h"

using kvtest::ScriptedDevice;
using kvtest::SimRig;

namespace {

// After rig.start(), the engine must be in three-phase clocking with divisor 149 and the GPIO
// bytes at their set-up values. Both I2C lines idle high, GpioLowState mirrors the low value 0x03,
// and the set-up raised no message box.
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

// At the set-up's 200 kHz (divisor 149, divide-by-5 off) a no-data clock lasts 5 us, on data
// or not; it moves no line and asks for no reply.
TEST(MpsseEngineTime, ClocksWithNoDataTakeTheirTimeAndMoveNoLine) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    sim::MpsseEngine& engine = rig.board().engine();
    const struct {
        std::vector<std::uint8_t> command;
        std::chrono::microseconds took;
    } cases[] = {
        {{0x8E, 0x00}, std::chrono::microseconds(5)},
        {{0x8E, 0x07}, std::chrono::microseconds(40)},
        {{0x8F, 0x00, 0x00}, std::chrono::microseconds(40)},
        {{0x8F, 0x18, 0x00}, std::chrono::microseconds(1000)},
        {{0x8F, 0x00, 0x01}, std::chrono::microseconds(257 * 40)},
    };
    // 0x8E n clocks n + 1 bits, and 0x8F lo,hi clocks lo + 256·hi + 1 bytes of 8 bits. So 0x07
    // gives 8 × 5 = 40 us, 0x18 gives 25 × 8 × 5 = 1000 us, and 0x00,0x01 gives 257 × 40 us.
    for (const auto& c : cases) {
        const auto before = engine.streamTime();
        int moves = 0;
        // onLines is cleared after each write, so the lambda holding a reference to this
        // iteration's moves is never called later.
        rig.board().bus().onLines = [&](bool, bool) { ++moves; };
        engine.write(c.command.data(), c.command.size());
        rig.board().bus().onLines = nullptr;
        EXPECT_EQ(engine.streamTime() - before, c.took) << int(c.command[1]);
        EXPECT_EQ(moves, 0);
        EXPECT_TRUE(engine.replies().empty());
    }
}

// The channel is opened and flagged open by hand, skipping InitMpsseI2c, so the engine never
// enters MPSSE mode. SyncMpsse and the read must fail instead of waiting forever, and the failed
// read clears its output from 0x55 to 0.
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
    // The device, with a 16-bit register pointer, is attached before start(), so the set-up runs
    // with it on the bus.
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

    // Registers 0xF100–0xF103 hold 0x51–0x54. Multi-byte reads take consecutive registers with the
    // first as the most significant byte, so the word at 0xF100 is 0x5152 and the long is
    // 0x51525354.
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
    // Each operation first sends the whole transaction queued (one address for a write, two
    // for a read with its repeated START); the attempts of the byte-by-byte path follow.
    const auto before = rig.board().bus().transactions();
    // The totals are 1 + 11 × 13 = 144 bus transactions for the write and 2 + 26 × 26 = 678 for
    // the read. The failed read also zeroes its output, turning 0x77 into 0.
    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD6, 0xF12A, 0x38));
    EXPECT_EQ(rig.board().bus().transactions() - before, 1u + 11u * 13u);

    std::uint8_t value = 0x77;
    const auto beforeRead = rig.board().bus().transactions();
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD6, 0xF100, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rig.board().bus().transactions() - beforeRead, 2u + 26u * 26u);
}

TEST_F(RegisterTransactions, DeviceThatStopsAcknowledgingFailsFromThatTransactionOn) {
    // nackFrom counts this device's transactions from zero and refuses from index 2 on.
    rig.board().bus().nackFrom(0xD0, 2);
    EXPECT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));  // transaction 0
    std::uint8_t value = 0;
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));  // 1 acknowledged, 2 not
}

TEST(RegisterRetries, UnacknowledgedValueIsResentWithoutNewStart) {
    SimRig rig;
    ScriptedDevice device(16);
    // Byte indexes 0 and 1, the register pointer, are acknowledged, while index 2, the value, is
    // refused in every transaction, so the write fails after its whole budget.
    device.ackByte = [](int, int byteIndex) { return byteIndex < 2; };
    rig.board().attach(0xD0, &device);
    ASSERT_TRUE(rig.start());

    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    // The queued transaction ends at the refused value; 13 byte-by-byte ones follow.
    ASSERT_EQ(device.transactions, 1 + 13);
    EXPECT_EQ(device.bytesPerTransaction[0], 3);
    // Two register bytes, then the value 11 times, all after one START and address.
    for (std::size_t i = 1; i < device.bytesPerTransaction.size(); ++i) {
        EXPECT_EQ(device.bytesPerTransaction[i], 2 + 11);
    }
}

struct WordReadCase {
    // Index of the first byte-by-byte transaction, after the queued one, that the device
    // acknowledges.
    int firstGoodTransaction;
    bool succeeds;
};

class WordReadRetries : public ::testing::TestWithParam<WordReadCase> {};

// A refused attempt ends at its register byte and so is one device transaction. The queued
// transaction's two addressings come first, so attempt k is device transaction k + 2.
TEST_P(WordReadRetries, SucceedsOnlyWithinTwentySixTransactions) {
    SimRig rig;
    ScriptedDevice device(16);
    device.setReg(0xF500, 0x12);
    device.setReg(0xF501, 0x34);
    // The queued transaction, refused too, addresses the device twice (write and read address);
    // the byte-by-byte transactions are counted after it.
    const int firstGood = GetParam().firstGoodTransaction + 2;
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

// 0 and 25 succeed and 26 fails: the read gives up after 26 byte-by-byte attempts, numbered 0 to
// 25.
INSTANTIATE_TEST_SUITE_P(Limits, WordReadRetries,
                         ::testing::Values(WordReadCase{0, true}, WordReadCase{25, true},
                                           WordReadCase{26, false}),
                         [](const auto& testInfo) {
                             return "FirstGood" +
                                    std::to_string(testInfo.param.firstGoodTransaction);
                         });

// Every register operation, acknowledged and then refused at each byte of its queued
// transaction: the result and value are the same, but only the acknowledged transaction stays
// within one USB exchange (plus one per repeater write around a tuner transaction).
struct QueuedCase {
    const char* name;
    std::uint8_t address;  // where the scripted device sits
    // Width of the scripted device's register pointer: 16 for the 0xD6 cases, 8 for the others.
    int pointerBits;
    int repeaterWrites;
    // Refusable places of the queued transaction: {device transaction, byte} with -1 for the
    // address itself.
    std::vector<std::pair<int, int>> places;
    // Runs the operation; `value` gets what it read, or what the device holds after a write.
    std::function<bool(boardlink::MpsseI2c&, ScriptedDevice&, std::string& value)> run;
    // Expected text from hex(), taken from runCase's presets: 0x30 + i at register i and 0x51 + i
    // at 0xF100 + i.
    std::string want;
};

// Joins values in uppercase hex without leading zeros, separated by single spaces: {0x30, 0x35,
// 0x3B} gives "30 35 3B" and {7} gives "7". Twelve chars hold a space, the eight hex digits of a
// 32-bit value and the terminator.
std::string hex(std::initializer_list<unsigned> values) {
    std::string text;
    for (unsigned v : values) {
        char part[12];
        std::snprintf(part, sizeof part, "%s%X", text.empty() ? "" : " ", v);
        text += part;
    }
    return text;
}

std::vector<QueuedCase> queuedCases() {
    using I2c = boardlink::MpsseI2c;
    // The places where a 16-bit-pointer read can be refused: the write address, the two pointer
    // bytes, and the read address in the second device transaction. The tuner read has a single
    // pointer byte.
    const std::vector<std::pair<int, int>> read16 = {{0, -1}, {0, 0}, {0, 1}, {1, -1}};
    const std::vector<std::pair<int, int>> tunerRead = {{0, -1}, {0, 0}, {1, -1}};
    // Reads expect runCase's presets: 0xF101 holds 0x52, and tuner registers 2, 3 and 4 hold
    // 0x32–0x34. The STB6100 read returns registers 0, 5 and 11 as 0x30, 0x35 and 0x3B.
    return {
        {"ReadRegister16", 0xD6, 16, 0, read16,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint8_t b = 0;
             const bool ok = i2c.ReadRegister16(0xD6, 0xF101, b);
             v = hex({b});
             return ok;
         },
         "52"},
        {"ReadRegister16Word", 0xD6, 16, 0, read16,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint16_t w = 0;
             const bool ok = i2c.ReadRegister16Word(0xD6, 0xF100, w);
             v = hex({w});
             return ok;
         },
         "5152"},
        {"ReadRegister16Bytes3", 0xD6, 16, 0, read16,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint8_t a = 0, b = 0, c = 0;
             const bool ok = i2c.ReadRegister16Bytes3(0xD6, 0xF101, a, b, c);
             v = hex({a, b, c});
             return ok;
         },
         "52 53 54"},
        {"ReadRegister16Long", 0xD6, 16, 0, read16,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint32_t l = 0;
             const bool ok = i2c.ReadRegister16Long(0xD6, 0xF100, l);
             v = hex({l});
             return ok;
         },
         "51525354"},
        {"WriteRegister16",
         0xD6,
         16,
         0,
         {{0, -1}, {0, 0}, {0, 1}, {0, 2}},
         [](I2c& i2c, ScriptedDevice& d, std::string& v) {
             const bool ok = i2c.WriteRegister16(0xD6, 0xF12A, 0x9C);
             v = hex({d.reg(0xF12A)});
             return ok;
         },
         "9C"},
        {"WriteRegister8",
         0x78,
         8,
         0,
         {{0, -1}, {0, 0}, {0, 1}},
         [](I2c& i2c, ScriptedDevice& d, std::string& v) {
             const bool ok = i2c.WriteRegister8(0x78, 0x40, 0xA5);
             v = hex({d.reg(0x40)});
             return ok;
         },
         "A5"},
        {"WriteDeviceByte",
         0x78,
         8,
         0,
         {{0, -1}, {0, 0}},
         [](I2c& i2c, ScriptedDevice& d, std::string& v) {
             const bool ok = i2c.WriteDeviceByte(0x78, 0x07);
             // WriteDeviceByte sets the device's pointer, so its result is read from pointer()
             // rather than from a register.
             v = hex({d.pointer()});
             return ok;
         },
         "7"},
        {"WriteTunerRegister",
         0xC0,
         8,
         2,
         {{0, -1}, {0, 0}, {0, 1}},
         [](I2c& i2c, ScriptedDevice& d, std::string& v) {
             const bool ok = i2c.WriteTunerRegister(0xD0, 0xC0, 0x05, 0x7A);
             v = hex({d.reg(0x05)});
             return ok;
         },
         "7A"},
        {"ReadTunerRegister", 0xC0, 8, 2, tunerRead,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint8_t b = 0;
             const bool ok = i2c.ReadTunerRegister(0xD0, 0xC0, 0x02, b);
             v = hex({b});
             return ok;
         },
         "32"},
        {"ReadTunerRegisterD0", 0xC0, 8, 2, tunerRead,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint8_t b = 0;
             const bool ok = i2c.ReadTunerRegisterD0(0xD0, 0xC0, 0x03, b);
             v = hex({b});
             return ok;
         },
         "33"},
        {"ReadTunerRegisterD2", 0xC0, 8, 2, tunerRead,
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             std::uint8_t b = 0;
             const bool ok = i2c.ReadTunerRegisterD2(0xC0, 0x04, b);
             v = hex({b});
             return ok;
         },
         "34"},
        {"ReadStb6100Registers",
         0xC0,
         8,
         2,
         {{0, -1}},
         [](I2c& i2c, ScriptedDevice&, std::string& v) {
             // The STB6100 read writes no pointer, so its only refusable place is the address.
             std::array<std::uint8_t, 12> r{};
             const bool ok = i2c.ReadStb6100Registers(0xC0, r);
             v = hex({r[0], r[5], r[11]});
             return ok;
         },
         "30 35 3B"},
    };
}

class QueuedTransactions : public ::testing::TestWithParam<QueuedCase> {
  protected:
    // Runs the case's operation against a fresh board; refused names the place of the queued
    // transaction the device refuses, once.
    void runCase(std::optional<std::pair<int, int>> refused) {
        const QueuedCase& c = GetParam();
        SimRig rig;
        ScriptedDevice device(c.pointerBits);
        for (int i = 0; i < 12; ++i) {
            device.setReg(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(0x30 + i));
            device.setReg(static_cast<std::uint16_t>(0xF100 + i),
                          static_cast<std::uint8_t>(0x51 + i));
        }
        // The refusal is tied to one transaction index, so the fallback's later transactions are
        // acknowledged and the operation still succeeds. A byte below zero refuses the address
        // itself instead of a data byte.
        if (refused) {
            const auto [transaction, byte] = *refused;
            device.ackAddress = [=](int t) { return !(byte < 0 && t == transaction); };
            device.ackByte = [=](int t, int b) { return !(t == transaction && b == byte); };
        }
        // Register-file devices at 0xD0, 0xD2 and 0xD4 answer the repeater writes of the tuner
        // operations, whichever demodulator address those writes use.
        sim::RegisterFileDevice demods[3] = {
            sim::RegisterFileDevice(16), sim::RegisterFileDevice(16), sim::RegisterFileDevice(16)};
        rig.board().attach(0xD0, &demods[0]);
        rig.board().attach(0xD2, &demods[1]);
        rig.board().attach(0xD4, &demods[2]);
        rig.board().attach(c.address, &device);
        ASSERT_TRUE(rig.start());

        const auto before = rig.board().countersA().exchanges;
        std::string value;
        EXPECT_TRUE(c.run(rig.i2c, device, value));
        EXPECT_EQ(value, c.want);
        // Counts channel-A exchanges: exactly 1 + repeaterWrites when every byte is acknowledged,
        // and more when a refusal sent the operation down the byte-by-byte path.
        const auto exchanges = rig.board().countersA().exchanges - before;
        if (refused) {
            EXPECT_GT(exchanges, std::uint64_t(1 + c.repeaterWrites));
        } else {
            EXPECT_EQ(exchanges, std::uint64_t(1 + c.repeaterWrites));
        }
    }
};

TEST_P(QueuedTransactions, AcknowledgedInOneExchange) {
    runCase(std::nullopt);
}

TEST_P(QueuedTransactions, RefusedAtEachByteFallsBackToTheSameOutcome) {
    for (const auto& place : GetParam().places) {
        SCOPED_TRACE("refused at transaction " + std::to_string(place.first) + ", byte " +
                     std::to_string(place.second));
        runCase(place);
    }
}

// Each instance is named after its operation.
INSTANTIATE_TEST_SUITE_P(Operations, QueuedTransactions, ::testing::ValuesIn(queuedCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(QueuedTransactions, SixteenSymbolReadsGoOutInOneExchange) {
    SimRig rig;
    ScriptedDevice device(16);
    device.setReg(0xF402, 0x12);
    device.setReg(0xF403, 0xEE);
    // The read of the fifth symbol is refused once, at its register byte.
    device.ackByte = [](int transaction, int byte) { return !(transaction == 8 && byte == 0); };
    rig.board().attach(0xD0, &device);
    ASSERT_TRUE(rig.start());
    std::array<std::uint16_t, 16> words{};
    std::array<bool, 16> ok{};

    const auto before = rig.board().countersA();
    EXPECT_TRUE(rig.i2c.ReadRegister16Words(0xD0, 0xF402, words, ok));
    const auto after = rig.board().countersA();
    for (std::size_t k = 0; k < words.size(); ++k) {
        EXPECT_TRUE(ok[k]) << k;
        // Every word reads 0x12EE because all sixteen reads target the same 0xF402 pair, 0x12 then
        // 0xEE.
        EXPECT_EQ(words[k], 0x12EE) << k;
    }
    EXPECT_GT(after.exchanges - before.exchanges, 1u);  // the refused one again on its own

    // With nothing refused, the sixteen reads cost one exchange, made of one write and one read on
    // channel A.
    device.ackByte = [](int, int) { return true; };
    const auto clean = rig.board().countersA();
    EXPECT_TRUE(rig.i2c.ReadRegister16Words(0xD0, 0xF402, words, ok));
    EXPECT_EQ(rig.board().countersA().exchanges - clean.exchanges, 1u);
    EXPECT_EQ(rig.board().countersA().writes - clean.writes, 1u);
    EXPECT_EQ(rig.board().countersA().reads - clean.reads, 1u);
}

// Reads of several registers in one exchange give what the same reads one by one give, and
// a refused read is done again on its own.
TEST(QueuedTransactions, ASeriesOfRegistersReadsAsTheSingleReadsDo) {
    struct Case {
        const char* name;
        int bytesEach;
        int refusedTransaction;  // -1: none
    };
    const Case cases[] = {{"byte pairs", 1, -1},
                          {"byte pairs, one refused", 1, 6},
                          {"words", 2, -1},
                          {"words, one refused", 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        ScriptedDevice device(16);
        const std::uint8_t values[] = {0x11, 0x40, 0x2B, 0x5C};
        for (int k = 0; k < 4; ++k) {
            device.setReg(static_cast<std::uint16_t>(0xF488 + k), values[k]);
        }
        rig.board().attach(0xD0, &device);
        ASSERT_TRUE(rig.start());
        const std::vector<std::uint16_t> regs =
            c.bytesEach == 1 ? std::vector<std::uint16_t>{0xF488, 0xF489, 0xF48A, 0xF488}
                             : std::vector<std::uint16_t>{0xF488, 0xF48A, 0xF488};
        // expected(reg, i) is the i-th byte from reg, so a word read at 0xF48A gives 0x2B and then
        // 0x5C.
        const auto expected = [&](std::uint16_t reg, int i) { return values[reg - 0xF488 + i]; };

        // With two transactions per read, refusing transaction 6 hits the fourth byte read (0xF488
        // again) and refusing transaction 4 hits the third word read.
        const int refused = c.refusedTransaction;
        device.ackByte = [refused](int transaction, int byte) {
            return !(transaction == refused && byte == 0);
        };
        std::vector<std::uint8_t> bytes(regs.size() * std::size_t(c.bytesEach));
        // A plain bool array is used because the packed storage of std::vector<bool> cannot back a
        // std::span<bool>; the () zero-initialises it.
        std::unique_ptr<bool[]> ok(new bool[regs.size()]());
        const auto before = rig.board().countersA();
        EXPECT_TRUE(rig.i2c.ReadRegister16Series(0xD0, regs, c.bytesEach, bytes,
                                                 std::span<bool>(ok.get(), regs.size())));
        const auto exchanges = rig.board().countersA().exchanges - before.exchanges;
        for (std::size_t k = 0; k < regs.size(); ++k) {
            EXPECT_TRUE(ok[k]) << k;
            for (int i = 0; i < c.bytesEach; ++i) {
                EXPECT_EQ(bytes[k * std::size_t(c.bytesEach) + std::size_t(i)],
                          expected(regs[k], i))
                    << k << "/" << i;
            }
        }
        if (refused < 0) {
            EXPECT_EQ(exchanges, 1u);
        } else {
            EXPECT_GT(exchanges, 1u);
        }
    }
}

class TunerAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.board().attach(demodAddress, &demod);
        rig.board().attach(0xC0, &tuner);
        ASSERT_TRUE(rig.start());
    }
    // The repeater values the demodulator received at 0xF12A, in write order.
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
    // Each operation opens the repeater and closes it afterwards: 0xB8/0x38 for the write and for
    // ReadTunerRegister, 0xC8/0x48 for ReadTunerRegisterD0.
    EXPECT_EQ(repeaterWrites(), (std::vector<std::uint8_t>{0xB8, 0x38, 0xB8, 0x38, 0xC8, 0x48}));
}

TEST_F(TunerAccess, AbsentTunerFailsButStillClosesTheRepeater) {
    std::uint8_t value = 0x99;
    // Unlike a failed ReadRegister16, a failed tuner read leaves its output untouched at 0x99, and
    // the closing write still follows the opening one.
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
    // The demodulator at 0xD2 last received 0x38, the closing value, at its repeater register.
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
    // No write reaches the tuner, and the demodulator at 0xD4 ends with 0x48 at its repeater
    // register.
    EXPECT_TRUE(tuner.writes().empty());
    EXPECT_EQ(demod.reg(0xF12A), 0x48);
}

TEST(MpsseI2cNoCounter, DelaysReportFailureAndRepeaterOperationsStop) {
    // Without a high-resolution counter, every timed wait fails.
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

// A counter that moves 1 us per reading and counts the readings: a spin shows as many.
class CountingClock final : public platform::DelayClock {
  public:
    bool counterPresent() const override { return true; }
    std::int64_t counterFrequency() const override { return 1'000'000; }
    // Every reading is counted and advances time by 1 us, and tickMs reads the counter too, so
    // readings equals the microseconds spent polling. Sleeps move time on without a reading.
    std::int64_t counterNow() override {
        ++readings;
        return ++nowUs;
    }
    std::uint32_t tickMs() override { return static_cast<std::uint32_t>(counterNow() / 1000); }
    void sleepMs(std::uint32_t ms) override { nowUs += std::int64_t{ms} * 1000; }
    void sleepUs(std::uint32_t us) override { nowUs += us; }
    std::int64_t nowUs = 0;
    int readings = 0;
};

TEST(DelayMicroseconds, SleepsAndSpinsOnlyTheLastFractionOfAMillisecond) {
    for (std::uint32_t us : {1u, 150u, 1000u, 21'000u, 500'000u}) {
        CountingClock clock;
        EXPECT_TRUE(platform::delayMicroseconds(clock, us));
        EXPECT_GE(clock.nowUs, us) << us;
        // For delays up to 500 000 us, the target is reached with at most 220 readings, so at most
        // about 220 us are spun and the rest is slept.
        EXPECT_LE(clock.readings, 220) << us;  // about 200 us of spinning at most
    }
}

TEST(CounterToUs, HoldsOnAMachineUpForMonths) {
    struct Case {
        std::int64_t count;
        std::int64_t frequency;
        std::int64_t us;
    };
    // Computing count × 1e6 first would overflow int64 for the one-year count (3.15e16 × 1e6 is
    // beyond 9.2e18), so these values hold only if counterToUs avoids that product. Results
    // truncate toward zero: 1 999 ns gives 1 us and -2 500 ns gives -2.
    const Case cases[] = {
        {0, 1'000'000'000, 0},
        {1'999, 1'000'000'000, 1},
        {10'461'271'818'547, 1'000'000'000, 10'461'271'818},          // up for about three hours
        {31'536'000'000'000'000, 1'000'000'000, 31'536'000'000'000},  // up for a year
        {86'400'000'000'000, 1'000'000, 86'400'000'000'000},          // a microsecond counter
        {-2'500, 1'000'000'000, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::counterToUs(c.count, c.frequency), c.us) << c.count;
    }
}

// The steady counter as the real clock reads it: nanoseconds since a boot a week ago.
class UptimeClock final : public platform::DelayClock {
  public:
    bool counterPresent() const override { return true; }
    std::int64_t counterFrequency() const override { return 1'000'000'000; }
    std::int64_t counterNow() override { return m_ns += 500'000; }
    std::uint32_t tickMs() override { return static_cast<std::uint32_t>(counterNow() / 1'000'000); }
    void sleepMs(std::uint32_t ms) override { m_ns += std::int64_t{ms} * 1'000'000; }
    void sleepUs(std::uint32_t us) override { m_ns += std::int64_t{us} * 1000; }

  private:
    // Starts at seven days in nanoseconds, 604 800 000 000 000, and each counterNow advances 0.5
    // ms.
    std::int64_t m_ns = std::int64_t{7} * 86'400 * 1'000'000'000;
};

TEST(LostChannelOperations, TheDeadlinesHoldOnAMachineUpForAWeek) {
    sim::SimLibrary library(kvtest::oneBoard());
    UptimeClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb(library, boxes);
    boardlink::MpsseI2c i2c(usb, clock, boxes);
    sim::RegisterFileDevice demod(16);
    library.board(0).attach(0xD0, &demod);
    ASSERT_EQ(usb.OpenDeviceA(0), d2xx::FT_OK);
    i2c.ChannelAOpen = true;
    i2c.MpsseClockDivisor = 149;
    ASSERT_TRUE(i2c.InitMpsseI2c());

    // A device that stops answering is paused, then probed again after its pause.
    auto& bus = library.board(0).bus();
    // Refusal starts at the device's current transaction count, so every transaction from the next
    // one on is refused.
    bus.nackFrom(0xD0, bus.deviceTransactions(0xD0));
    std::uint8_t value = 0;
    for (int i = 0; i < boardlink::MpsseI2c::kDeviceFailuresBeforePause; ++i) {
        EXPECT_FALSE(i2c.ReadRegister16(0xD0, 0xF100, value));
    }
    ASSERT_EQ(i2c.pausedDevices(), std::vector<std::uint8_t>{0xD0});
    // UINT64_MAX as the start index means the device never refuses again.
    bus.nackFrom(0xD0, UINT64_MAX);
    // Sleeping 100 ms past the first pause lets the next write go out as a probe and succeed,
    // which clears the pause.
    clock.sleepUs(static_cast<std::uint32_t>(boardlink::MpsseI2c::kFirstPauseUs + 100'000));
    EXPECT_TRUE(i2c.WriteRegister16(0xD0, 0xF100, 0x01));
    EXPECT_TRUE(i2c.pausedDevices().empty());

    // A silent engine is latched as lost.
    library.board(0).engine().setSilent(true);
    EXPECT_FALSE(i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_TRUE(i2c.channelALost());
}

// After CloseChannelA, start and stop queue nothing (MpsseCommandLength stays 0), and the register
// operations fail without a USB write.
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

    // The second write raises the bits in 0x90 and leaves the bits in 0x61 as the first write left
    // them.
    ASSERT_TRUE(rig.i2c.WriteGpioHigh(0x90, false, true));
    const std::uint8_t lnb = rig.board().engine().highValue();
    EXPECT_EQ(lnb & 0x90, 0x90);
    EXPECT_EQ(lnb & 0x61, after & 0x61);
}

TEST(MpsseGpio, LowUpperWriteKeepsTheI2cLinesAndTravelsWithStart) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    // 0x30 goes into the upper bits of the low byte: 0x03 | 0x30 is 0x33, keeping the set-up's
    // 0x03.
    ASSERT_TRUE(rig.i2c.WriteGpioLowUpper(0x30));
    EXPECT_EQ(rig.i2c.GpioLowState, 0x33);
    EXPECT_EQ(rig.board().engine().lowValue(), 0x33);
    ASSERT_TRUE(rig.i2c.I2cStart());
    // The start condition rewrites the low byte, and bits 0x30 are still set after the flush, so
    // I2cStart carries GpioLowState's upper bits.
    rig.i2c.FlushMpsseCommands();
    EXPECT_EQ(rig.board().engine().lowValue() & 0x30, 0x30);
}

TEST(MpsseGpio, ReadsTheBoardSignatureAndPulsesTheNimReset) {
    // The board from oneBoard("g") reads 0x04 in the high bits 0x0C and 0 in the low bits 0xC0.
    SimRig rig(kvtest::oneBoard("g"));
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.i2c.ReadGpioHigh() & 0x0C, 0x04);
    EXPECT_EQ(rig.i2c.ReadGpioLow() & 0xC0, 0x00);
    const auto waitedBefore = rig.clock.elapsedUs();
    // The reset pulse waits at least 10 ms and ends with the high byte back at its set-up value,
    // 0x6F.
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
    // The other thread's write must block on the lock: after 50 ms it has not finished, and it
    // completes only once the hold is released.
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

// A channel whose engine falls silent, or whose board is unplugged, after the set-up: every
// operation ends within a second of waiting, the channel is latched lost after a few polls
// without answer, and from then on nothing more goes out until it is tried again.
class LostChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.board().attach(0xD0, &demod);
        rig.board().attach(0xC0, &tuner);
        ASSERT_TRUE(rig.start());
        // Puts a known 0x38 at 0xF12A, which the retry test reads back.
        ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    }
    SimRig rig;
    sim::RegisterFileDevice demod{16};
    sim::RegisterFileDevice tuner{8};
};

TEST(LostChannelOperations, EachEndsWithinASecondAndTheLossIsLatched) {
    using Op = std::function<bool(boardlink::MpsseI2c&)>;
    // The operations cover demodulator reads and writes, a device byte to 0x4E where nothing is
    // attached, and the tuner operations through the repeater.
    const std::pair<const char*, Op> ops[] = {
        {"ReadRegister16",
         [](auto& i2c) {
             std::uint8_t v = 0;
             return i2c.ReadRegister16(0xD0, 0xF100, v);
         }},
        {"ReadRegister16Long",
         [](auto& i2c) {
             std::uint32_t v = 0;
             return i2c.ReadRegister16Long(0xD0, 0xF100, v);
         }},
        {"WriteRegister16", [](auto& i2c) { return i2c.WriteRegister16(0xD0, 0xF12A, 0x38); }},
        {"WriteDeviceByte", [](auto& i2c) { return i2c.WriteDeviceByte(0x4E, 0x41); }},
        {"ReadTunerRegister",
         [](auto& i2c) {
             std::uint8_t v = 0;
             return i2c.ReadTunerRegister(0xD0, 0xC0, 0x00, v);
         }},
        {"WriteTunerRegister",
         [](auto& i2c) { return i2c.WriteTunerRegister(0xD0, 0xC0, 0x01, 0x02); }},
    };
    for (const bool unplugged : {false, true}) {
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(std::string(name) + (unplugged ? ", unplugged" : ", silent"));
            // A fresh rig for each case, since the loss stays latched on the rig.
            SimRig rig;
            sim::RegisterFileDevice demod(16);
            sim::RegisterFileDevice tuner(8);
            rig.board().attach(0xD0, &demod);
            rig.board().attach(0xC0, &tuner);
            ASSERT_TRUE(rig.start());
            if (unplugged) {
                // The unplug goes through channelB(). The latched status is then FT_IO_ERROR,
                // while a silent engine leaves FT_OK.
                rig.board().channelB().unplug();
            } else {
                rig.board().engine().setSilent(true);
            }
            const auto before = rig.clock.elapsedUs();
            EXPECT_FALSE(op(rig.i2c));
            EXPECT_LT(rig.clock.elapsedUs() - before, 1'000'000);
            EXPECT_TRUE(rig.i2c.channelALost());
            EXPECT_EQ(rig.i2c.lostStatus(), unplugged ? d2xx::FT_IO_ERROR : d2xx::FT_OK);
            // Each loss raises exactly one notice.
            EXPECT_EQ(rig.i2c.takeNotices().size(), 1);

            // Latched: the next operation fails at once, without a USB call or a wait.
            const auto writes = rig.board().countersA().writes;
            const auto at = rig.clock.elapsedUs();
            EXPECT_FALSE(op(rig.i2c));
            EXPECT_EQ(rig.i2c.ReadGpioHigh(), 0);
            EXPECT_FALSE(rig.i2c.ResetNim());
            EXPECT_EQ(rig.board().countersA().writes, writes);
            EXPECT_EQ(rig.clock.elapsedUs(), at);
        }
    }
}

// With the engine silent, the first read latches the loss, and takeNotices empties the notice list
// before the retries.
TEST_F(LostChannel, ARetryAnswersOnceTheEngineDoesAgain) {
    rig.board().engine().setSilent(true);
    std::uint8_t value = 0;
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));
    ASSERT_TRUE(rig.i2c.channelALost());
    rig.i2c.takeNotices();

    // Still silent: the retry's set-up fails and the channel stays lost.
    EXPECT_FALSE(rig.i2c.RetryChannel());
    EXPECT_TRUE(rig.i2c.channelALost());
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));

    rig.board().engine().setSilent(false);
    EXPECT_TRUE(rig.i2c.RetryChannel());
    EXPECT_FALSE(rig.i2c.channelALost());
    EXPECT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));
    EXPECT_EQ(value, 0x38);
}

TEST_F(LostChannel, ASlowReplyIsNotALoss) {
    // Two polls without answer, then an answer: the count starts again.
    rig.board().engine().setSilent(true);
    EXPECT_EQ(rig.i2c.ReadGpioHigh(), 0);
    EXPECT_EQ(rig.i2c.ReadGpioHigh(), 0);
    rig.board().engine().setSilent(false);
    EXPECT_NE(rig.i2c.ReadGpioHigh(), 0);
    rig.board().engine().setSilent(true);
    EXPECT_EQ(rig.i2c.ReadGpioHigh(), 0);
    EXPECT_EQ(rig.i2c.ReadGpioHigh(), 0);
    // Two polls in a row without an answer do not latch the loss, and the answer in between
    // restarted the count.
    EXPECT_FALSE(rig.i2c.channelALost());
}

// A device that answered and then refuses every byte is left alone for a while instead of
// being hammered, and named in a notice; it is probed again after its pause, which doubles up
// to a limit while it keeps refusing.
TEST_F(LostChannel, ADeviceThatStopsAnsweringIsPausedAndNamed) {
    auto& bus = rig.board().bus();
    bus.nackFrom(0xD0, bus.deviceTransactions(0xD0));
    std::uint8_t value = 0;
    // kDeviceFailuresBeforePause failed reads in a row pause the device and raise one notice,
    // while the channel itself stays up.
    for (int i = 0; i < boardlink::MpsseI2c::kDeviceFailuresBeforePause; ++i) {
        EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    }
    EXPECT_EQ(rig.i2c.takeNotices(),
              QStringList{"I2C device at $D0 stopped answering: it is tried again every few "
                          "seconds"});
    EXPECT_EQ(rig.i2c.pausedDevices(), std::vector<std::uint8_t>{0xD0});
    EXPECT_FALSE(rig.i2c.channelALost());

    // Paused: no traffic at all, for reads, writes and the repeater alike.
    const auto transactions = bus.transactions();
    EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_FALSE(rig.i2c.WriteRegister16(0xD0, 0xF100, 1));
    EXPECT_FALSE(rig.i2c.ReadTunerRegister(0xD0, 0xC0, 0x00, value));
    EXPECT_EQ(bus.transactions(), transactions);
    // Other devices are not held up.
    EXPECT_TRUE(rig.i2c.WriteDeviceByte(0xC0, 0x00));

    // The pauses: 1 s, then 2, 4 and 8 s at most; one probe after each.
    std::int64_t pause = boardlink::MpsseI2c::kFirstPauseUs;
    for (int probe = 0; probe < 5; ++probe) {
        SCOPED_TRACE(probe);
        // For each probe, a read 50 ms before the pause ends sends nothing. A read 50 ms after it
        // goes to the bus and fails, which starts the next, doubled pause.
        rig.clock.sleepUs(static_cast<std::uint32_t>(pause - 50'000));
        const auto early = bus.transactions();
        EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
        EXPECT_EQ(bus.transactions(), early);
        rig.clock.sleepUs(100'000);
        EXPECT_FALSE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
        EXPECT_GT(bus.transactions(), early);
        pause = std::min(pause * 2, boardlink::MpsseI2c::kLongestPauseUs);
    }
    // Refused probes raise no further notice.
    EXPECT_TRUE(rig.i2c.takeNotices().isEmpty());

    // Answering again: the next probe goes through and says so.
    bus.nackFrom(0xD0, UINT64_MAX);
    // Waiting the longest pause covers whichever pause is running.
    rig.clock.sleepUs(static_cast<std::uint32_t>(boardlink::MpsseI2c::kLongestPauseUs));
    EXPECT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF12A, value));
    EXPECT_EQ(rig.i2c.takeNotices(), QStringList{"I2C device at $D0 answers again"});
    EXPECT_TRUE(rig.i2c.pausedDevices().empty());
}

TEST_F(LostChannel, AnAbsentDeviceIsPausedWithoutANotice) {
    std::uint8_t value = 0;
    // A device that never answered is paused after these four failures, with no notice because it
    // never stopped answering.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(rig.i2c.ReadRegister16(0xD6, 0xF100, value));
    }
    EXPECT_EQ(rig.i2c.pausedDevices(), std::vector<std::uint8_t>{0xD6});
    EXPECT_TRUE(rig.i2c.takeNotices().isEmpty());
    // A retry of the channel gives every device its chance again.
    EXPECT_TRUE(rig.i2c.RetryChannel());
    EXPECT_TRUE(rig.i2c.pausedDevices().empty());
}

}  // namespace

namespace {

// Waiting for a reply on a channel with a real round trip sleeps on the driver until the reply
// is in: a few looks at the queue per transaction, not a spin of thousands, whatever the trip.
TEST(ReplyWait, SleepsOnTheDriverInsteadOfPolling) {
    // Runs on the real steady clock with a simulated round trip of 1 to 5 ms. Each read must be a
    // single exchange with fewer than 10 looks at the reply queue, whatever the round trip.
    for (const std::uint32_t roundTripUs : {1000u, 3000u, 5000u}) {
        SCOPED_TRACE(roundTripUs);
        sim::Scenario scenario = kvtest::oneBoard();
        scenario.boards[0].roundTripMicros = roundTripUs;
        sim::SimLibrary library(scenario);
        platform::SteadyDelayClock clock;
        platform::RecordingMessageBoxes boxes;
        boardlink::UsbDevices usb(library, boxes);
        boardlink::MpsseI2c i2c(usb, clock, boxes);
        sim::RegisterFileDevice demod(16);
        library.board(0).attach(0xD0, &demod);
        ASSERT_EQ(usb.OpenDeviceA(0), d2xx::FT_OK);
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        ASSERT_TRUE(i2c.InitMpsseI2c());
        // Puts a known 0x5A at 0xF12A for the measured read to return.
        ASSERT_TRUE(i2c.WriteRegister16(0xD0, 0xF12A, 0x5A));

        const sim::ChannelCounters before = library.board(0).countersA();
        std::uint8_t value = 0;
        ASSERT_TRUE(i2c.ReadRegister16(0xD0, 0xF12A, value));
        EXPECT_EQ(value, 0x5A);
        const sim::ChannelCounters after = library.board(0).countersA();
        EXPECT_EQ(after.exchanges - before.exchanges, 1u);
        EXPECT_LT(after.queueLooks - before.queueLooks, 10u);
    }
}

}  // namespace
