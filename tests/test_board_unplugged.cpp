// A board unplugged while channel B streams, through the libftdi1 backend over a model of the
// chip and the TS reader with the program's chain of sinks: the reader mails the data lost, the
// recording is closed holding whole blocks of the stream in order, nothing hangs or spins, and
// the calls the window makes on the board afterwards come back at once and say it is gone.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "boardlink/usb_devices.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "stream/player_feed.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"
#include "tests/fifo_fake_board.h"

namespace {

using namespace std::chrono_literals;
using d2xx::FT_DEVICE_NOT_FOUND;
using d2xx::FT_HANDLE;
using d2xx::FT_INVALID_HANDLE;
using d2xx::FT_IO_ERROR;
using d2xx::FT_OK;
using d2xx::FT_STATUS;
using kvtest::FifoFakeBoard;
using stream::TsBlockSize;
using stream::TsPacketSize;

constexpr std::uint64_t kRate = 10'000'000;
constexpr auto kQuantum = 100us;
// Generous: only a machine that has stopped would take this long.
constexpr auto kBound = 60s;
// A call on a board that is gone has nothing to wait for. The bound stays under the backend's
// own two-second wait for transfers to come back, so a call that waits on the dead device shows.
constexpr auto kCallBound = 1s;

template <typename Condition>
bool waitFor(Condition condition, std::chrono::nanoseconds bound = kBound) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

template <typename Call>
auto timed(Call call, std::chrono::nanoseconds& took) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    took = std::chrono::steady_clock::now() - start;
    return result;
}

// The driver as the program sees it, counting the channel polls a reader makes: a reader that
// spins on a dead channel shows as thousands of them.
class CountingLibrary final : public d2xx::Library {
  public:
    explicit CountingLibrary(d2xx::Library& inner) : m_inner(inner) {}

    std::uint64_t polls() const { return m_polls.load(); }

    FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        return m_inner.ListDevicesCount(count);
    }
    FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                std::uint32_t flags) override {
        return m_inner.ListDeviceByIndex(index, buffer, bufferSize, flags);
    }
    FT_STATUS Open(int index, FT_HANDLE& handle) override { return m_inner.Open(index, handle); }
    FT_STATUS Close(FT_HANDLE handle) override { return m_inner.Close(handle); }
    FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                   std::uint32_t& bytesRead) override {
        ++m_polls;
        return m_inner.Read(handle, buffer, count, bytesRead);
    }
    FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                    std::uint32_t& bytesWritten) override {
        return m_inner.Write(handle, buffer, count, bytesWritten);
    }
    FT_STATUS ResetDevice(FT_HANDLE handle) override { return m_inner.ResetDevice(handle); }
    FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override {
        return m_inner.Purge(handle, mask);
    }
    FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        return m_inner.SetTimeouts(handle, readMs, writeMs);
    }
    FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        ++m_polls;
        return m_inner.GetQueueStatus(handle, bytesWaiting);
    }
    FT_STATUS WaitQueueStatus(FT_HANDLE handle, std::uint32_t timeoutUs,
                              std::uint32_t& bytesWaiting) override {
        ++m_polls;
        return m_inner.WaitQueueStatus(handle, timeoutUs, bytesWaiting);
    }
    FT_STATUS StopInTask(FT_HANDLE handle) override { return m_inner.StopInTask(handle); }
    FT_STATUS RestartInTask(FT_HANDLE handle) override { return m_inner.RestartInTask(handle); }
    FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        return m_inner.CreateDeviceInfoList(count);
    }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t index, d2xx::DeviceInfo& info) override {
        return m_inner.GetDeviceInfoDetail(index, info);
    }
    FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t& version) override {
        return m_inner.GetDriverVersion(handle, version);
    }
    FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        return m_inner.GetLibraryVersion(version);
    }
    FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                        std::uint32_t& bytesRead) override {
        return m_inner.EE_UARead(handle, buffer, size, bytesRead);
    }
    FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t& size) override {
        return m_inner.EE_UASize(handle, size);
    }
    FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) override {
        return m_inner.SetLatencyTimer(handle, ms);
    }
    FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override {
        return m_inner.SetBitMode(handle, mask, mode);
    }
    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize,
                               std::uint32_t outSize) override {
        return m_inner.SetUSBParameters(handle, inSize, outSize);
    }

  private:
    d2xx::Library& m_inner;
    std::atomic<std::uint64_t> m_polls{0};
};

