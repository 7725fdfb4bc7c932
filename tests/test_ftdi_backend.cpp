// The libftdi1 backend's channel B over a model of the chip's FIFO: the stream arrives whole
// and in order at the board's top rate, and purge, stop, restart, time-outs and an unplugged
// board behave as the stream reader expects of the vendor driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/usb_devices.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "tests/fifo_fake_board.h"

namespace {

using namespace std::chrono_literals;
using d2xx::FT_HANDLE;
using d2xx::FT_IO_ERROR;
using d2xx::FT_OK;
using d2xx::FT_STATUS;
using kvtest::FifoFakeBoard;

constexpr std::uint64_t kTopRate = 40'000'000;
// Shorter than the 102 us the FIFO takes to fill at the top rate.
constexpr auto kQuantum = 50us;
// Generous: only a machine that has stopped would take this long to hand a transfer back.
constexpr auto kSettleBound = 30s;

// A backend over the fake board with both channels open.
struct Rig {
    explicit Rig(std::uint64_t rate) : board(rate), library(d2xx::createFtdiLibrary(board.bus())) {
        std::uint32_t count = 0;
        EXPECT_EQ(library->ListDevicesCount(count), FT_OK);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(library->Open(0, handleA), FT_OK);
        EXPECT_EQ(library->Open(1, handleB), FT_OK);
        EXPECT_EQ(library->SetTimeouts(handleB, 100, 100), FT_OK);
    }

    // Moves the fake clock in quanta, letting the backend take each completion and put as many
    // transfers back on the wire before the next quantum.
    void stream(std::chrono::nanoseconds total, std::size_t inFlight = d2xx::kInTransfers) {
        ASSERT_TRUE(board.waitSettled(inFlight, kSettleBound));
        for (std::chrono::nanoseconds t{0}; t < total; t += kQuantum) {
            board.advance(kQuantum);
            ASSERT_TRUE(board.waitSettled(inFlight, kSettleBound));
        }
    }

    std::uint32_t queued() {
        std::uint32_t bytes = 0;
        EXPECT_EQ(library->GetQueueStatus(handleB, bytes), FT_OK);
        return bytes;
    }

    FifoFakeBoard board;
    std::unique_ptr<d2xx::FtdiLibrary> library;
    FT_HANDLE handleA = 0;
    FT_HANDLE handleB = 0;
};

TEST(FtdiChannelB, TenSecondsAtTheTopRateArriveWholeAndInOrder) {
    Rig rig(kTopRate);
    std::atomic<std::uint64_t> target{UINT64_MAX};
    std::atomic<FT_STATUS> readerStatus{FT_OK};
    std::uint64_t received = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t firstMismatch = UINT64_MAX;

    // Reads as the stream reader does: asks what is queued, then reads up to a block.
    std::thread reader([&] {
        std::vector<std::uint8_t> block(1316);
        const auto giveUp = std::chrono::steady_clock::now() + 10min;
        while (received < target.load() && std::chrono::steady_clock::now() < giveUp) {
            std::uint32_t queued = 0;
            FT_STATUS status = rig.library->GetQueueStatus(rig.handleB, queued);
            std::uint32_t got = 0;
            if (status == FT_OK) {
                const auto want = std::clamp<std::uint32_t>(queued, 1, block.size());
                status = rig.library->Read(rig.handleB, block.data(), want, got);
            }
            if (status != FT_OK) {
                readerStatus = status;
                return;
            }
            for (std::uint32_t i = 0; i < got; ++i, ++received) {
                if (block[i] != FifoFakeBoard::patternByte(received)) {
                    firstMismatch = std::min(firstMismatch, received);
                    ++mismatches;
                }
            }
        }
    });

    // Should an assertion end the test early, the reader is told to stop and is joined.
    struct JoinReader {
        std::thread& thread;
        std::atomic<std::uint64_t>& target;
        ~JoinReader() {
            if (thread.joinable()) {
                target = 0;
                thread.join();
            }
        }
    } joinReader{reader, target};

    constexpr auto kTotal = 10s;
    ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kSettleBound));
    for (std::chrono::nanoseconds t{0}; t < kTotal; t += kQuantum) {
        rig.board.advance(kQuantum);
        ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kSettleBound));
        // The fake clock waits for a reader slowed by a loaded machine, as the wall clock
        // would not: the ring is not what this test measures.
        while (rig.queued() > d2xx::kInRingBytes / 2) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // The stream ends; the latency timer sends the FIFO's last bytes.
    rig.board.setRate(0);
    for (int i = 0; i < 100 && rig.board.fifoFill() > 0; ++i) {
        rig.board.advance(1ms);
        ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kSettleBound));
    }
    target = rig.board.bytesProduced();
    reader.join();

    EXPECT_EQ(rig.board.bytesProduced(), kTopRate * 10);
    EXPECT_EQ(rig.board.bytesLostInFifo(), 0u);
    const d2xx::InStreamCounters counters = rig.library->inStreamCounters(rig.handleB);
    EXPECT_EQ(counters.bytesLost, 0u);
    EXPECT_EQ(counters.bytesReceived, kTopRate * 10);
    EXPECT_EQ(readerStatus.load(), FT_OK);
    EXPECT_EQ(received, kTopRate * 10);
    EXPECT_EQ(mismatches, 0u) << "first at byte " << firstMismatch;
}

