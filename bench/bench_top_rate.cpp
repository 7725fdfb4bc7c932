// Channel B at the top of the board's range, against the simulated board: how many bytes a
// second the simulator can hand a reader when time runs as fast as it can go (its top rate,
// the FT2232H's 40 MB/s the mark), and a 20 s recording of the densest station at the highest
// symbol rate (and of one past it at 37 MB/s) through the TS reader and its sinks on the real
// clock, with the packets lost and the reader thread's CPU.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "boardlink/demod_settings.h"
#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv6120.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/signal_measurements.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "stream/loopback_guard.h"
#include "stream/player_feed.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

namespace {

constexpr std::uint32_t kTopSymbolRateKs = 45'000;
// Past what the receiver accepts, near the top of the chip's symbol-rate word at 135 MHz: with
// 32APSK 9/10 some 37 MB/s, the FT2232H's class of rate.
constexpr std::uint32_t kBoardClassSymbolRateKs = 67'000;
constexpr std::uint32_t kStationKhz = 1'255'000;
constexpr std::uint16_t kPath2 = 512;

// One NIM 5 board with the densest DVB-S2 station at this symbol rate: at the highest one the
// receiver accepts some 25 MB/s.
sim::Scenario topRateStation(std::uint32_t symbolRateKs = kTopSymbolRateKs) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards.resize(1);
    sim::SignalSpec& station = scenario.boards[0].sky.at(0);
    scenario.boards[0].sky.resize(1);
    station.frequencyKhz = kStationKhz;
    station.symbolRateKs = symbolRateKs;
    station.standard = sim::DvbStandard::DvbS2;
    station.modcod = *sim::modcodFromName(sim::DvbStandard::DvbS2, "32APSK 9/10");
    station.cnDb = 20;
    return scenario;
}

// The board started and its demodulator searching for the station, as the receiver's
// tuning entry leaves it (tuner below the carrier, derotator at the expected offset).
struct TopRateBoard {
    explicit TopRateBoard(std::uint32_t rateKs = kTopSymbolRateKs)
        : symbolRateKs(rateKs),
          library(topRateStation(rateKs)),
          usb(library, boxes),
          i2c(usb, clock, boxes) {}

    bool tune() {
        if (usb.OpenDeviceA(0) != d2xx::FT_OK) {
            return false;
        }
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        if (!i2c.InitMpsseI2c()) {
            return false;
        }
        driver.DemodAddress = 0xD2;
        std::uint32_t sfrInit = 0;
        std::uint32_t actualKhz = 0;
        const std::uint32_t tunerKhz = kStationKhz - symbolRateKs / 2;
        if (!SetMasterClockStv0910(driver, 5, 0) ||
            !SetStv6120Frequency(driver, 0xC0, tunerKhz, actualKhz)) {
            return false;
        }
        if (symbolRateKs <= kTopSymbolRateKs) {
            if (!SetSymbolRateStv0910(driver, symbolRateKs, 5, sfrInit)) {
                return false;
            }
        } else {
            // Beyond the setter: the window as words, up to the largest the chip holds.
            const double wordsPerSps = 65536.0 / driver.MasterClockStv0910;
            if (!writeWord(0xF45E, static_cast<std::int32_t>(symbolRateKs * 1000 * wordsPerSps)) ||
                !writeWord(0xF460, 0x7FFF) ||
                !writeWord(0xF462, static_cast<std::int32_t>(symbolRateKs * 900 * wordsPerSps))) {
                return false;
            }
        }
        const double offsetHz = (double(actualKhz) - kStationKhz) * 1000;
        const auto init =
            static_cast<std::int32_t>(std::lround(-offsetHz * 65536 / driver.MasterClockStv0910));
        const std::int32_t up = init >= 0 ? 2 * init : 0;
        const std::int32_t low = init >= 0 ? 0 : 2 * init;
        std::uint8_t carcfg = 0;
        return writeWord(0xF448, init) &&
               driver.Read_register(driver.DemodAddress, 0xF438 - kPath2, carcfg) &&
               driver.Write_register(driver.DemodAddress, 0xF438 - kPath2,
                                     static_cast<std::uint8_t>((carcfg & 0x0F) | 0x40)) &&
               writeWord(0xF442, up) && writeWord(0xF446, low) &&
               boardlink::WriteDemodMode(driver, 0x15, kPath2) && usb.OpenDeviceB(1) == d2xx::FT_OK;
    }
    bool writeWord(std::uint16_t path1High, std::int32_t word) {
        const auto high = static_cast<std::uint16_t>(path1High - kPath2);
        return driver.Write_register(driver.DemodAddress, high,
                                     static_cast<std::uint8_t>((word >> 8) & 0xFF)) &&
               driver.Write_register(driver.DemodAddress, static_cast<std::uint16_t>(high + 1),
                                     static_cast<std::uint8_t>(word & 0xFF));
    }
    bool locked() {
        std::uint8_t ts = 0;
        return driver.Read_register(driver.DemodAddress, 0xF581 - kPath2, ts) &&
               (ts & 0x81) == 0x81;
    }

