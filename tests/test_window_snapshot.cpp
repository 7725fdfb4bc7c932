// The window with the core on its own thread keeps the receiver state the core last published:
// once what the window sent has run and a further tick was shown, that state's board facts,
// tuning and levels are the window's.

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdint>

#include "frontpanel/readouts_panel.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_snapshot.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowSnapshot, TheLastPublishedStateIsTheWindowsAfterALock) {
    kvtest::ThreadedWindow w;
    frontpanel::TfrmMain& form = w.form;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.lockStation());

    // No tick asked for by the timer any more; the one on its way is shown and its sends have run.
    auto* const ticks = kvtest::control<QTimer>(form, "tmrUpdate");
    ticks->stop();
    ASSERT_TRUE(runUntil([&] { return !form.tickInFlight() && !form.waitPending(); }));
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));
    receiver::ReceiverCore& core = form.receiverCore();
    ASSERT_TRUE(core.receiverState());
    EXPECT_EQ(*core.receiverState(), form.receiverState());

    // One more tick, asked for after all that.
    const std::uint64_t shown = form.ticksShown();
    form.AfficheMesures();
    ASSERT_TRUE(runUntil([&] { return form.ticksShown() > shown && !form.tickInFlight(); }));
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));

    ASSERT_TRUE(form.publishedState());
    const receiver::ReceiverSnapshot& s = *form.publishedState();
    EXPECT_EQ(s.tick, core.snapshot().tick);
    EXPECT_EQ(s.board, form.receiverState());
    EXPECT_EQ(s.tuning, form.tuningState());
    EXPECT_EQ(s.levels, form.lockLevels());
    EXPECT_EQ(s.liveStandard, form.findChild<frontpanel::ReadoutsPanel*>()->shown().Standard);
    // Not two untouched states: the start-up's board facts and the lock reached the core.
    EXPECT_TRUE(s.board.anyBoardFlag());
    EXPECT_NE(s.board.NimType, 0);
    EXPECT_TRUE(s.levels.DefinitiveLock);
    EXPECT_NE(s.tuning.IfDemandedKhz, 0u);
    EXPECT_FALSE(s.tuning.FirstLockPending);
    form.btnExitClick();
}

}  // namespace
