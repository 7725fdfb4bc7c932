// The window's FEC choices, with the core on its own thread: each is decided on the core's
// standard and tuning, makes no exchange with the board on the window's thread, and leaves the
// window's tuning the core's, a change the user made meanwhile kept on both sides.

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "controls/radio_group.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowFecCommands, ARateChosenIsDecidedOnTheCoreAndKeepsTheUsersChange) {
    // Each rate group and the item chosen in it: the DVB-S2 rates and the DVB-S one.
    const struct Case {
        const char* group;
        int item;
    } cases[] = {{"Fec8PSKrg", 2}, {"FecS2QPSKrg", 5}, {"FecSQPSKrg", 3}};
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();
    receiver::ReceiverCore& core = form.link().receiverCore();
    std::uint16_t limit = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const int searches = form.link().tuningState().SearchStartCount;
        const std::uint64_t away = core.i2c.TransactionsAwayFromHome.load();

        kvtest::control<controls::RadioGroup>(form, c.group)->setItemIndex(c.item);
        // Made before the command's result is shown.
        ++limit;
        form.link().changeTuning([limit](receiver::TuningState& t) { t.AnalysisLimit = limit; });

        ASSERT_TRUE(runUntil([&] {
            return kvtest::showsAllTheCoreHandedBack(form) &&
                   form.link().tuningState().SearchStartCount > searches;
        }));
        EXPECT_EQ(core.i2c.TransactionsAwayFromHome.load(), away);
        // No tick asked for any more: what is on its way is shown, and the two copies agree.
        kvtest::control<QTimer>(form, "tmrUpdate")->stop();
        ASSERT_TRUE(runUntil([&] {
            return !kvtest::tickDisplay(form).tickInFlight() &&
                   !kvtest::tickDisplay(form).waitPending() &&
                   kvtest::showsAllTheCoreHandedBack(form) &&
                   core.tuning() == form.link().tuningState();
        }));
        EXPECT_EQ(form.link().tuningState().AnalysisLimit, limit);
        EXPECT_EQ(core.tuning().AnalysisLimit, limit);
        kvtest::control<QTimer>(form, "tmrUpdate")->start();
    }
    form.btnExitClick();
}

TEST(WindowFecCommands, TheNimResetLeavesTheWindowTheCoresTuning) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.constellationOff();
    receiver::ReceiverCore& core = form.link().receiverCore();
    ASSERT_TRUE(core.drain());
    // Another preset first, so that the reset's own is seen.
    form.link().changeTuning([](receiver::TuningState& t) { t.LastFreqPreset = 3; });
    const std::uint64_t away = core.i2c.TransactionsAwayFromHome.load();
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_EQ(core.i2c.TransactionsAwayFromHome.load(), away);
    const receiver::TuningState shown = form.link().tuningState();
    EXPECT_EQ(shown.LastFreqPreset, 1);
    EXPECT_EQ(shown.AnalysisLimit, std::min<std::uint32_t>(shown.SymbolRateKs / 4, 9360));
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    ASSERT_TRUE(runUntil([&] {
        return !kvtest::tickDisplay(form).tickInFlight() &&
               !kvtest::tickDisplay(form).waitPending() &&
               kvtest::showsAllTheCoreHandedBack(form) &&
               core.tuning() == form.link().tuningState();
    }));
    EXPECT_EQ(core.tuning().LastFreqPreset, 1);
    form.btnExitClick();
}

}  // namespace
