// The window with the core on its own thread shows the TS statistics the core decided at the end
// of each tick, and its reset reaches the core in order with the ticks.

#include <gtest/gtest.h>

#include <QLabel>

#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowTsStatistics, TheTicksOnTheCoreFillTheSharesAndTheResetStartsThemAgain) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.tuneStation();

    auto* const videoShare = kvtest::control<QLabel>(form, "VideoPacketsPourcentMoyenTxt");
    const auto filled = [&] {
        return form.findChild<frontpanel::TsStatisticsPanel*>()->tsStatistics().StatsStarted &&
               videoShare->text().endsWith("%") && videoShare->text() != "--.-%" &&
               kvtest::shownText(form, "TS_bitrateTxt") != "-----kb/s";
    };
    ASSERT_TRUE(runUntil(filled, 60'000)) << videoShare->text().toStdString();
    EXPECT_TRUE(kvtest::lampOn(form, "LedTSDataPresent"));

    // The dashes at once; the counting starts again from the ticks after the reset.
    kvtest::clickButton(form, "RestPurcentBtn");
    EXPECT_EQ(videoShare->text(), "--.-%");
    EXPECT_EQ(kvtest::shownText(form, "TS_bitrateTxt"), "-----kb/s");
    ASSERT_TRUE(form.link().receiverCore().drain(60'000));
    EXPECT_FALSE(form.findChild<frontpanel::TsStatisticsPanel*>()->tsStatistics().StatsStarted);
    ASSERT_TRUE(runUntil(filled, 60'000)) << videoShare->text().toStdString();

    // Every statistics decision was the core's, on its thread.
    EXPECT_EQ(form.link().receiverCore().tsDecisionsAwayFromCore(), 0u);
    form.btnExitClick();
}

}  // namespace
