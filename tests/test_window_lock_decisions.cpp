// The window with the core on its own thread applies the lock decisions the core published with a
// tick, unless its own state moved on while the tick was measured: then it decides again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <future>
#include <string>

#include "controls/radio_group.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowLockDecisions, AResetWhileATickIsMeasuredIsNotUndoneByTheTicksWarmStart) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.tuneStation();
    auto* const warmText = kvtest::control<QLabel>(form, "ColdWarmTxt");
    // From the cold start, the lock with the decoder's arms the warm start and shows its text.
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->ResetColdBtnClick();
    ASSERT_TRUE(runUntil(
        [&] {
            return kvtest::lampOn(form, "LedViterbiOuLDPC") &&
                   form.link().tuningState().WarmStartArmed && !warmText->isHidden() &&
                   kvtest::lampOn(form, "LedTSDataPresent");
        },
        60'000));
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    // With data flowing the TS watchdog has nothing to reset; stopped, a reader slow to start
    // on a loaded machine cannot make it restart the search while the tick is held.
    kvtest::control<QTimer>(form, "TimerLedTS_OK")->stop();
    // A deferred wait would hold the tick asked for below until after the reset.
    ASSERT_TRUE(runUntil([&] { return !kvtest::tickDisplay(form).waitPending(); }, 60'000));

    // A tick asked for (or one already on its way) is held on the core while the user resets
    // the search to the cold start: the text hidden, the warm start no longer armed.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    form.link().receiverCore().post([released] { released.wait(); });
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    const std::uint64_t redone = kvtest::tickDisplay(form).lockDecisionsRedone();
    kvtest::tickDisplay(form).AfficheMesures();
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->ResetColdBtnClick();
    ASSERT_FALSE(form.link().tuningState().WarmStartArmed);
    ASSERT_TRUE(warmText->isHidden());
    release->set_value();
    ASSERT_TRUE(runUntil([&] { return kvtest::tickDisplay(form).ticksShown() > shown; }, 60'000));

    // The tick's warm start was decided with the text shown, which arms nothing; decided again
    // with the text hidden it arms the warm start once more, as a tick after the reset does.
    const auto state = [&] {
        return "standard " + kvtest::shownText(form, "DemodStateTxt").toStdString() +
               ", definitive lock " + std::to_string(kvtest::lampOn(form, "LedLockDefinitif")) +
               ", decoder lock " + std::to_string(kvtest::lampOn(form, "LedViterbiOuLDPC")) +
               ", search item " +
               std::to_string(
                   kvtest::control<controls::RadioGroup>(form, "AlgoDeRecherche")->itemIndex()) +
               ", ticks shown " + std::to_string(kvtest::tickDisplay(form).ticksShown() - shown);
    };
    EXPECT_GT(kvtest::tickDisplay(form).lockDecisionsRedone(), redone) << state();
    EXPECT_TRUE(form.link().tuningState().WarmStartArmed) << state();
    EXPECT_FALSE(warmText->isHidden()) << state();
    form.btnExitClick();
}

}  // namespace