// The board behind the libftdi1 backend, with both channels opened as the start-up opens them.
struct BoardRig {
    BoardRig() {
        EXPECT_EQ(usb.GetFTDeviceCount(), FT_OK);
        EXPECT_EQ(usb.FtDeviceCount, 2u);
        EXPECT_EQ(usb.OpenDeviceA(0), FT_OK);
        EXPECT_EQ(usb.OpenDeviceB(1), FT_OK);
    }

    // Moves the fake clock one step and lets the backend put its transfers back on the wire.
    bool tick() {
        board.advance(kQuantum);
        return board.waitSettled(d2xx::kInTransfers, kBound);
    }

    bool eventThreadRunning() { return backend->inStreamCounters(usb.FtHandleB).readerRunning; }

    FifoFakeBoard board{kRate};
    std::unique_ptr<d2xx::FtdiLibrary> backend = d2xx::createFtdiLibrary(board.bus());
    CountingLibrary library{*backend};
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb{library, boxes};
};

// The reader with the program's chain of sinks, the recording armed into a folder of its own.
struct ReaderRig {
    explicit ReaderRig(BoardRig& board, const QString& folder) {
        recorder.setFolder(folder);
        recorder.setOmId(QStringLiteral("UNPLUG"));
        recorder.RecordArmed = true;
        // Fast enough for reads that do not wait for queued bytes first.
        state.SymbolRateKs = 2000;
        reader = std::make_unique<stream::TsReader>(board.usb, state, mail);
        reader->setSinks({&capture, &recorder, &udp, &feed});
    }

    stream::TsReaderState state;
    stream::ReaderMailbox mail;
    stream::PsiCapture capture{state.TsSyncErrors, mail};
    stream::Recorder recorder;
    stream::UdpOutput udp{state, mail};
    stream::PlayerFeed feed;
    // Declared last: it ends before the sinks it hands blocks to.
    std::unique_ptr<stream::TsReader> reader;
};

