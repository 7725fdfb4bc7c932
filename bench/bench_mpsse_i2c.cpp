// USB exchanges and time per register transaction against the simulated board.

#include <benchmark/benchmark.h>
#include <time.h>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/register_file_device.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"

namespace {

// `usb` and `i2c` hold the `boxes` and `clock` they are given, which are declared before them and
// so are built first. `demod` is attached in the body, once every member exists.
struct Rig {
    Rig() : library(sim::defaultScenario()), usb(library, boxes), i2c(usb, clock, boxes) {
        // The register-file model answers at address 0xD0 on board 0, the address every benchmark
        // here reads and writes.
        library.board(0).attach(0xD0, &demod);
        usb.OpenDeviceA(0);
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        i2c.InitMpsseI2c();
    }
    sim::SimLibrary library;
    // The simulator answers at once, so the busy-waits are what would dominate: run them fast.
    platform::FastDelayClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb;
    boardlink::MpsseI2c i2c;
    sim::RegisterFileDevice demod{16};
};

// Each counter is the rise since `before`, taken after setup, divided by the iteration count, so
// it is a cost per transaction: 3000 exchanges over 1000 iterations reports 3.
void report(benchmark::State& state, Rig& rig, const sim::ChannelCounters& before) {
    const auto after = rig.library.board(0).countersA();
    const double n = static_cast<double>(state.iterations());
    state.counters["exchanges"] = static_cast<double>(after.exchanges - before.exchanges) / n;
    state.counters["usb_writes"] = static_cast<double>(after.writes - before.writes) / n;
    state.counters["bytes_out"] = static_cast<double>(after.bytesWritten - before.bytesWritten) / n;
}

void BM_WriteRegister16(benchmark::State& state) {
    Rig rig;
    const auto before = rig.library.board(0).countersA();
    std::uint8_t value = 0;
    for (auto _ : state) {
        // `value` is a uint8_t, so it wraps after 255 and each write carries a fresh byte.
        benchmark::DoNotOptimize(rig.i2c.WriteRegister16(0xD0, 0xF42D, value++));
    }
    report(state, rig, before);
}
BENCHMARK(BM_WriteRegister16);

void BM_ReadRegister16(benchmark::State& state) {
    Rig rig;
    const auto before = rig.library.board(0).countersA();
    std::uint8_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.i2c.ReadRegister16(0xD0, 0xF416, value));
    }
    report(state, rig, before);
}
BENCHMARK(BM_ReadRegister16);

// Converts the thread's CPU time to microseconds: 2 s and 500000 ns give 2000500.
double threadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

// A register read on the real clock with the board's USB round trip (in microseconds): the
// CPU the waiting thread spends per transaction, and its looks at the receive queue.
void BM_ReadRegister16RoundTrip(benchmark::State& state) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].roundTripMicros = static_cast<std::uint32_t>(state.range(0));
    sim::SimLibrary library(scenario);
    // This benchmark uses the real clock, unlike the fast clock in Rig, so the waits for the
    // simulated round trip cost actual time and CPU.
    platform::SteadyDelayClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb(library, boxes);
    boardlink::MpsseI2c i2c(usb, clock, boxes);
    sim::RegisterFileDevice demod{16};
    library.board(0).attach(0xD0, &demod);
    usb.OpenDeviceA(0);
    i2c.ChannelAOpen = true;
    i2c.MpsseClockDivisor = 149;
    i2c.InitMpsseI2c();
    const auto before = library.board(0).countersA();
    const double cpuBefore = threadCpuUs();
    std::uint8_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i2c.ReadRegister16(0xD0, 0xF416, value));
    }
    const double n = static_cast<double>(state.iterations());
    // The CPU figure covers only this thread, so it counts the time spent waiting for the reply,
    // not the simulator's.
    state.counters["cpu_us"] = (threadCpuUs() - cpuBefore) / n;
    state.counters["queue_looks"] =
        static_cast<double>(library.board(0).countersA().queueLooks - before.queueLooks) / n;
}
// Runs with a round trip of 0 and 1000 us, and a fixed 300 reads keeps the run short when each
// read waits a millisecond.
BENCHMARK(BM_ReadRegister16RoundTrip)
    ->ArgName("roundTripUs")
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
