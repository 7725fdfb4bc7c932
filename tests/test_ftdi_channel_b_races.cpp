// Channel B of the libftdi1 backend with every thread that meets on it at once: the clock of the
// chip model, the backend's event thread, a stream reader, the resets the reader's owner makes
// between streams, and an unplug. Run under the race checker.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/d2xx/ftdi_backend.h"
#include "tests/fifo_fake_board.h"

namespace {

using namespace std::chrono_literals;
using d2xx::FT_IO_ERROR;
using d2xx::FT_OK;
using d2xx::FT_STATUS;

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds bound = 60s) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(FtdiChannelBRaces, ReaderResetsAndUnplugMeetWithoutHangOrRace) {
    kvtest::FifoFakeBoard board(40'000'000);
    auto library = d2xx::createFtdiLibrary(board.bus());
    std::uint32_t count = 0;
    d2xx::FT_HANDLE handle = 0;
    ASSERT_EQ(library->ListDevicesCount(count), FT_OK);
    ASSERT_EQ(library->Open(1, handle), FT_OK);
    ASSERT_EQ(library->SetTimeouts(handle, 20, 20), FT_OK);

    std::atomic<bool> ticking{true};
    std::thread clock([&] {
        while (ticking.load()) {
            board.advance(50us);
            board.waitSettled(0, 30s);
        }
    });

    std::atomic<FT_STATUS> readerEnd{FT_OK};
    std::atomic<std::uint64_t> bytesRead{0};
    std::thread reader([&] {
        std::vector<std::uint8_t> block(1316);
        const auto giveUp = std::chrono::steady_clock::now() + 5min;
        while (std::chrono::steady_clock::now() < giveUp) {
            std::uint32_t queued = 0;
            FT_STATUS status = library->GetQueueStatus(handle, queued);
            std::uint32_t got = 0;
            if (status == FT_OK) {
                status = library->Read(handle, block.data(),
                                       static_cast<std::uint32_t>(block.size()), got);
            }
            if (status != FT_OK) {
                readerEnd = status;
                return;
            }
            bytesRead += got;
        }
    });

    // Should an assertion end the test early, the board goes and both threads are joined.
    struct JoinAll {
        kvtest::FifoFakeBoard& board;
        std::thread& reader;
        std::thread& clock;
        std::atomic<bool>& ticking;
        ~JoinAll() {
            board.unplug();
            if (reader.joinable()) {
                reader.join();
            }
            ticking = false;
            if (clock.joinable()) {
                clock.join();
            }
        }
    } joinAll{board, reader, clock, ticking};

    // The resets the stream reader's owner makes between two streams, while it reads.
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t before = bytesRead.load();
        ASSERT_TRUE(waitFor([&] { return bytesRead.load() > before + 100'000; }));
        EXPECT_EQ(library->StopInTask(handle), FT_OK);
        EXPECT_EQ(library->Purge(handle, d2xx::FT_PURGE_RX), FT_OK);
        EXPECT_EQ(library->RestartInTask(handle), FT_OK);
    }
    const std::uint64_t before = bytesRead.load();
    ASSERT_TRUE(waitFor([&] { return bytesRead.load() > before + 100'000; }));
    board.unplug();

    reader.join();
    EXPECT_EQ(readerEnd.load(), FT_IO_ERROR);
    EXPECT_TRUE(waitFor([&] { return !library->inStreamCounters(handle).readerRunning; }));
    EXPECT_EQ(library->Close(handle), FT_OK);
}

}  // namespace
