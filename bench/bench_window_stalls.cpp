// How the window answers a user through a session of the whole receiver on the real clock: the
// core on its thread, the board's channel-A round trip, an OLED on the bus, a tuner that
// stops answering, station messages that retune every few seconds, a flood of them, and the exit
// clicked during another flood (tests/window_stall_session.h).
//
// Counters: keys typed, keys lost (no effect within 10 s), key latency from typing to the
// panel's show or hide (median, 90th percentile, max) and the keys later than 150 ms; the
// longest event-loop gap (a 5 ms timer's lateness plus its period) and the gaps over 50 and
// 100 ms, from the first tick to the end of the typing; from the exit's click to the exit
// sequence's start, and 1 when the click was taken while the flood still arrived; messages
// sent; whether the tuner's refusal was reached.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/window_bench_main.h"
#include "stream/loopback_guard.h"
#include "tests/window_stall_session.h"

namespace {

// Seconds of typing; --session_seconds=N to change.
int g_sessionSeconds = 15;

// Argument: channel A's round trip in microseconds.
void BM_WindowStalls(benchmark::State& state) {
    for (auto _ : state) {
        kvtest::StallSessionOptions options;
        options.roundTripUs = static_cast<std::uint32_t>(state.range(0));
        options.sessionMs = g_sessionSeconds * 1000;
        options.keyDeadlineMs = 10'000;
        options.stopAtFirstLostKey = false;
        kvtest::StallSession session(options);
        const QString why = session.start();
        if (!why.isEmpty()) {
            state.SkipWithError(why.toStdString().c_str());
            break;
        }
        state.counters["listening"] = session.listening() ? 1 : 0;
        session.run();

        const std::vector<double> latencies = session.sortedLatenciesMs();
        const auto at = [&latencies](double share) {
            return latencies.empty()
                       ? -1.0
                       : latencies[std::min(latencies.size() - 1,
                                            static_cast<std::size_t>(share * latencies.size()))];
        };
        state.counters["keys"] = static_cast<double>(session.keys().size());
        state.counters["keys_lost"] = session.lostKeys();
        state.counters["key_median_ms"] = at(0.5);
        state.counters["key_p90_ms"] = at(0.9);
        state.counters["key_max_ms"] = latencies.empty() ? -1.0 : latencies.back();
        state.counters["keys_over_150ms"] = static_cast<double>(
            std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 150; }));
        state.counters["longest_gap_ms"] = session.probe().longestMs;
        state.counters["gaps_over_50ms"] = session.probe().over50ms;
        state.counters["gaps_over_100ms"] = session.probe().over100ms;
        state.counters["exit_ms"] = session.exitLatencyMs();
        state.counters["exit_during_flood"] = session.exitTakenDuringFlood() ? 1 : 0;
        state.counters["exit_ran"] = session.exitRan() ? 1 : 0;
        state.counters["retunes_sent"] = session.retunesSent();
        state.counters["flood_sent"] = session.messagesSent();
        state.counters["session_s"] = session.sessionSeconds();
        state.counters["device_refused"] =
            session.refusingDeviceTransactions() > options.refusesFrom ? 1 : 0;
    }
}
BENCHMARK(BM_WindowStalls)
    ->ArgNames({"roundTripUs"})
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return kvbench::runWindowBenchmarks(argc, argv, "--session_seconds=", g_sessionSeconds, 1);
}
