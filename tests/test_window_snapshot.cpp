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
    ASSERT_TRUE(runUntil([&] {
        return !kvtest::tickDisplay(form).tickInFlight() &&
               !kvtest::tickDisplay(form).waitPending();
    }));
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));
    receiver::ReceiverCore& core = form.link().receiverCore();
    ASSERT_TRUE(core.receiverState());
    EXPECT_EQ(*core.receiverState(), form.link().receiverState());

    // One more tick, asked for after all that.
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    kvtest::tickDisplay(form).AfficheMesures();
    ASSERT_TRUE(runUntil([&] {
        return kvtest::tickDisplay(form).ticksShown() > shown &&
               !kvtest::tickDisplay(form).tickInFlight();
    }));
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));

    ASSERT_TRUE(kvtest::tickDisplay(form).publishedState());
    const receiver::ReceiverSnapshot& s = *kvtest::tickDisplay(form).publishedState();
    EXPECT_EQ(s.tick, core.snapshot().tick);
    EXPECT_EQ(s.board, form.link().receiverState());
    EXPECT_EQ(s.tuning, form.link().tuningState());
    EXPECT_EQ(s.levels, form.link().lockLevels());
    EXPECT_EQ(s.liveStandard, form.link().shownReadouts().Standard);
    // Not two untouched states: the start-up's board facts and the lock reached the core.
    EXPECT_TRUE(s.board.anyBoardFlag());
    EXPECT_NE(s.board.NimType, 0);
    EXPECT_TRUE(s.levels.DefinitiveLock);
    EXPECT_NE(s.tuning.IfDemandedKhz, 0u);
    EXPECT_FALSE(s.tuning.FirstLockPending);
    form.btnExitClick();
}

}  // namespace
