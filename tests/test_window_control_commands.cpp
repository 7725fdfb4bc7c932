// The carrier-loop, I/Q, tuner and LNB controls moved with the core on its own thread: their
// writes and read-backs run there, the window's thread makes no exchange on channel A, and what
// comes back is shown.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <thread>

#include "controls/radio_group.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/thread_tally_library.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

TEST(WindowControlCommands, ControlsMovedWithTheCoreOnItsThreadWriteFromThere) {
    sim::SimLibrary simulator(sim::defaultScenario());
    kvtest::ThreadTallyLibrary library(simulator);
    kvtest::ThreadedWindow window(library);
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.constellationOff();

    auto* const aclc = kvtest::control<QSlider>(form, "TrackBarACLCm");
    auto* const gain = kvtest::control<QSlider>(form, "TbarBaseBandGain");
    auto* const bandwidth = kvtest::control<QSlider>(form, "TBarBandWidth");
    const int aclcWanted = (aclc->value() + 1) % (aclc->maximum() + 1);
    const int gainWanted = gain->value() == gain->minimum() ? gain->maximum() : gain->minimum();
    const int bandwidthWanted =
        bandwidth->value() == bandwidth->minimum() ? bandwidth->maximum() : bandwidth->minimum();

    library.watch(std::this_thread::get_id());
    const std::uint64_t byWindow = library.watchedWrites();
    const std::uint64_t byOthers = library.otherWrites();
    aclc->setValue(aclcWanted);
    kvtest::control<controls::RadioGroup>(form, "IQmode")->setItemIndex(1);
    kvtest::control<controls::RadioGroup>(form, "RgDCoffsetComp")->setItemIndex(1);
    gain->setValue(gainWanted);
    bandwidth->setValue(bandwidthWanted);
    kvtest::control<controls::RadioGroup>(form, "RgLNB")->setItemIndex(2);
    kvtest::control<controls::RadioGroup>(form, "Rg22kHz")->setItemIndex(1);

    // Each read-back brings the chip's value into its control.
    ASSERT_TRUE(runUntil([&] {
        return kvtest::shownText(form, "ACLCmanTxt") == QString::number(aclcWanted) &&
               gain->value() == gainWanted && bandwidth->value() == bandwidthWanted &&
               kvtest::control<controls::RadioGroup>(form, "IQmode")->itemIndex() == 1 &&
               kvtest::control<controls::RadioGroup>(form, "RgDCoffsetComp")->itemIndex() == 1;
    })) << "ACLC "
        << kvtest::shownText(form, "ACLCmanTxt").toStdString() << ", gain " << gain->value()
        << ", bandwidth " << bandwidth->value();
    EXPECT_EQ(library.watchedWrites(), byWindow);
    EXPECT_GT(library.otherWrites(), byOthers);

    // The board facts the LNB choices changed reach the core.
    ASSERT_TRUE(form.link().receiverCore().drain());
    const auto board = form.link().receiverCore().receiverState();
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(board->LnbVoltageA, form.link().receiverState().LnbVoltageA);
    EXPECT_EQ(board->Tone22kA, form.link().receiverState().Tone22kA);
    EXPECT_EQ(board->LnbVoltageB, form.link().receiverState().LnbVoltageB);
    EXPECT_EQ(board->Tone22kB, form.link().receiverState().Tone22kB);
    form.btnExitClick();
}

}  // namespace

// The reconfiguration button writes the AGC, compensation and tuner settings again and retunes:
// all of it from the core's thread.
TEST(WindowControlCommands, TheReconfigurationWritesFromTheCoresThread) {
    sim::SimLibrary simulator(sim::defaultScenario());
    kvtest::ThreadTallyLibrary library(simulator);
    kvtest::ThreadedWindow window(library);
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    window.constellationOff();

    library.watch(std::this_thread::get_id());
    const std::uint64_t byWindow = library.watchedWrites();
    const std::uint64_t byOthers = library.otherWrites();
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    kvtest::clickButton(form, "ReconfigBtn");
    ASSERT_TRUE(runUntil([&] { return kvtest::tickDisplay(form).ticksShown() >= shown + 3; }));
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(library.watchedWrites(), byWindow);
    EXPECT_GT(library.otherWrites(), byOthers);
    form.btnExitClick();
}
