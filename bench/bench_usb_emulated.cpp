// The libftdi1 backend through the real libusb on the FT2232H emulated below it. Runs as the
// child of kv_usb_emulator, which gives it the board and its station:
//
//   kv_usb_emulator --scenario tests/usb_top_rate.json -- bench_usb_emulated   (25 MB/s)
//
//   kv_usb_emulator --scenario tests/usb_top_rate.json --symbol-rate 67000 -- bench_usb_emulated
//                                                                                   (37 MB/s)
//
// Channel B: the station read as the TS reader reads it, for 2 s an iteration on the real
// clock; packets lost (continuity counters, the chip's and the backend's losses) and the
// process's CPU (user + sys) per megabyte delivered, to set beside bench_ftdi_channel_b (the
// same backend over a model of the FIFO, no libusb). Channel A: bulk transfers per measurement
// tick on the locked station, from the emulator's counters, beside the simulator's exchanges
// for the same tick (bench_receiver counts those).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardlink/demod_settings.h"
#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv6120.h"
#include "boardlink/usb_devices.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_steps.h"
#include "receiver/startup/startup_steps.h"
#include "sim/scenario.h"
#include "sim/signal_measurements.h"
#include "sim/sim_library.h"
#include "sim/usb/usb_traffic.h"
#include "tests/emulated_station.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using d2xx::FT_OK;

// Size of one TS packet in bytes; ContinuityCheck cuts its buffered bytes into packets of this
// size.
constexpr std::size_t kPacket = 188;
// Largest read asked of channel B at once, seven packets (7 × 188 = 1316).
constexpr std::size_t kBlock = 1316;
// Wall-clock time that each channel-B iteration spends reading.
constexpr auto kSpan = 2s;
// Longest wait for the station to start delivering or to lock; past it the benchmarks give up.
constexpr auto kLockBound = 30s;

// The emulator's scenario (KV_USB_SCENARIO, the default one without), with the station's rate
// it was told to run (KV_USB_SYMBOL_RATE).
sim::Scenario boardScenario() {
    const char* path = std::getenv("KV_USB_SCENARIO");
    // A scenario file that fails to load leaves the default in place: `value_or` falls back to it,
    // and the error text is dropped.
    sim::Scenario scenario = sim::defaultScenario();
    if (path != nullptr && *path != '\0') {
        std::string error;
        scenario = sim::loadScenario(path, error).value_or(scenario);
    }
    // Overrides only the first board's first signal; `at` throws when the scenario has neither. A
    // value `strtoul` cannot parse becomes 0.
    if (const char* rate = std::getenv("KV_USB_SYMBOL_RATE")) {
        scenario.boards.at(0).sky.at(0).symbolRateKs =
            static_cast<std::uint32_t>(std::strtoul(rate, nullptr, 10));
    }
    return scenario;
}

// Emulator counters, mapped once on the first call and shared by both benchmarks; null when
// KV_USB_TRAFFIC is unset, which the callers check before reading any counter.
const sim::UsbTraffic* traffic() {
    static const sim::UsbTraffic* mapped = [] {
        const char* path = std::getenv("KV_USB_TRAFFIC");
        return path == nullptr ? nullptr : sim::mapUsbTraffic(path, false);
    }();
    return mapped;
}

// CPU time of the whole process, user plus system, so threads inside the backend count as well as
// the reading loop.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Packets missing by the continuity counters of each PID that carries a payload.
struct ContinuityCheck {
    // Last continuity counter seen per 13-bit PID, -1 until that PID's first payload packet.
    std::array<int, 0x2000> last{};
    std::uint64_t missing = 0;
    std::uint64_t unsynced = 0;  // bytes skipped to find the sync again
    // Bytes carried over between calls, either a packet cut across two reads or a tail shorter
    // than one packet.
    std::vector<std::uint8_t> partial;
    ContinuityCheck() { last.fill(-1); }

