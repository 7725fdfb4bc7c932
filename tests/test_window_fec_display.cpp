// The window with the core on its own thread shows the MODCOD display the core decided, and the
// core keeps the MODCOD facts the window shows.

#include <gtest/gtest.h>

#include <QLabel>

#include "frontpanel/fec_display_panel.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowFecDisplay, TheCoreKeepsTheModcodTheWindowShows) {
    // The default station: QPSK 2/3, long frames, roll-off 0.35.
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.tuneStation();
    ASSERT_TRUE(runUntil(
        [&] { return kvtest::shownText(form, "FecTxt") == QStringLiteral("QPSK 2/3_L35"); },
        60'000));

    EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), QStringLiteral("3.1 dB"));
    const receiver::KeptModCod kept = form.link().receiverCore().keptModCod();
    EXPECT_EQ(kept.ModcodType, 6);
    EXPECT_EQ(kept.FrameType, 0);
    EXPECT_DOUBLE_EQ(kept.RollOff, 0.35);
    EXPECT_DOUBLE_EQ(kept.CnNeeded, form.findChild<frontpanel::FecDisplayPanel*>()->cnNeededDb());
    form.btnExitClick();
}

}  // namespace