    std::uint32_t symbolRateKs;
    sim::SimLibrary library;
    platform::FastDelayClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb;
    boardlink::MpsseI2c i2c;
    boardlink::Stv09xxDriver driver{i2c};
};

// The simulator's top rate: the clock moved on by 1 ms of the station at a time, each step
// pumped, as fast as a reader on its own thread takes the bytes in 1316-byte reads; the pump
// waits while the driver's queue holds more than half a megabyte, so nothing is lost.
void BM_SimChannelTopRate(benchmark::State& state) {
    TopRateBoard board;
    sim::ManualTime time;
    board.library.setTimeSource(time.source());
    if (!board.tune()) {
        state.SkipWithError("the board did not start");
        return;
    }
    time.advance(std::chrono::seconds(1));
    if (!board.locked()) {
        state.SkipWithError("the station did not lock");
        return;
    }
    sim::ChannelB& channel = board.library.board(0).channelB();
    // The second since the lock, more than the queue holds, is not part of the figure.
    board.library.pump();
    channel.purge();
    const std::uint64_t overrunBefore = channel.bytesOverrun();
    board.library.SetTimeouts(board.usb.FtHandleB, 100, 100);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> taken{0};
    std::thread reader([&] {
        std::array<std::uint8_t, 1316> block{};
        while (!stop.load(std::memory_order_relaxed)) {
            std::uint32_t got = 0;
            board.library.Read(board.usb.FtHandleB, block.data(), block.size(), got);
            taken.fetch_add(got, std::memory_order_relaxed);
        }
    });
    constexpr std::uint32_t kHighWater = 1 << 19;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t first = taken.load();
    for (auto _ : state) {
        // 100 ms of the station.
        for (int step = 0; step < 100; ++step) {
            while (channel.queued() > kHighWater) {
                std::this_thread::yield();
            }
            time.advance(std::chrono::milliseconds(1));
            board.library.pump();
        }
    }
    while (channel.queued() > 0) {
        std::this_thread::yield();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    reader.join();
    const double bytes = double(taken.load() - first);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["top_rate_MBps"] = bytes / seconds / 1e6;
    state.counters["station_MBps"] = sim::tsBitrate(topRateStation().boards[0].sky[0]) / 8e6;
    state.counters["overrun_bytes"] = double(channel.bytesOverrun() - overrunBefore);
}
BENCHMARK(BM_SimChannelTopRate)->UseRealTime()->Unit(benchmark::kMillisecond);

// The thread's CPU seconds so far, from /proc (utime + stime in clock ticks).
double threadCpuSeconds(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 3.. after the name; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The last sink: notes the reader's thread and counts the breaks in each PID's continuity.
class ContinuityProbe final : public stream::TsSink {
  public:
    void takeBlock(const stream::TsBlock& block) override {
        if (tid.load() == 0) {
            tid = gettid();
        }
        for (std::size_t p = 0; p < stream::TsPacketsPerBlock; ++p) {
            const std::uint8_t* packet = block.data() + p * stream::TsPacketSize;
            const unsigned pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
            if (pid == 0x1FFF || (packet[3] & 0x10) == 0) {
                continue;
            }
            const int counter = packet[3] & 0x0F;
            if (m_last[pid] >= 0 && counter != ((m_last[pid] + 1) & 0x0F)) {
                breaks.fetch_add(1, std::memory_order_relaxed);
            }
            m_last[pid] = counter;
        }
    }
    std::atomic<pid_t> tid{0};
    std::atomic<std::uint64_t> breaks{0};

  private:
    std::array<int, 0x2000> m_last = [] {
        std::array<int, 0x2000> a{};
        a.fill(-1);
        return a;
    }();
};

// 20 s of the station recorded (argument: its symbol rate in kS/s), on the real clock: the
// simulator's pacing thread hands the stream over at the station's rate, the TS reader takes it and
// hands every block to the PSI capture, the recording, the UDP output (off) and the player feed.
// Packets lost: the bytes the driver's queue had no room for, the reader's sync errors and
// incomplete blocks, and the continuity breaks the last sink sees. The reader's CPU: its thread's,
// percent of one core.
void BM_RecordTopRate(benchmark::State& state) {
    for (auto _ : state) {
        const auto symbolRateKs = static_cast<std::uint32_t>(state.range(0));
        TopRateBoard board(symbolRateKs);
        if (!board.tune()) {
            state.SkipWithError("the board did not start");
            return;
        }
        for (int i = 0; i < 200 && !board.locked(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!board.locked()) {
            state.SkipWithError("the station did not lock");
            return;
        }
        QTemporaryDir folder;
        stream::TsReaderState ts;
        ts.SymbolRateKs = symbolRateKs;
        stream::ReaderMailbox mail;
        stream::PsiCapture capture(ts.TsSyncErrors, mail);
        capture.AnalysisLimit = stream::AnalysisLimitMax;
        stream::Recorder recorder;
        recorder.setFolder(folder.path());
        recorder.setOmId(QStringLiteral("BENCH"));
        recorder.RecordArmed = true;
        stream::UdpOutput udp(ts, mail);
        stream::PlayerFeed feed;
        ContinuityProbe probe;
        stream::TsReader reader(board.usb, ts, mail);
        reader.setSinks({&capture, &recorder, &udp, &feed, &probe});
        reader.start(false);
        for (int i = 0; i < 500 && probe.tid.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const pid_t tid = probe.tid.load();
        // From the first block on: what came before the reader purged the channel is not
        // the recording's.
        sim::ChannelB& channel = board.library.board(0).channelB();
        const std::uint64_t overrunBefore = channel.bytesOverrun();
        const std::uint64_t breaksBefore = probe.breaks.load();
        const int syncBefore = ts.TsSyncErrors.load();
        const int incompleteBefore = ts.TsIncompleteChunks.load();
        const double cpuBefore = tid != 0 ? threadCpuSeconds(tid) : 0;
        const std::int64_t bytesBefore = ts.TsTotalBytes.load();
        const auto start = std::chrono::steady_clock::now();
        // Channel A busy meanwhile, as the measurement tick and the constellation keep it:
        // register reads a millisecond apart, each holding the simulator's lock.
        std::atomic<bool> recording{true};
        std::thread channelA([&] {
            while (recording.load()) {
                std::uint8_t value = 0;
                board.driver.Read_register(board.driver.DemodAddress, 0xF402 - kPath2, value);
                board.driver.Read_register(board.driver.DemodAddress, 0xF403 - kPath2, value);
                board.driver.Read_register(board.driver.DemodAddress, 0xF412 - kPath2, value);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(20));
        const double cpu = tid != 0 ? threadCpuSeconds(tid) - cpuBefore : 0;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t bytes = ts.TsTotalBytes.load() - bytesBefore;
        recording = false;
        channelA.join();
        recorder.RecordArmed = false;
        reader.stop();

        const double overrun =
            double(channel.bytesOverrun() - overrunBefore) / stream::TsPacketSize;
        const double breaks = double(probe.breaks.load() - breaksBefore);
        state.counters["packets_lost"] = overrun + (ts.TsSyncErrors.load() - syncBefore) +
                                         (ts.TsIncompleteChunks.load() - incompleteBefore) * 7.0 +
                                         breaks;
        state.counters["overrun_packets"] = overrun;
        state.counters["continuity_breaks"] = breaks;
        state.counters["reader_cpu_pct"] = 100 * cpu / seconds;
        state.counters["recorded_MBps"] = double(bytes) / seconds / 1e6;
        state.counters["station_MBps"] =
            sim::tsBitrate(topRateStation(symbolRateKs).boards[0].sky[0]) / 8e6;
    }
}
BENCHMARK(BM_RecordTopRate)
    ->ArgName("symbolRateKs")
    ->Arg(kTopSymbolRateKs)
    ->Arg(kBoardClassSymbolRateKs)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // The UDP output in the chain stays off; were it on, it would keep to this machine.
    qputenv(stream::kLoopbackOnlyVariable, "1");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
