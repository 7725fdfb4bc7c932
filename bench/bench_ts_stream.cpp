// The TS path's speed: the reader handing blocks on to its sinks (realign, count, then capture,
// record, UDP and gather) from an in-memory channel, and the analysis over a full capture ring,
// each against a memcpy of the same bytes in the same run.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/ts_source.h"
#include "stream/player_feed.h"
#include "stream/psi_analysis.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_parser.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

namespace {

// A multiplex as the simulator makes it, looping: PSI tables, video, audio and null packets.
std::vector<std::uint8_t> multiplex(std::size_t packets) {
    sim::SyntheticTs source(2'000'000);
    std::vector<std::uint8_t> bytes(packets * stream::TsPacketSize);
    for (std::size_t p = 0; p < packets; ++p) {
        source.next(bytes.data() + p * stream::TsPacketSize);
    }
    return bytes;
}

// Channel B as a driver whose queue is never empty: every read is served at once from memory.
class MemoryChannel final : public d2xx::Library {
  public:
    explicit MemoryChannel(std::vector<std::uint8_t> stream) : m_stream(std::move(stream)) {}

    using S = d2xx::FT_STATUS;
    using H = d2xx::FT_HANDLE;
    S Read(H, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& bytesRead) override {
        bytesRead = count;
        while (count > 0) {
            const std::size_t n = std::min<std::size_t>(count, m_stream.size() - m_at);
            std::memcpy(buffer, m_stream.data() + m_at, n);
            buffer += n;
            count -= static_cast<std::uint32_t>(n);
            m_at = (m_at + n) % m_stream.size();
        }
        return d2xx::FT_OK;
    }
    S GetQueueStatus(H, std::uint32_t& bytesWaiting) override {
        bytesWaiting = 1 << 16;
        return d2xx::FT_OK;
    }
    S Open(int, H& handle) override {
        handle = 2;
        return d2xx::FT_OK;
    }
    S ListDevicesCount(std::uint32_t& count) override {
        count = 1;
        return d2xx::FT_OK;
    }
    S ListDeviceByIndex(std::uint32_t, char*, std::size_t, std::uint32_t) override { return 0; }
    S Close(H) override { return 0; }
    S Write(H, const std::uint8_t*, std::uint32_t, std::uint32_t& written) override {
        written = 0;
        return 0;
    }
    S ResetDevice(H) override { return 0; }
    S Purge(H, std::uint32_t) override { return 0; }
    S SetTimeouts(H, std::uint32_t, std::uint32_t) override { return 0; }
    S StopInTask(H) override { return 0; }
    S RestartInTask(H) override { return 0; }
    S CreateDeviceInfoList(std::uint32_t& count) override {
        count = 1;
        return 0;
    }
    S GetDeviceInfoDetail(std::uint32_t, d2xx::DeviceInfo&) override { return 0; }
    S GetDriverVersion(H, std::uint32_t& version) override {
        version = 0;
        return 0;
    }
    S GetLibraryVersion(std::uint32_t& version) override {
        version = 0;
        return 0;
    }
    S EE_UARead(H, std::uint8_t*, std::uint32_t, std::uint32_t& read) override {
        read = 0;
        return 0;
    }
    S EE_UASize(H, std::uint32_t& size) override {
        size = 0;
        return 0;
    }
    S SetLatencyTimer(H, std::uint8_t) override { return 0; }
    S SetBitMode(H, std::uint8_t, std::uint8_t) override { return 0; }
    S SetUSBParameters(H, std::uint32_t, std::uint32_t) override { return 0; }

