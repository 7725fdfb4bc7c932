// The window thread's USB cost against the simulated board: channel-A exchanges per
// measurement tick and per constellation run, and the share of their period they would block
// at 250 us and 1 ms a round trip; and, on the real clock, the longest time the window's event
// loop (and so its painting) stood still from start to lock and through a lock loss.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "frontpanel/tfrmmain.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "stream/loopback_guard.h"

namespace {

constexpr double kTickPeriodUs = 200'000;
constexpr double kSamplerPeriodUs = 20'000;

void settle(frontpanel::TfrmMain& form) {
    for (int i = 0; i < 1000 && form.WaitPending; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The default station locked, on a fast clock and a time the benchmark moves.
struct LockedStation {
    explicit LockedStation(bool queueWholeTransactions) : library(sim::defaultScenario()) {
        library.setTimeSource(time.source());
        form = std::make_unique<frontpanel::TfrmMain>(library, boxes, clock,
                                                      frontpanel::StartupEnvironment{});
        form->i2c.QueueWholeTransactions = queueWholeTransactions;
        form->FormCreate();
        form->StartGetTSThread();
        form->btnConfigureSRClick(1);
        for (int i = 0; i < 10; ++i) {
            time.advance(std::chrono::seconds(1));
            tick();
        }
    }
    ~LockedStation() { form->btnExitClick(); }
    void tick() {
        form->AfficheMesures();
        settle(*form);
    }
    std::uint64_t exchanges() { return library.board(0).countersA().exchanges; }

    sim::ManualTime time;
    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    std::unique_ptr<frontpanel::TfrmMain> form;
};

void report(benchmark::State& state, double exchanges, double periodUs) {
    const double perRun = exchanges / static_cast<double>(state.iterations());
    state.counters["exchanges"] = perRun;
    state.counters["blocked_250us_pct"] = 100.0 * perRun * 250 / periodUs;
    state.counters["blocked_1ms_pct"] = 100.0 * perRun * 1000 / periodUs;
}

// Argument: 1 = transactions queued whole, 0 = byte by byte (as before).
void BM_MeasurementTick(benchmark::State& state) {
    LockedStation station(state.range(0) == 1);
    const auto before = station.exchanges();
    for (auto _ : state) {
        station.time.advance(std::chrono::milliseconds(200));
        station.tick();
    }
    report(state, static_cast<double>(station.exchanges() - before), kTickPeriodUs);
}
BENCHMARK(BM_MeasurementTick)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_ConstellationSampler(benchmark::State& state) {
    LockedStation station(state.range(0) == 1);
    const auto before = station.exchanges();
    for (auto _ : state) {
        station.form->rempli_16val_TabloConstellations();
    }
    report(state, static_cast<double>(station.exchanges() - before), kSamplerPeriodUs);
}
BENCHMARK(BM_ConstellationSampler)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The whole receiver on the real clock, shown offscreen: a 5 ms probe timer records the
// longest gap between two of its runs, from the window's first paint to 4 s after the lock, then
// through a lock loss (tuned away) for 4 s more.
void BM_LongestWindowStall(benchmark::State& state) {
    for (auto _ : state) {
        sim::SimLibrary library(sim::defaultScenario());
        platform::RecordingMessageBoxes boxes;
        frontpanel::TfrmMain form(library, boxes, platform::systemDelayClock(),
                                  frontpanel::StartupEnvironment{});
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        auto runFor = [&](int ms) {
            QElapsedTimer span;
            span.start();
            while (span.elapsed() < ms) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        };
        // The creation handler runs before the window exists and the show builds it: the probe
        // starts once the window has been painted a first time.
        form.FormCreate();
        form.show();
        QCoreApplication::processEvents();
        probe.start();
        last = clock.elapsed();
        for (int i = 0; i < 100 && !form.TsThreadRunning.load(); ++i) {
            runFor(100);
        }
        runFor(4000);
        state.counters["to_lock_longest_ms"] = static_cast<double>(longest);
        state.counters["locked"] = form.TsThreadRunning.load() ? 1 : 0;
        longest = 0;
        form.tuneTuner(1'258'000);
        runFor(4000);
        state.counters["lock_loss_longest_ms"] = static_cast<double>(longest);
        probe.stop();
        form.btnExitClick();
    }
}
BENCHMARK(BM_LongestWindowStall)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // The receiver's station listener and UDP output keep to this machine.
    qputenv(stream::kLoopbackOnlyVariable, "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