    // Appends the new bytes, walks whole packets, then keeps the unconsumed remainder for the next
    // call. A sync search stops once fewer than 188 bytes remain, and resumes when more arrive.
    void take(const std::uint8_t* data, std::size_t size) {
        partial.insert(partial.end(), data, data + size);
        std::size_t at = 0;
        for (; at + kPacket <= partial.size(); at += kPacket) {
            const std::uint8_t* p = partial.data() + at;
            if (p[0] != 0x47) {
                // Lost bytes: on to the next sync byte.
                ++unsynced;
                // Together with the loop's `+= kPacket` this moves ahead by exactly one byte. At
                // `at == 0` the unsigned value wraps and then wraps back to 1.
                at = at + 1 - kPacket;
                continue;
            }
            const unsigned pid = ((p[1] & 0x1Fu) << 8) | p[2];
            // Null packets and packets without a payload (adaptation field control bit 0x10 clear)
            // are skipped, since their counters do not advance.
            if (pid == 0x1FFF || (p[3] & 0x10) == 0) {
                continue;
            }
            const int counter = p[3] & 0x0F;
            if (last[pid] >= 0) {
                // Gap modulo 16, e.g. last 14 and now 1: (1 − 14 − 1) & 0x0F = 2, counting the
                // missing counters 15 and 0.
                missing += static_cast<unsigned>((counter - last[pid] - 1) & 0x0F);
            }
            last[pid] = counter;
        }
        // Drops every byte that has been consumed, keeping only the incomplete tail.
        partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

void BM_ChannelBEmulated(benchmark::State& state) {
    const sim::SignalSpec station = boardScenario().boards.at(0).sky.at(0);
    auto library = d2xx::createFtdiLibrary();
    platform::RecordingMessageBoxes boxes;
    platform::SteadyDelayClock clock;
    boardlink::UsbDevices usb(*library, boxes);
    boardlink::MpsseI2c i2c(usb, clock, boxes);
    boardlink::Stv09xxDriver driver(i2c);
    kvtest::StationTuner tuner(driver, station);
    // Channel A is opened first because the I2C master and tuner setup below run over it; channel
    // B is opened only after the I2C master starts.
    bool started = usb.GetFTDeviceCount() == FT_OK && usb.OpenDeviceA(0) == FT_OK;
    i2c.ChannelAOpen = true;
    i2c.MpsseClockDivisor = 149;
    started = started && receiver::startI2cMaster(i2c, clock) && usb.OpenDeviceB(1) == FT_OK &&
              tuner.prepare() && tuner.startSearch();
    if (!started) {
        state.SkipWithError("the emulated board did not start (run under kv_usb_emulator)");
        return;
    }
    const d2xx::FT_HANDLE b = usb.FtHandleB;
    std::array<std::uint8_t, kBlock> block{};
    ContinuityCheck check;
    std::uint64_t delivered = 0;
    double cpu = 0;
    double seconds = 0;
    const auto give = Clock::now() + kLockBound;
    std::uint32_t waiting = 0;
    // Before any timing, polls every 2 ms for up to 30 s until the station first puts bytes in
    // channel B's queue. If none come, the loop ends with `waiting` still 0 and the timed reads go
    // ahead anyway.
    while (waiting == 0 && Clock::now() < give) {
        library->GetQueueStatus(b, waiting);
        std::this_thread::sleep_for(2ms);
    }
    // Chip losses are taken as a difference from this snapshot, so losses while waiting for the
    // first bytes are left out.
    const std::uint64_t lostBefore = traffic() ? traffic()->lostBWhileClaimed.load() : 0;
    for (auto _ : state) {
        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        while (Clock::now() - start < kSpan) {
            waiting = 0;
            if (library->GetQueueStatus(b, waiting) != FT_OK) {
                state.SkipWithError("channel B failed");
                return;
            }
            if (waiting == 0) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            // Drains the count the queue reported, in reads of at most `kBlock`. A failed or empty
            // read leaves the drain and goes back to polling.
            while (waiting > 0) {
                std::uint32_t got = 0;
                const auto want = std::min<std::uint32_t>(waiting, kBlock);
                if (library->Read(b, block.data(), want, got) != FT_OK || got == 0) {
                    break;
                }
                check.take(block.data(), got);
                delivered += got;
                // `min` keeps the unsigned count from wrapping if a read returns more bytes than
                // were reported.
                waiting -= std::min(waiting, got);
            }
        }
        // Time and CPU are summed over all iterations, so the rates below are averages over the
        // whole run.
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += cpuSeconds() - cpuStart;
    }
    const auto counters = dynamic_cast<d2xx::FtdiLibrary&>(*library).inStreamCounters(b);
    const double megabytes = static_cast<double>(delivered) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(delivered));
    state.counters["station_MBps"] = sim::tsBitrate(station) / 8e6;
    state.counters["delivered_MBps"] = megabytes / seconds;
    state.counters["packets_missing"] = static_cast<double>(check.missing);
    state.counters["bytes_skipped_to_sync"] = static_cast<double>(check.unsynced);
    state.counters["chip_lost_bytes"] =
        traffic() ? static_cast<double>(traffic()->lostBWhileClaimed.load() - lostBefore) : -1;
    state.counters["backend_lost_bytes"] = static_cast<double>(counters.bytesLost);
    state.counters["cpu_ms_per_MB"] = 1000 * cpu / megabytes;
    // CPU as a share of the timed wall clock; it can pass 100 when several threads run.
    state.counters["cpu_pct"] = 100 * cpu / seconds;
}
BENCHMARK(BM_ChannelBEmulated)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The receiver's start-up up to a locked station, as the program does it, on either library;
// then its measurement ticks.
struct TickingCore {
    explicit TickingCore(d2xx::Library& library)
        : core(library, boxes, clock, receiver::ReceiverCore::Mode::Inline) {}