  private:
    std::vector<std::uint8_t> m_stream;
    std::size_t m_at = 0;
};

// Seconds to copy `bytes` block by block, as the reader's consumers would.
double memcpySeconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(1 << 22, 0x47);
    std::vector<std::uint8_t> to(from.size());
    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0;
    while (done < bytes) {
        for (std::size_t at = 0; at + stream::TsBlockSize <= from.size() && done < bytes;
             at += stream::TsBlockSize, done += stream::TsBlockSize) {
            std::memcpy(to.data() + at, from.data() + at, stream::TsBlockSize);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(to.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReaderHandOn(benchmark::State& state) {
    QTemporaryDir folder;
    MemoryChannel channel(multiplex(7 * 4096));
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb(channel, boxes);
    usb.OpenDeviceB(1);
    stream::TsReaderState ts;
    ts.SymbolRateKs = 2000;
    ts.SelectedVideoPid = sim::SyntheticTs::kVideoPid;
    ts.SelectedAudioPid = sim::SyntheticTs::kAudioPid;
    stream::ReaderMailbox mail;
    // Every sink in the chain, as the receiver runs it (the UDP output switched off: a send is
    // the kernel's work).
    stream::PsiCapture capture(ts.TsSyncErrors, mail);
    capture.AnalysisLimit = stream::AnalysisLimitMax;
    stream::Recorder recorder;
    recorder.RecordArmed = state.range(0) != 0;
    recorder.setFolder(folder.path());
    recorder.setOmId(QStringLiteral("BENCH"));
    stream::UdpOutput udp(ts, mail);
    stream::PlayerFeed feed;
    feed.FeedGraph = true;
    feed.GraphStarted = true;
    feed.GraphStartCount = 1;
    stream::TsReader reader(usb, ts, mail);
    reader.setSinks({&capture, &recorder, &udp, &feed});
    reader.start(false);

    constexpr std::int64_t kStep = std::int64_t{stream::TsBlockSize} * 8192;  // about 10.8 MB
    std::int64_t target = ts.TsTotalBytes.load();
    const auto first = target;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        target += kStep;
        while (ts.TsTotalBytes.load() < target) {
            std::this_thread::yield();
        }
    }
    const std::int64_t bytes = ts.TsTotalBytes.load() - first;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    recorder.RecordArmed = false;
    reader.stop();
    state.SetBytesProcessed(bytes);
    const double memcpyRate = double(bytes) / memcpySeconds(std::size_t(bytes));
    state.counters["memcpy_bytes_per_second"] = memcpyRate;
    // The goal: at least a quarter of memcpy.
    state.counters["ratio_to_memcpy"] = double(bytes) / seconds / memcpyRate;
}
// With and without the recording: writing the file is the kernel's page-cache work, which the
// reader cannot make cheaper than one more copy of every byte.
BENCHMARK(BM_ReaderHandOn)
    ->ArgName("record")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_AnalyseFullRing(benchmark::State& state) {
    auto capture = std::make_unique<stream::AnalysisCapture>();
    const std::size_t blocks = stream::AnalysisLimitMax + 1;
    const auto bytes = multiplex(blocks * stream::TsPacketsPerBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::memcpy(capture->AnalysisRing[b].data(), bytes.data() + b * stream::TsBlockSize,
                    stream::TsBlockSize);
    }
    capture->AnalysisCount = static_cast<std::uint16_t>(blocks);
    auto tables = std::make_unique<stream::DvbTables>();
    std::vector<stream::TsBlock> copy(blocks);
    double memcpyTotal = 0;
    for (auto _ : state) {
        // The whole analysis from fresh tables, as a newly armed detection parses the ring.
        stream::ResetDvbTables(*tables);
        tables->SdtDone = false;
        tables->SdtAllowed = true;
        tables->PatDone = false;
        stream::AnalyseTS(*capture, *tables);
        benchmark::DoNotOptimize(tables->ProgramListCount);

        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), capture->AnalysisRing.data(), blocks * stream::TsBlockSize);
        benchmark::ClobberMemory();
        memcpyTotal +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(blocks) *
                            std::int64_t(stream::TsBlockSize));
    state.counters["memcpy_ms"] = memcpyTotal * 1000 / double(state.iterations());
    if (tables->ProgramListCount != 1) {
        state.SkipWithError("the multiplex's programme was not found");
    }
}
BENCHMARK(BM_AnalyseFullRing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
