// The window with the core on its own thread shows the MODCOD display the core decided, and the
// core keeps the MODCOD facts the window shows.

#include <gtest/gtest.h>

#include <QLabel>

#include "frontpanel/tfrmmain.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/fec_decisions.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::coreOnItsThread;
using kvtest::runUntil;

TEST(WindowFecDisplay, TheCoreKeepsTheModcodTheWindowShows) {
    // The default station: QPSK 2/3, long frames, roll-off 0.35.
    sim::SimLibrary library(sim::defaultScenario());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
    ASSERT_TRUE(form.receiverCore().threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    form.show();
    ASSERT_TRUE(runUntil([&] { return form.ticksShown() >= 2 && !form.waitPending(); }, 60'000));
    form.btnConfigureSRClick(1);
    ASSERT_TRUE(runUntil(
        [&] { return kvtest::shownText(form, "FecTxt") == QStringLiteral("QPSK 2/3_L35"); },
        60'000));

    EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), QStringLiteral("3.1 dB"));
    const receiver::KeptModCod kept = form.receiverCore().keptModCod();
    EXPECT_EQ(kept.ModcodType, 6);
    EXPECT_EQ(kept.FrameType, 0);
    EXPECT_DOUBLE_EQ(kept.RollOff, 0.35);
    EXPECT_DOUBLE_EQ(kept.CnNeeded, form.cnNeededDb());
    form.btnExitClick();
}

}  // namespace