TEST(BoardUnpluggedMidStream, TheReaderMailsTheLossAndLeavesWholeBlocksOfTheStreamRecorded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BoardRig rig;
    ReaderRig r(rig, dir.path());

    // As the program starts it: paused until the first TS lock, then let go. The fake clock has
    // not moved yet, so the first byte read is the stream's first.
    r.reader->start(true);
    ASSERT_TRUE(r.reader->waitPaused(static_cast<int>(kBound / 1ms)));
    r.reader->resume();
    ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kBound));

    // About 1500 blocks, several of the recorder's writes to its file.
    constexpr std::int64_t kStreamed = 2'000'000;
    // The fake clock waits for a reader slowed by a loaded machine: the backend's ring is not
    // what this test is about.
    constexpr std::uint64_t kAhead = 1'000'000;
    const auto giveUp = std::chrono::steady_clock::now() + kBound;
    while (r.state.TsTotalBytes.load() < kStreamed) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << r.state.TsTotalBytes.load();
        const auto handedOn = static_cast<std::uint64_t>(r.state.TsTotalBytes.load());
        if (rig.board.bytesProduced() < handedOn + kAhead) {
            ASSERT_TRUE(rig.tick());
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    ASSERT_TRUE(r.recorder.RecordFileOpen.load());

    // Unplugged with bytes still on their way: in the chip, in transfers, in the ring.
    ASSERT_TRUE(rig.tick());
    rig.board.unplug();

    stream::ReaderMailbox::Mail mail;
    ASSERT_TRUE(waitFor([&] {
        stream::ReaderMailbox::Mail more = r.mail.take();
        mail.dataLost = mail.dataLost || more.dataLost;
        if (more.failedStatus) {
            mail.failedStatus = more.failedStatus;
        }
        mail.boxes += more.boxes;
        return mail.dataLost;
    }));
    EXPECT_EQ(mail.failedStatus, FT_IO_ERROR);
    EXPECT_TRUE(mail.boxes.isEmpty()) << mail.boxes.join('|').toStdString();
    // The recording was closed by the failure itself, not left for the reader's end.
    EXPECT_FALSE(r.recorder.RecordFileOpen.load());
    EXPECT_FALSE(r.recorder.RecordArmed.load());

    // The backend's event thread ends, and with it every wait on the USB events.
    ASSERT_TRUE(waitFor([&] { return !rig.eventThreadRunning(); }));
    const std::uint64_t eventsAfter = rig.board.handleEventsCalls();
    const std::int64_t bytesAfter = r.state.TsTotalBytes.load();

    // Watched for a while: whatever the reader does with the dead channel, it hands nothing on
    // and does not spin. Its polls sleep 8 ms each; a loaded machine only makes them fewer.
    const auto watchStart = std::chrono::steady_clock::now();
    const std::uint64_t pollsAtStart = rig.library.polls();
    std::this_thread::sleep_for(500ms);
    const auto watchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - watchStart)
                               .count();
    EXPECT_LE(rig.library.polls() - pollsAtStart, static_cast<std::uint64_t>(watchedMs / 4 + 4));
    EXPECT_EQ(rig.board.handleEventsCalls(), eventsAfter);
    EXPECT_EQ(r.state.TsTotalBytes.load(), bytesAfter);

    // Told to end, as the window does at its exit, the reader ends well within a read time-out.
    std::chrono::nanoseconds took{};
    EXPECT_TRUE(timed([&] { return r.reader->stopWithin(static_cast<int>(kBound / 1ms)); }, took));
    EXPECT_LT(took, kCallBound);
    EXPECT_FALSE(r.state.TsThreadRunning.load());

    // The recording: every block handed on and nothing else, each a run of whole packets of the
    // stream, in order from its first byte.
    QFile file(r.recorder.lastFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.recorder.lastFilePath().toStdString();
    const QByteArray data = file.readAll();
    EXPECT_GE(data.size(), kStreamed);
    EXPECT_EQ(data.size() % static_cast<qsizetype>(TsBlockSize), 0) << data.size();
    EXPECT_EQ(data.size(), r.state.TsTotalBytes.load());
    qsizetype unsynced = 0;
    for (qsizetype p = 0; p < data.size(); p += static_cast<qsizetype>(TsPacketSize)) {
        unsynced += static_cast<std::uint8_t>(data[p]) != stream::TsSyncByte;
    }
    EXPECT_EQ(unsynced, 0);
    qsizetype firstMismatch = -1;
    for (qsizetype i = 0; i < data.size() && firstMismatch < 0; ++i) {
        if (static_cast<std::uint8_t>(data[i]) !=
            FifoFakeBoard::patternByte(static_cast<std::uint64_t>(i))) {
            firstMismatch = i;
        }
    }
    EXPECT_EQ(firstMismatch, -1);

    // Then the channels are closed and the backend let go of, each at once.
    EXPECT_EQ(timed([&] { return rig.usb.CloseDeviceB(); }, took), FT_OK);
    EXPECT_LT(took, kCallBound);
    EXPECT_EQ(timed([&] { return rig.usb.CloseDeviceA(); }, took), FT_OK);
    EXPECT_LT(took, kCallBound);
    timed(
        [&] {
            rig.backend.reset();
            return true;
        },
        took);
    EXPECT_LT(took, kCallBound);
    EXPECT_TRUE(rig.boxes.texts.isEmpty()) << rig.boxes.texts.join('|').toStdString();
}

// What the window's exit asks of a board that went while streaming, with the reader stopped.
struct GoneCall {
    const char* name;
    std::function<FT_STATUS(boardlink::UsbDevices&)> call;
    FT_STATUS expected;
};

void PrintTo(const GoneCall& c, std::ostream* os) {
    *os << c.name;
}

class WindowCallOnAGoneBoard : public testing::TestWithParam<GoneCall> {};

