// A session as a user has it, on the real clock: the core on its thread, a slow board with an
// OLED and a tuner that stops answering, station messages that retune every few seconds
// and floods of them. Every key typed takes effect, nothing shows or hides unasked, and the exit
// runs when asked while messages still pour in. How soon is the benchmark's business
// (bench_window_stalls).

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>

#include "tests/window_stall_session.h"

namespace {

TEST(WindowStalls, EveryKeyTakesEffectAndTheExitRunsThroughRetunesAndFloods) {
    kvtest::StallSession session;
    const QString why = session.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const bool listening = session.listening();
    if (!listening) {
        // The session still types and ends; only the messages are missing.
        std::printf("no station-message listener on this machine: %s\n",
                    qPrintable(kvtest::stationPanel(session.form()).stationListenerStatus()));
    }
    session.run();

    const std::vector<kvtest::TypedKey> keys = session.keys();
    const std::vector<double> latencies = session.sortedLatenciesMs();
    std::printf(
        "%zu keys typed in %.1f s, %d retunes sent (%d shown) and %d flood messages; "
        "key latency median %.0f ms, max %.0f ms; longest event-loop gap %.0f ms; the refusing "
        "device's transactions %llu (refused from %llu)\n",
        keys.size(), session.sessionSeconds(), session.retunesSent(), session.ratesShown(),
        session.messagesSent(), latencies.empty() ? -1.0 : latencies[latencies.size() / 2],
        latencies.empty() ? -1.0 : latencies.back(), session.probe().longestMs,
        static_cast<unsigned long long>(session.refusingDeviceTransactions()),
        static_cast<unsigned long long>(session.options().refusesFrom));

    // Both keys, more than once each.
    EXPECT_GE(keys.size(), 4u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(keys[i].shown)
            << "key " << i << " (Ctrl+" << static_cast<char>(keys[i].key) << ") took no effect";
    }
    for (int panel = 0; panel < 2; ++panel) {
        SCOPED_TRACE(kvtest::StallSession::kPanels[panel]);
        EXPECT_EQ(session.unaskedChanges(panel), 0);
        EXPECT_EQ(session.shownAtEnd(panel), session.shownAsTyped(panel));
        EXPECT_EQ(session.onScreenAtEnd(panel), session.shownAsTyped(panel));
    }
    EXPECT_TRUE(session.exitRan());
    if (listening) {
        EXPECT_GE(session.ratesShown(), 1) << "no station message retuned the receiver";
        EXPECT_TRUE(session.exitTakenDuringFlood())
            << "the exit's click waited for the flood of messages to end";
    }
}

}  // namespace
