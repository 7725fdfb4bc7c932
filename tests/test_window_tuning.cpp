// The window with the core on its own thread sends every change of its tuning to the core, in
// order with the ticks: once the queue has run, the core's tuning is the window's.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <string>

#include "frontpanel/search_panel.h"
#include "frontpanel/tfrmmain.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/startup_fixture.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

// A NIM whose tuner crystal runs slow by the calibration its EEPROM gives, and one DVB-S2
// station at 1,255,000 kHz, 1000 kS/s.
sim::Scenario calibratedBoard(double ppm) {
    sim::Scenario s = kvtest::StartupRun::fromJson(
        std::string(R"({"board": {"model": "nox2", "serial": "KV2001", "nim": "3", "ppm": )") +
        std::to_string(ppm) +
        R"(, "signals": [{"frequencyKhz": 1255000, "symbolRateKs": 1000,
            "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 12}]}})");
    for (sim::DeviceSpec& device : s.boards.at(0).devices) {
        if (device.address == 0xC0 || device.address == 0xC6) {
            device.crystalErrorPpm = -ppm;
        }
    }
    return s;
}

TEST(WindowTuning, TheCoresTuningIsTheWindowsOnceTheQueueHasRun) {
    sim::SimLibrary library(calibratedBoard(40));
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    QTemporaryDir dir;
    frontpanel::StartupEnvironment environment = kvtest::coreOnItsThread();
    environment.executablePath = kvtest::programWithSettings(
        dir, QByteArray("[SRPresetButtons]\nSR1Value=1000\n") + kvtest::kAutoStandard);
    frontpanel::TfrmMain form(library, boxes, clock, environment);
    ASSERT_TRUE(form.link().receiverCore().threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    ASSERT_DOUBLE_EQ(form.link().receiverState().PpmCalibration, 40);
    form.show();
    const auto lockedAfterSearch = [&] {
        return kvtest::lampOn(form, "LedLockDefinitif") &&
               !form.link().tuningState().FirstLockPending;
    };

    // Tuned by the first presets, then retuned 100 kHz up (the calibration moves the tuner),
    // searched again: locked each time.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(1);
    ASSERT_TRUE(runUntil(lockedAfterSearch));
    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("01255100");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    ASSERT_TRUE(runUntil(lockedAfterSearch));
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->OnesearchClick();
    ASSERT_TRUE(runUntil(
        [&] { return kvtest::tickDisplay(form).ticksShown() > shown + 2 && lockedAfterSearch(); }));

    // No tick asked for any more; the one on its way is shown and what it sends has run.
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    ASSERT_TRUE(runUntil([&] {
        return !kvtest::tickDisplay(form).tickInFlight() &&
               !kvtest::tickDisplay(form).waitPending();
    }));
    receiver::ReceiverCore& core = form.link().receiverCore();
    ASSERT_TRUE(
        runUntil([&] { return core.drain() && core.tuning() == form.link().tuningState(); }));

    // Not two untouched states: the window's changes of each kind reached the core.
    const receiver::TuningState kept = core.tuning();
    EXPECT_EQ(kept.EnteredFrequencyKhz, 1'255'100u);
    EXPECT_NE(kept.FreqMise, 0u);
    EXPECT_NE(kept.TunerFrequencyKhz, 0u);
    EXPECT_NE(kept.CarrierTargetKhz, 0);
    EXPECT_GE(kept.SearchStartCount, 2);
    EXPECT_EQ(kept.SymbolRateKs, 1000u);
    EXPECT_FALSE(kept.FirstLockPending);
    form.btnExitClick();
}

}  // namespace
