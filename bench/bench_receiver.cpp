// The window thread's USB cost against the simulated board: channel-A exchanges per
// measurement tick (DVB-S and DVB-S2 stations) and per constellation run, and the share of their
// period they would block at 250 us and 1 ms a round trip; and, on the real clock with the
// board's round trip simulated, how soon the window paints, how often and how long its event
// loop stands still through a lock, a lock loss and a retune, and the window thread's CPU and
// wake-ups.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/window_bench_main.h"
#include "frontpanel/tfrmmain.h"
#include "frontpanel/tuning_panel.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "stream/loopback_guard.h"
#include "tests/loop_probe.h"

namespace {

using kvtest::LoopProbe;

constexpr double kTickPeriodUs = 200'000;
constexpr double kSamplerPeriodUs = 20'000;

// A control of the window, found by its object name as a user would find it.
template <class T>
T* windowControl(const frontpanel::TfrmMain& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
}

void settle(frontpanel::TfrmMain& form) {
    for (int i = 0; i < 1000 && form.findChild<frontpanel::TickDisplay*>()->waitPending(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The default scenario with its first station (the one preset 1 tunes) in this standard.
sim::Scenario stationOf(sim::DvbStandard standard) {
    sim::Scenario scenario = sim::defaultScenario();
    sim::SignalSpec& station = scenario.boards[0].sky[0];
    station.standard = standard;
    station.modcod = *sim::modcodFromName(
        standard, standard == sim::DvbStandard::DvbS ? "QPSK 3/4" : "QPSK 2/3");
    return scenario;
}

// A station locked, on a fast clock and a time the benchmark moves.
struct LockedStation {
    explicit LockedStation(bool queueWholeTransactions,
                           sim::DvbStandard standard = sim::DvbStandard::DvbS2)
        : library(stationOf(standard)) {
        library.setTimeSource(time.source());
        form = std::make_unique<frontpanel::TfrmMain>(library, boxes, clock,
                                                      frontpanel::StartupEnvironment{});
        form->link().receiverCore().i2c.QueueWholeTransactions = queueWholeTransactions;
        form->FormCreate();
        form->findChild<frontpanel::TsReaderLink*>()->StartGetTSThread();
        form->findChild<frontpanel::TuningPanel*>()->btnConfigureSRClick(1);
        for (int i = 0; i < 10; ++i) {
            time.advance(std::chrono::seconds(1));
            tick();
        }
    }
    ~LockedStation() { form->btnExitClick(); }
    void tick() {
        form->findChild<frontpanel::TickDisplay*>()->AfficheMesures();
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

// Arguments: 1 = transactions queued whole, 0 = byte by byte (as before); the station's
// standard, 1 = DVB-S, 2 = DVB-S2 (the default station).
void BM_MeasurementTick(benchmark::State& state) {
    LockedStation station(state.range(0) == 1,
                          state.range(1) == 1 ? sim::DvbStandard::DvbS : sim::DvbStandard::DvbS2);
    const auto before = station.exchanges();
    for (auto _ : state) {
        station.time.advance(std::chrono::milliseconds(200));
        station.tick();
    }
    report(state, static_cast<double>(station.exchanges() - before), kTickPeriodUs);
    // A tick of a station not locked reads less: the figure holds only when this is 1.
    state.counters["locked"] =
        windowControl<controls::PictureLed>(*station.form, "LedLockDefinitif")->isOn() ? 1 : 0;
}
BENCHMARK(BM_MeasurementTick)
    ->ArgNames({"whole", "standard"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({1, 1})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

void BM_ConstellationSampler(benchmark::State& state) {
    LockedStation station(state.range(0) == 1);
    auto* const constellation = station.form->findChild<frontpanel::ConstellationPanel*>();
    const auto before = station.exchanges();
    for (auto _ : state) {
        constellation->rempli_16val_TabloConstellations();
    }
    report(state, static_cast<double>(station.exchanges() - before), kSamplerPeriodUs);
}
BENCHMARK(BM_ConstellationSampler)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);

// Seconds the window benchmark runs on after the lock; --after_lock_seconds=60 for the full
// minute the responsiveness goal speaks of (the default keeps a run short).
int g_afterLockSeconds = 20;

// Runs the event loop for this long, or until `done` holds.
template <typename Done>
bool runUntil(int ms, Done done) {
    return kvtest::runEventsUntil(done, ms);
}

void runFor(int ms) {
    runUntil(ms, [] { return false; });
}

// Runs the event loop for this long with no timer of its own but the end: the window thread
// wakes only for the receiver's own events.
void runQuietlyFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// How often the calling thread went to sleep waiting for something: each is a wake-up.
double threadSleeps() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atof(line.c_str() + key.size());
        }
    }
    return 0;
}

// The window thread's CPU (percent of one core) and wake-ups per second over a stretch.
struct ThreadLoad {
    ThreadLoad() : m_cpu(threadCpuSeconds()), m_sleeps(threadSleeps()) { m_span.start(); }
    double cpuPercent() const { return 100 * (threadCpuSeconds() - m_cpu) / seconds(); }
    double wakeupsPerSecond() const { return (threadSleeps() - m_sleeps) / seconds(); }

  private:
    double seconds() const { return static_cast<double>(m_span.elapsed()) / 1000; }
    double m_cpu;
    double m_sleeps;
    QElapsedTimer m_span;
};

// Notes when any widget of the window first paints, and runs `then` at that moment.
class FirstPaint final : public QObject {
  public:
    FirstPaint(QWidget& window, const QElapsedTimer& sinceStart, std::function<void()> then)
        : m_window(window), m_sinceStart(sinceStart), m_then(std::move(then)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }
    // Seconds from the start to the first paint.
    double seconds() const { return m_seconds; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            m_painted = widget != nullptr && widget->window() == &m_window;
            if (m_painted) {
                m_seconds = static_cast<double>(m_sinceStart.elapsed()) / 1000;
                m_then();
            }
        }
        return false;
    }

  private:
    QWidget& m_window;
    const QElapsedTimer& m_sinceStart;
    std::function<void()> m_then;
    bool m_painted = false;
    double m_seconds = 0;
};

// The whole receiver on the real clock, shown offscreen, the board answering channel A after
// the round trip of the first argument (us), the tick's reads on the core's thread or not by the
// second. It tunes what a receiver without settings tunes (the
// default scenario's DVB-S signal at 1500 kS/s). From the window's first paint to the given
// time after the lock: a steady stretch (window-thread CPU measured over 40 ticks), another
// without the probe (the same, measuring the receiver alone), the sky switched off for 3 s and
// back (lock lost and found again), a retune 3 MHz away and back, then steady again to the
// end. Counters: seconds from the start to the first paint and to
// the lock; event-loop gaps over 50 and 100 ms and the longest one over the whole span, the
// gaps over 100 ms per minute, and the longest gap of each stretch (boot: first paint to the
// end of the board's start, 0 when the window shows after it; start: first paint to 2 s
// after the lock; steady: the CPU stretch; loss: switched off to locked again; retune: tuned
// away to locked again; end: the rest); the window thread's CPU in the steady stretch, percent
// of one core, and its wake-ups per second, with the probe and without (`unprobed`: the
// probe's 5 ms timer and the 10 ms look of runFor are themselves some 300 wake-ups a second);
// 1 for each lock reached.
void BM_WindowThread(benchmark::State& state) {
    const auto roundTripUs = static_cast<std::uint32_t>(state.range(0));
    frontpanel::StartupEnvironment environment;
    // 1: the tick's chip reads on the receiver core's thread, as the program runs; 0: on the
    // window thread, as before the core had a thread.
    environment.receiverThread = state.range(1) == 1;
    for (auto _ : state) {
        sim::Scenario scenario = sim::defaultScenario();
        scenario.boards[0].roundTripMicros = roundTripUs;
        const std::size_t signalCount = scenario.boards[0].sky.size();
        QElapsedTimer sinceStart;
        sinceStart.start();
        // Run as a child of kv_usb_emulator, the window drives the real board's path (libftdi1
        // and libusb) on the emulated board, whose scenario then gives the round trip.
        const bool emulated = std::getenv("KV_USB_REAPABLE_FIFO") != nullptr;
        std::optional<sim::SimLibrary> simulated;
        std::unique_ptr<d2xx::Library> usb;
        if (emulated) {
            usb = d2xx::createFtdiLibrary();
        } else {
            simulated.emplace(scenario);
        }
        d2xx::Library& library = emulated ? *usb : *simulated;
        platform::RecordingMessageBoxes boxes;
        frontpanel::TfrmMain form(library, boxes, platform::systemDelayClock(), environment);
        LoopProbe probe;
        // The gaps count from the first paint on, through the board's start when the window
        // shows during it.
        FirstPaint firstPaint(form, sinceStart, [&probe] { probe.start(); });
        const auto* lockLed = windowControl<controls::PictureLed>(form, "LedLockDefinitif");
        auto* frequencyEntry = windowControl<QLineEdit>(form, "mskFrequency");
        auto locked = [&] { return lockLed->isOn(); };
        auto unlocked = [&] { return !lockLed->isOn(); };
        auto skyOn = [&](bool on) {
            for (std::size_t i = 0; simulated && i < signalCount; ++i) {
                simulated->setSignalPresent(0, i, on);
            }
        };

        // As the program: with the core on its thread the creation handler shows the window
        // and the board starts while it paints; inline the window shows after it.
        form.FormCreate();
        if (form.terminateRequested()) {
            const QString why = boxes.texts.isEmpty() ? QString() : boxes.texts.last();
            state.SkipWithError(("the start-up ended: " + why.toStdString()).c_str());
            break;
        }
        // The longest gap while the board started behind the shown window (0 inline).
        state.counters["longest_boot_ms"] = probe.stretchLongestMs();
        form.show();
        runUntil(60'000, [&] { return firstPaint.painted(); });
        state.counters["first_paint_s"] = firstPaint.seconds();
        const bool lockedOnce = runUntil(60'000, locked);
        state.counters["lock_s"] = static_cast<double>(sinceStart.elapsed()) / 1000;
        QElapsedTimer afterLock;
        afterLock.start();
        runFor(2000);
        state.counters["longest_start_ms"] = probe.takeStretchLongestMs();

        const ThreadLoad steady;
        runFor(40 * 200);
        state.counters["window_cpu_pct"] = steady.cpuPercent();
        state.counters["window_wakeups_per_s"] = steady.wakeupsPerSecond();
        state.counters["longest_steady_ms"] = probe.takeStretchLongestMs();

        probe.pause();
        const ThreadLoad unprobed;
        runQuietlyFor(40 * 200);
        state.counters["window_cpu_unprobed_pct"] = unprobed.cpuPercent();
        state.counters["window_wakeups_unprobed_per_s"] = unprobed.wakeupsPerSecond();
        probe.resume();

        // The emulated board's sky is in another process: no loss there.
        skyOn(false);
        const bool lost = emulated || runUntil(10'000, unlocked);
        runFor(emulated ? 0 : 3000);
        skyOn(true);
        const bool relocked = runUntil(20'000, locked);
        state.counters["longest_loss_ms"] = probe.takeStretchLongestMs();

        frequencyEntry->setText(QStringLiteral("01258000"));
        form.findChild<frontpanel::TuningPanel*>()->mskFrequencyChange();
        const bool retunedAway = runUntil(10'000, unlocked);
        runFor(2000);
        frequencyEntry->setText(QStringLiteral("01255000"));
        form.findChild<frontpanel::TuningPanel*>()->mskFrequencyChange();
        const bool retunedBack = runUntil(20'000, locked);
        state.counters["longest_retune_ms"] = probe.takeStretchLongestMs();

        runFor(std::max<int>(0, g_afterLockSeconds * 1000 - static_cast<int>(afterLock.elapsed())));
        probe.stop();
        state.counters["longest_end_ms"] = probe.takeStretchLongestMs();

        state.counters["locked"] = lockedOnce ? 1 : 0;
        state.counters["loss_relocked"] = lost && relocked ? 1 : 0;
        state.counters["retune_relocked"] = retunedAway && retunedBack ? 1 : 0;
        state.counters["probed_s"] = probe.seconds();
        state.counters["gaps_over_50ms"] = probe.over50ms;
        state.counters["gaps_over_100ms"] = probe.over100ms;
        state.counters["gaps_over_100ms_per_min"] = probe.over100ms * 60 / probe.seconds();
        state.counters["longest_gap_ms"] = probe.longestMs;
        form.btnExitClick();
    }
}
BENCHMARK(BM_WindowThread)
    ->ArgNames({"roundTripUs", "coreThread"})
    ->ArgsProduct({{0, 250, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return kvbench::runWindowBenchmarks(argc, argv, "--after_lock_seconds=", g_afterLockSeconds, 0);
}
