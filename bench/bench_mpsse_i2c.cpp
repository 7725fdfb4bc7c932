// USB exchanges and time per register transaction against the simulated board.

#include <benchmark/benchmark.h>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/register_file_device.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"

namespace {

struct Rig {
    Rig() : library(sim::defaultScenario()), usb(library, boxes), i2c(usb, clock, boxes) {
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

}  // namespace

BENCHMARK_MAIN();