TEST(FtdiChannelB, StatusBytesAreTakenOutOfEveryPacket) {
    // Two full packets and a short one: the short one comes with the latency timer.
    const std::uint64_t bytes = 2 * FifoFakeBoard::kPacketData + 100;
    Rig rig(bytes * 1000);
    rig.board.advance(1ms);
    ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kSettleBound));
    rig.board.setRate(0);
    rig.stream(3ms);
    ASSERT_EQ(rig.queued(), bytes);
    std::vector<std::uint8_t> got(bytes);
    std::uint32_t n = 0;
    ASSERT_EQ(rig.library->Read(rig.handleB, got.data(), bytes, n), FT_OK);
    ASSERT_EQ(n, bytes);
    for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i], FifoFakeBoard::patternByte(i)) << "at " << i;
    }
}

TEST(FtdiChannelB, ARingLeftUnreadKeepsItsOldestBytesAndCountsTheRest) {
    Rig rig(kTopRate);
    // 18 MB into a 16 MB ring that nobody reads.
    rig.stream(450ms);
    ASSERT_EQ(rig.queued(), d2xx::kInRingBytes);
    EXPECT_EQ(rig.board.bytesLostInFifo(), 0u) << "the chip keeps up; only the ring overflows";
    const d2xx::InStreamCounters counters = rig.library->inStreamCounters(rig.handleB);
    // All but what sits in the transfer being filled.
    EXPECT_LE(counters.bytesReceived, rig.board.bytesSent());
    EXPECT_GE(counters.bytesReceived + d2xx::kInTransferBytes, rig.board.bytesSent());
    EXPECT_EQ(counters.bytesLost, counters.bytesReceived - d2xx::kInRingBytes);
    std::vector<std::uint8_t> ring(d2xx::kInRingBytes);
    std::uint32_t got = 0;
    ASSERT_EQ(rig.library->Read(rig.handleB, ring.data(), ring.size(), got), FT_OK);
    ASSERT_EQ(got, d2xx::kInRingBytes);
    for (std::uint32_t i = 0; i < got; ++i) {
        ASSERT_EQ(ring[i], FifoFakeBoard::patternByte(i)) << "at " << i;
    }
}

// What the stream reader does to channel B between two streams, and what the ring holds after.
struct ControlCase {
    const char* name;
    std::function<FT_STATUS(Rig&)> control;
    // The transfers the backend keeps on the wire after the call.
    std::size_t inFlightAfter;
    bool emptiedByControl;
    bool fillsAfter;
};

void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

class FtdiChannelBControl : public testing::TestWithParam<ControlCase> {};

TEST_P(FtdiChannelBControl, RingFollowsTheCall) {
    const ControlCase& c = GetParam();
    Rig rig(kTopRate);
    rig.stream(5ms);
    ASSERT_GT(rig.queued(), 0u);
    ASSERT_EQ(c.control(rig), FT_OK);
    const std::uint32_t afterControl = rig.queued();
    if (c.emptiedByControl) {
        EXPECT_EQ(afterControl, 0u);
        EXPECT_EQ(rig.board.fifoFill(), 0u) << "the chip's FIFO is purged with the ring";
    } else {
        EXPECT_GT(afterControl, 0u);
    }

    rig.stream(5ms, c.inFlightAfter);
    EXPECT_EQ(rig.board.pendingTransfers(), c.inFlightAfter);
    const std::uint32_t later = rig.queued();
    if (c.fillsAfter) {
        // 5 ms at 40 MB/s less what may still sit in the transfer being filled.
        EXPECT_GE(later + d2xx::kInTransferBytes, afterControl + 200'000u);
    } else {
        EXPECT_EQ(later, afterControl) << "nothing is handed on while stopped";
        EXPECT_GT(rig.board.bytesLostInFifo(), 0u) << "the chip's FIFO overflows instead";
    }
    std::vector<std::uint8_t> block(later);
    std::uint32_t got = 0;
    EXPECT_EQ(rig.library->Read(rig.handleB, block.data(), later, got), FT_OK);
    EXPECT_EQ(got, later);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FtdiChannelBControl,
    testing::Values(ControlCase{"PurgeRx",
                                [](Rig& r) {
                                    return r.library->Purge(r.handleB, d2xx::FT_PURGE_RX);
                                },
                                d2xx::kInTransfers, true, true},
                    ControlCase{"Stop", [](Rig& r) { return r.library->StopInTask(r.handleB); }, 0,
                                false, false},
                    ControlCase{"StopPurge",
                                [](Rig& r) {
                                    const FT_STATUS stop = r.library->StopInTask(r.handleB);
                                    return stop != FT_OK
                                               ? stop
                                               : r.library->Purge(r.handleB, d2xx::FT_PURGE_RX);
                                },
                                0, true, false},
                    ControlCase{"StopPurgeRestart",
                                [](Rig& r) {
                                    r.library->StopInTask(r.handleB);
                                    r.library->Purge(r.handleB, d2xx::FT_PURGE_RX);
                                    return r.library->RestartInTask(r.handleB);
                                },
                                d2xx::kInTransfers, true, true}),
    [](const testing::TestParamInfo<ControlCase>& param) { return param.param.name; });

TEST(FtdiChannelB, ReadWithNothingWaitingWaitsItsTimeOutWithoutSpinning) {
    Rig rig(0);
    ASSERT_EQ(rig.library->SetTimeouts(rig.handleB, 300, 300), FT_OK);
    const std::uint64_t callsBefore = rig.board.handleEventsCalls();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> block(1316);
    std::uint32_t got = 1;
    EXPECT_EQ(rig.library->Read(rig.handleB, block.data(), 1316, got), FT_OK);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, 0u);
    EXPECT_GE(waited, 300ms);
    // The event thread waits for USB in slices of 100 ms: a spinning one would call thousands
    // of times. Wall time may stretch on a loaded machine, so the bound follows what was waited.
    const auto slices = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 100;
    EXPECT_LE(rig.board.handleEventsCalls() - callsBefore, static_cast<std::uint64_t>(slices + 3));
}

