// The window with the core on its own thread shows the C/N margin the core's tick decided, and
// the core keeps the standard and the code rate the window shows.

#include <gtest/gtest.h>

#include <QLabel>

#include "frontpanel/fec_display_panel.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_core.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

TEST(WindowCnMargin, ALockedDvbs2WindowShowsTheMarginTheCorePublished) {
    kvtest::ThreadedWindow w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.lockStation());
    frontpanel::TfrmMain& form = w.form;
    // The default station is QPSK 2/3: its need is shown once the MODCOD display has run.
    ASSERT_TRUE(kvtest::runUntil(
        [&] { return kvtest::shownText(form, "CNneededTxt") == QStringLiteral("3.1 dB"); }));
    ASSERT_TRUE(w.waitTicks(2));

    const std::uint64_t redone = form.findChild<frontpanel::ReadoutsPanel*>()->cnMarginsRedone();
    ASSERT_TRUE(w.waitTicks(5));
    EXPECT_EQ(form.findChild<frontpanel::ReadoutsPanel*>()->cnMarginsRedone(), redone)
        << "the window decided margins of its own";
    const auto* report = kvtest::control<QLabel>(form, "ReportTxt");
    const auto* bad = kvtest::control<QWidget>(form, "CNbadIcon");
    EXPECT_TRUE(report->isVisible() || bad->isVisible()) << "no margin shown";

    ASSERT_TRUE(kvtest::runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));
    ASSERT_TRUE(kvtest::showsS2Lock(form));
    EXPECT_EQ(form.link().receiverCore().liveStandard(), 2);
    const receiver::CodeRateShown rate = form.link().receiverCore().codeRateShown();
    EXPECT_TRUE(rate.fecKnown);
    EXPECT_DOUBLE_EQ(rate.cnNeededDb, form.findChild<frontpanel::FecDisplayPanel*>()->cnNeededDb());
    form.btnExitClick();
}

}  // namespace