    // Follows the start-up order: channel A, the I2C master, the device description, the board
    // decision, demodulator detection and its initialisation, tuners, LNA, then the search. It
    // then measures every 10 ms until the TS output reports a lock or 30 s pass, and gives false
    // on any failed step.
    bool start(const sim::SignalSpec& station) {
        if (core.usb.GetFTDeviceCount() != FT_OK || core.usb.OpenDeviceA(0) != FT_OK) {
            return false;
        }
        core.i2c.ChannelAOpen = true;
        core.i2c.MpsseClockDivisor = 149;
        if (!receiver::startI2cMaster(core.i2c, clock) ||
            core.usb.GetFTDeviceDescription(0) != FT_OK) {
            return false;
        }
        receiver::BoardModelParams boardParams;
        boardParams.description = QString::fromStdString(core.usb.FtDeviceString);
        receiver::decideBoard(core.usb, core.i2c, boardParams);
        boardlink::Stv09xxDriver& d = core.driver;
        const receiver::NimDetection found = receiver::DetectDemodulateur(d, {0});
        if (!found.detected) {
            return false;
        }
        const receiver::NimProfile nim = *found.detected;
        receiver::InitDemod(d, nim.demodulator);
        receiver::detectsynthetiseur(d, nim);
        receiver::initTuners(d, nim);
        receiver::detectLNA(d, nim);
        kvtest::StationTuner tuner(d, station);
        if (!tuner.prepare() || !tuner.startSearch()) {
            return false;
        }
        // The request built here is the one that every later `measure` call reuses.
        request = kvtest::stationTickRequest(nim.NimType, d, station);
        const auto give = Clock::now() + kLockBound;
        while (Clock::now() < give) {
            if (receiver::tsOutputLocked(core.measure(request).tsStatus)) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Declared before `core` so both already exist when the constructor passes them into it.
    platform::RecordingMessageBoxes boxes;
    platform::SteadyDelayClock clock;
    receiver::ReceiverCore core;
    receiver::TickRequest request;
};

void BM_MeasurementTickEmulated(benchmark::State& state) {
    const sim::SignalSpec station = boardScenario().boards.at(0).sky.at(0);
    // Without the emulator's counters there is nothing to count per tick, so the run stops before
    // touching the board.
    if (traffic() == nullptr) {
        state.SkipWithError("no emulator counters (run under kv_usb_emulator)");
        return;
    }
    auto library = d2xx::createFtdiLibrary();
    TickingCore usb(*library);
    if (!usb.start(station)) {
        state.SkipWithError("the emulated board did not lock");
        return;
    }
    // The same tick on the simulator, for its exchanges.
    sim::SimLibrary simulator(boardScenario());
    TickingCore sim(simulator);
    if (!sim.start(station)) {
        state.SkipWithError("the simulated board did not lock");
        return;
    }
    // One tick on the simulator gives its exchange count; that tick is not timed.
    const std::uint64_t simBefore = simulator.board(0).countersA().exchanges;
    sim.core.measure(sim.request);
    const double simExchanges =
        static_cast<double>(simulator.board(0).countersA().exchanges - simBefore);

    // Bulk counters are read before and after the timed ticks, and their difference divided by the
    // iteration count gives per-tick figures.
    const std::uint64_t outBefore = traffic()->bulkOutA.load();
    const std::uint64_t inBefore = traffic()->bulkInA.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(usb.core.measure(usb.request));
    }
    const auto ticks = static_cast<double>(state.iterations());
    const double out = static_cast<double>(traffic()->bulkOutA.load() - outBefore) / ticks;
    const double in = static_cast<double>(traffic()->bulkInA.load() - inBefore) / ticks;
    state.counters["bulk_out_per_tick"] = out;
    state.counters["bulk_in_per_tick"] = in;
    state.counters["sim_exchanges_per_tick"] = simExchanges;
    // USB bulk transfers spent for each simulator exchange in the same tick.
    state.counters["usb_per_sim_exchange"] = (out + in) / simExchanges;
}
BENCHMARK(BM_MeasurementTickEmulated)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Constructed first so a Qt application object exists for the whole benchmark run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
