// The window's FEC choices, with the core on its own thread: each is decided on the core's
// standard and tuning, makes no exchange with the board on the window's thread, and leaves the
// window's tuning the core's, a change the user made meanwhile kept on both sides.

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdint>
#include <thread>

#include "controls/radio_group.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "tests/thread_tally_library.h"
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
    sim::SimLibrary simulator(sim::defaultScenario());
    kvtest::ThreadTallyLibrary library(simulator);
    kvtest::ThreadedWindow window(library);
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();
    receiver::ReceiverCore& core = form.receiverCore();
    std::uint16_t limit = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const int searches = form.tuningState().SearchStartCount;
        library.watch(std::this_thread::get_id());
        const std::uint64_t byWindow = library.watchedWrites();

        kvtest::control<controls::RadioGroup>(form, c.group)->setItemIndex(c.item);
        // Made before the command's result is shown.
        ++limit;
        form.changeTuning([limit](receiver::TuningState& t) { t.AnalysisLimit = limit; });

        ASSERT_TRUE(runUntil([&] {
            return kvtest::showsAllTheCoreHandedBack(form) &&
                   form.tuningState().SearchStartCount > searches;
        }));
        EXPECT_EQ(library.watchedWrites(), byWindow);
        library.watch({});
        // No tick asked for any more: what is on its way is shown, and the two copies agree.
        kvtest::control<QTimer>(form, "tmrUpdate")->stop();
        ASSERT_TRUE(runUntil([&] {
            return !form.tickInFlight() && !form.waitPending() &&
                   kvtest::showsAllTheCoreHandedBack(form) && core.tuning() == form.tuningState();
        }));
        EXPECT_EQ(form.tuningState().AnalysisLimit, limit);
        EXPECT_EQ(core.tuning().AnalysisLimit, limit);
        kvtest::control<QTimer>(form, "tmrUpdate")->start();
    }
    form.btnExitClick();
}

}  // namespace
