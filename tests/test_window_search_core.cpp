// The search controls with the core on its own thread: each sends its command to the core,
// which decides on its own tuning and runs the chip steps there; the window then holds the
// core's tuning with its own changes made meanwhile kept on top.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "controls/flat_edit.h"
#include "controls/radio_group.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tfrmmain.h"
#include "frontpanel/tuning_panel.h"
#include "receiver/receiver_core.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;
using kvtest::showsAllTheCoreHandedBack;

// A window locked on its station, its constellation off and no tick from now on: a tick's own
// decisions (a search restarted on a lost lock, the warm start armed by a lock) would change
// the tuning the tests follow.
bool lockedWithoutTicks(kvtest::ThreadedWindow& window) {
    frontpanel::TfrmMain& form = window.form;
    if (!window.start() || !window.lockStation()) {
        return false;
    }
    window.constellationOff();
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    kvtest::control<QTimer>(form, "TimerLedTS_OK")->stop();
    return runUntil([&] {
               return !kvtest::tickDisplay(form).tickInFlight() &&
                      !kvtest::tickDisplay(form).waitPending();
           }) &&
           runUntil([&] { return showsAllTheCoreHandedBack(form); });
}

TEST(WindowSearchCore, TheSearchControlsLeaveTheChipToTheCoreAndKeepAChangeMadeMeanwhile) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(lockedWithoutTicks(window));

    auto* const searchItem = kvtest::control<controls::RadioGroup>(form, "AlgoDeRecherche");
    struct Action {
        const char* name;
        std::function<void()> run;
        int searches;  // search starts the action counts
    };
    const Action actions[] = {
        {"the search button", [&] { kvtest::clickButton(form, "Button3"); }, 1},
        {"the derotator search", [&] { kvtest::clickButton(form, "Onesearch"); }, 1},
        {"the warm item", [&] { searchItem->setItemIndex(4); }, 0},
        {"the reset button", [&] { kvtest::clickButton(form, "ResetColdBtn"); }, 0},
        {"the warm box",
         [&] { kvtest::control<controls::TzcCheckBox>(form, "WarmScanCheck")->setChecked(true); },
         1},
        {"the cold item", [&] { searchItem->setItemIndex(2); }, 0},
        // Locked, as the core sees it: nothing to search.
        {"the short search",
         [&] { kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->MiniSearchClick(); },
         0},
        {"the derotator start",
         [&] {
             kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")
                 ->OffsetFrequencyChange(300);
         },
         0},
    };
    std::uint8_t preset = 10;
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        const std::uint64_t awayBefore =
            form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
        const int searchesBefore = form.link().tuningState().SearchStartCount;
        // The core held: the command waits behind it while the window changes its tuning (a
        // field the searches leave alone), before the command's result can be shown.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        form.link().receiverCore().post([released] { released.wait(); });
        std::thread releaser([release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release->set_value();
        });
        action.run();
        ++preset;
        form.link().changeTuning([preset](receiver::TuningState& t) { t.LastFreqPreset = preset; });
        releaser.join();
        ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }));

        EXPECT_EQ(form.link().tuningState().LastFreqPreset, preset);
        EXPECT_EQ(form.link().receiverCore().tuning().LastFreqPreset, preset);
        EXPECT_EQ(form.link().tuningState().SearchStartCount, searchesBefore + action.searches);
        EXPECT_EQ(form.link().receiverCore().tuning(), form.link().tuningState());
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    }
    // The warm item armed the warm start, the reset and the cold item disarmed it.
    EXPECT_FALSE(form.link().tuningState().WarmStartArmed);
    EXPECT_FALSE(form.link().tuningState().WarmStartPossible);
    form.btnExitClick();
}

// The search button as the window follows it: the panel says at once that a search starts (the
// window forgets what it knew of the last lock) and, once the core has started it, what it
// started with (the window shows the carrier target beside the panel's own count).
TEST(WindowSearchCore, TheSearchPanelTellsTheWindowWhatASearchStartedWith) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(lockedWithoutTicks(window));

    auto* const panel = kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel");
    int starting = 0;
    std::optional<receiver::TuningState> started;
    QObject::connect(panel, &frontpanel::SearchPanel::searchStarting, [&] { ++starting; });
    QObject::connect(panel, &frontpanel::SearchPanel::searchStarted,
                     [&](const receiver::TuningState& shown) { started = shown; });
    kvtest::control<QLabel>(form, "CNneededTxt")->setText(QStringLiteral("12.5"));

    kvtest::clickButton(form, "Button3");
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), QStringLiteral("????"));
    ASSERT_TRUE(runUntil([&] { return started && showsAllTheCoreHandedBack(form); }));
    EXPECT_EQ(started->SearchStartCount, form.link().tuningState().SearchStartCount);
    EXPECT_EQ(kvtest::shownText(form, "nbSSCTxt"), QString::number(started->SearchStartCount));
    EXPECT_EQ(kvtest::shownText(form, "DeviationCibleTxt"),
              QString::number(started->CarrierTargetKhz) + QStringLiteral("kHz"));
    EXPECT_EQ(starting, 1);
    form.btnExitClick();
}

}  // namespace
