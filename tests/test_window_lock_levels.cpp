// The window with the core on its own thread shows the lock levels; the core keeps them. Once
// what the window sent has run, the core holds the levels the window shows, through a lock, its
// loss and the stream's start.

#include <gtest/gtest.h>

#include <QTimer>
#include <string>
#include <utility>

#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

// The levels that are on, in the order of the lamps, for a failure's message.
std::string levelsOn(const receiver::LockLevels& l) {
    const std::pair<const char*, bool> named[] = {
        {"carrier", l.CarrierLock}, {"timing", l.TimingLock},   {"definitive", l.DefinitiveLock},
        {"fec", l.FecKnown},        {"fec lock", l.FecLock},    {"ts", l.TsOk},
        {"data", l.TsDataPresent},  {"bytes", l.BytesReceived}, {"reader", l.TsReaderRunning},
        {"graph", l.GraphPlaying},  {"vlc", l.VlcPlaying}};
    std::string on;
    for (const auto& [name, value] : named) {
        if (value) {
            on += on.empty() ? name : std::string(" ") + name;
        }
    }
    return on.empty() ? "none" : on;
}

// With no tick on its way and the queue drained, the core's levels are the window's.
void expectCoreHoldsTheShownLevels(frontpanel::TfrmMain& form, const char* when) {
    SCOPED_TRACE(when);
    auto* const ticks = kvtest::control<QTimer>(form, "tmrUpdate");
    ticks->stop();
    ASSERT_TRUE(runUntil(
        [&] {
            return !kvtest::tickDisplay(form).tickInFlight() &&
                   !kvtest::tickDisplay(form).waitPending();
        },
        60'000));
    ASSERT_TRUE(form.link().receiverCore().drain(60'000));
    const receiver::LockLevels core = form.link().receiverCore().lockLevels();
    const receiver::LockLevels& shown = form.link().lockLevels();
    EXPECT_EQ(core, shown) << "core " << levelsOn(core) << ", shown " << levelsOn(shown);
    ticks->start();
}

TEST(WindowLockLevels, TheCoreHoldsTheShownLevelsThroughALockItsLossAndTheStream) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.tuneStation();
    const auto streamFlows = [&] {
        return kvtest::lampOn(form, "LedLockDefinitif") &&
               kvtest::lampOn(form, "LedTSDataPresent") && kvtest::lampOn(form, "LedGetTSthreadON");
    };
    ASSERT_TRUE(runUntil(streamFlows, 60'000));
    expectCoreHoldsTheShownLevels(form, "locked, the reader started");

    // The station fades out: the tick sees the loss, the data goes and the reader stops.
    window.simulator().setSignalPresent(0, 0, false);
    ASSERT_TRUE(runUntil(
        [&] {
            return !kvtest::lampOn(form, "LedLockDefinitif") &&
                   !kvtest::lampOn(form, "LedTSDataPresent") &&
                   !kvtest::lampOn(form, "LedGetTSthreadON");
        },
        60'000));
    expectCoreHoldsTheShownLevels(form, "the lock lost");

    // It comes back: the search finds it again and the reader starts again.
    window.simulator().setSignalPresent(0, 0, true);
    ASSERT_TRUE(runUntil(streamFlows, 60'000));
    expectCoreHoldsTheShownLevels(form, "locked again");
    form.btnExitClick();
}

}  // namespace
