// CPU time per megabyte of channel B through the libftdi1 backend, over the model of the chip's
// FIFO at the board's top rate: transfers, status bytes taken out, the ring, and the reads.
// The process's CPU time counts the backend's event thread and the model with it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/d2xx/ftdi_backend.h"
#include "tests/fifo_fake_board.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kTopRate = 40'000'000;
constexpr std::uint64_t kMegabyte = 1'000'000;

void BM_ChannelBPerMegabyte(benchmark::State& state) {
    kvtest::FifoFakeBoard board(kTopRate);
    auto library = d2xx::createFtdiLibrary(board.bus());
    std::uint32_t count = 0;
    d2xx::FT_HANDLE handle = 0;
    library->ListDevicesCount(count);
    if (library->Open(1, handle) != d2xx::FT_OK) {
        state.SkipWithError("channel B did not open");
        return;
    }
    library->SetTimeouts(handle, 100, 100);
    board.waitSettled(d2xx::kInTransfers, 10s);
    std::vector<std::uint8_t> block(1316);
    // A megabyte at 40 MB/s is 25 ms of stream; the clock moves in quanta the FIFO survives.
    constexpr auto kQuantum = 50us;
    constexpr int kQuantaPerMegabyte = 500;
    for (auto _ : state) {
        for (int q = 0; q < kQuantaPerMegabyte; ++q) {
            board.advance(kQuantum);
            board.waitSettled(d2xx::kInTransfers, 10s);
            std::uint32_t queued = 0;
            library->GetQueueStatus(handle, queued);
            while (queued >= block.size()) {
                std::uint32_t got = 0;
                library->Read(handle, block.data(), static_cast<std::uint32_t>(block.size()), got);
                queued -= got;
                benchmark::DoNotOptimize(block.data());
            }
        }
    }
    const auto counters = library->inStreamCounters(handle);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
    state.counters["lost_in_fifo"] = static_cast<double>(board.bytesLostInFifo());
    state.counters["lost_in_ring"] = static_cast<double>(counters.bytesLost);
    library->Close(handle);
}
BENCHMARK(BM_ChannelBPerMegabyte)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The model alone, its transfers taken back at once on the same thread: what the backend's
// figure above holds of the model's own cost.
void BM_FifoModelPerMegabyte(benchmark::State& state) {
    kvtest::FifoFakeBoard board(kTopRate);
    auto bus = board.bus();
    std::vector<d2xx::UsbDeviceEntry> devices;
    bus->listDevices(devices);
    int error = 0;
    auto channel = bus->open(0, d2xx::UsbInterface::B, error);
    std::vector<d2xx::InTransfer> transfers(d2xx::kInTransfers);
    channel->setInCompletion([&](d2xx::InTransfer& transfer) {
        benchmark::DoNotOptimize(transfer.buffer.data());
        channel->submitIn(transfer);
    });
    for (auto& transfer : transfers) {
        transfer.buffer.resize(d2xx::kInTransferBytes);
        channel->submitIn(transfer);
    }
    constexpr auto kQuantum = 50us;
    constexpr int kQuantaPerMegabyte = 500;
    for (auto _ : state) {
        for (int q = 0; q < kQuantaPerMegabyte; ++q) {
            board.advance(kQuantum);
            channel->handleEvents(0us);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
    state.counters["lost_in_fifo"] = static_cast<double>(board.bytesLostInFifo());
}
BENCHMARK(BM_FifoModelPerMegabyte)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