// A board unplugged mid-stream: every call on either channel says so, and nothing hangs.
struct GoneCase {
    const char* name;
    std::function<FT_STATUS(Rig&)> call;
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class FtdiDeviceGone : public testing::TestWithParam<GoneCase> {};

TEST_P(FtdiDeviceGone, CallFailsWithAnIoError) {
    Rig rig(kTopRate);
    rig.stream(2ms);
    ASSERT_GT(rig.queued(), 0u);
    rig.board.unplug();
    // The backend has taken the transfers that came back failed.
    ASSERT_TRUE(rig.board.waitSettled(0, kSettleBound));
    EXPECT_EQ(GetParam().call(rig), FT_IO_ERROR);
    // The event thread ends once its transfers are back.
    const auto giveUp = std::chrono::steady_clock::now() + kSettleBound;
    while (rig.library->inStreamCounters(rig.handleB).readerRunning &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(rig.library->inStreamCounters(rig.handleB).readerRunning);
    EXPECT_EQ(rig.library->Close(rig.handleB), FT_OK);
}

std::uint8_t g_block[1316];

INSTANTIATE_TEST_SUITE_P(
    Calls, FtdiDeviceGone,
    testing::Values(
        GoneCase{"ReadB",
                 [](Rig& r) {
                     std::uint32_t got = 0;
                     return r.library->Read(r.handleB, g_block, sizeof g_block, got);
                 }},
        GoneCase{"QueueStatusB",
                 [](Rig& r) {
                     std::uint32_t bytes = 0;
                     return r.library->GetQueueStatus(r.handleB, bytes);
                 }},
        GoneCase{"PurgeRxB", [](Rig& r) { return r.library->Purge(r.handleB, d2xx::FT_PURGE_RX); }},
        GoneCase{"StopInTaskB", [](Rig& r) { return r.library->StopInTask(r.handleB); }},
        GoneCase{"RestartInTaskB", [](Rig& r) { return r.library->RestartInTask(r.handleB); }},
        // The I2C master latches a lost board on a failed queue status of channel A.
        GoneCase{"QueueStatusA",
                 [](Rig& r) {
                     std::uint32_t bytes = 0;
                     return r.library->GetQueueStatus(r.handleA, bytes);
                 }},
        GoneCase{"ReadA",
                 [](Rig& r) {
                     std::uint32_t got = 0;
                     return r.library->Read(r.handleA, g_block, 3, got);
                 }},
        GoneCase{"WriteA",
                 [](Rig& r) {
                     std::uint32_t written = 0;
                     return r.library->Write(r.handleA, g_block, 3, written);
                 }}),
    [](const testing::TestParamInfo<GoneCase>& param) { return param.param.name; });

// The I2C master latches the board as lost when channel A's calls fail, over this backend as
// over the simulator.
TEST(FtdiDeviceGoneChannelA, TheI2cMasterLatchesTheBoardLost) {
    Rig rig(kTopRate);
    platform::FastDelayClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb(*rig.library, boxes);
    boardlink::MpsseI2c i2c(usb, clock, boxes);
    ASSERT_EQ(usb.OpenDeviceA(0), FT_OK);
    i2c.ChannelAOpen = true;
    rig.board.unplug();
    std::uint8_t value = 0;
    EXPECT_FALSE(i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_TRUE(i2c.channelALost());
    EXPECT_EQ(i2c.lostStatus(), FT_IO_ERROR);
}

}  // namespace