TEST_P(WindowCallOnAGoneBoard, ComesBackAtOnceWithItsStatus) {
    const GoneCall& c = GetParam();
    BoardRig rig;
    // The reader had already turned error boxes off.
    rig.usb.ShowFtErrors = false;
    ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kBound));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(rig.tick());
    }
    rig.board.unplug();
    // The backend has taken the transfers that came back failed.
    ASSERT_TRUE(rig.board.waitSettled(0, kBound));

    std::chrono::nanoseconds took{};
    EXPECT_EQ(timed([&] { return c.call(rig.usb); }, took), c.expected);
    EXPECT_LT(took, kCallBound);

    // The exit closes both channels whatever came before; each close lets its handle go.
    for (const FT_HANDLE handle : {rig.usb.FtHandleA, rig.usb.FtHandleB}) {
        const FT_STATUS closed = timed([&] { return rig.library.Close(handle); }, took);
        EXPECT_TRUE(closed == FT_OK || closed == FT_INVALID_HANDLE) << closed;
        EXPECT_LT(took, kCallBound);
        EXPECT_EQ(rig.library.Close(handle), FT_INVALID_HANDLE);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exit, WindowCallOnAGoneBoard,
    testing::Values(
        GoneCall{"PurgeRxA", [](boardlink::UsbDevices& u) { return u.PurgeRxA(); }, FT_IO_ERROR},
        GoneCall{"PurgeRxB", [](boardlink::UsbDevices& u) { return u.PurgeRxB(); }, FT_IO_ERROR},
        GoneCall{"PurgeTxA", [](boardlink::UsbDevices& u) { return u.PurgeTxA(); }, FT_IO_ERROR},
        GoneCall{"PurgeTxB", [](boardlink::UsbDevices& u) { return u.PurgeTxB(); }, FT_IO_ERROR},
        GoneCall{"StopInTaskB", [](boardlink::UsbDevices& u) { return u.StopInTaskB(); },
                 FT_IO_ERROR},
        GoneCall{"GetQueueStatusA", [](boardlink::UsbDevices& u) { return u.GetQueueStatusA(); },
                 FT_IO_ERROR},
        GoneCall{"GetQueueStatusB", [](boardlink::UsbDevices& u) { return u.GetQueueStatusB(); },
                 FT_IO_ERROR},
        GoneCall{"WaitQueueStatusA",
                 [](boardlink::UsbDevices& u) { return u.WaitQueueStatusA(200'000); }, FT_IO_ERROR},
        // A close lets the handle go whether or not the device is still there, so it succeeds
        // and the exit shows no box for it.
        GoneCall{"CloseA", [](boardlink::UsbDevices& u) { return u.CloseDeviceA(); }, FT_OK},
        GoneCall{"CloseB", [](boardlink::UsbDevices& u) { return u.CloseDeviceB(); }, FT_OK}),
    [](const testing::TestParamInfo<GoneCall>& param) { return param.param.name; });

// After the unplug no board opens: not from the list made before it, nor from a new one.
TEST(BoardUnpluggedMidStream, ALaterOpenFindsNoDevice) {
    for (const bool listedAgain : {false, true}) {
        SCOPED_TRACE(listedAgain ? "listed again" : "old list");
        BoardRig rig;
        rig.usb.ShowFtErrors = false;
        ASSERT_TRUE(rig.board.waitSettled(d2xx::kInTransfers, kBound));
        ASSERT_TRUE(rig.tick());
        rig.board.unplug();
        EXPECT_EQ(rig.usb.CloseDeviceB(), FT_OK);
        EXPECT_EQ(rig.usb.CloseDeviceA(), FT_OK);
        if (listedAgain) {
            EXPECT_EQ(rig.usb.GetFTDeviceCount(), FT_OK);
            EXPECT_EQ(rig.usb.FtDeviceCount, 0u);
        }
        std::chrono::nanoseconds took{};
        EXPECT_EQ(timed([&] { return rig.usb.OpenDeviceA(0); }, took), FT_DEVICE_NOT_FOUND);
        EXPECT_LT(took, kCallBound);
        EXPECT_EQ(rig.usb.OpenDeviceB(1), FT_DEVICE_NOT_FOUND);
    }
}

}  // namespace
