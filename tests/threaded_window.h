#pragma once
// A window whose receiver core runs on a thread of its own, as in the program, and a wait for
// what that thread hands back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "controls/on_off.h"
#include "frontpanel/tfrmmain.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/receiver_core.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace kvtest {

// The program's start-up environment: the core on a thread of its own.
inline frontpanel::StartupEnvironment coreOnItsThread(QString executablePath = programPath()) {
    frontpanel::StartupEnvironment environment;
    environment.executablePath = std::move(executablePath);
    environment.receiverThread = true;
    return environment;
}

// Runs the window's events until `done` or `ms` of wall time; bounds generous for a loaded
// machine and the race checker.
inline bool runUntil(const std::function<bool()>& done, int ms = 60'000) {
    QElapsedTimer wall;
    wall.start();
    while (!done() && wall.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The window shows a DVB-S2 lock: the definitive lock's lamp lit and the standard named.
inline bool showsS2Lock(const QObject& form) {
    return kvtest::lampOn(form, "LedLockDefinitif") &&
           kvtest::shownText(form, "DemodStateTxt") == "DVB-S2";
}

// The core has nothing left to do and what it handed back has been shown (a shown result may
// send more work, hence false until a round brings nothing).
inline bool showsAllTheCoreHandedBack(frontpanel::TfrmMain& form) {
    if (!form.link().receiverCore().drain()) {
        return false;
    }
    const std::deque<std::function<void()>> results = form.link().receiverCore().takeResults();
    for (const std::function<void()>& show : results) {
        show();
    }
    return results.empty();
}

// The window on the simulator with its core on its own thread, started step by step as the
// program starts it. Each step returns an AssertionResult for the test to assert on, so that a
// failure names the test's line and says what was not reached.
class ThreadedWindow {
    // Declared first: the window below is built on it.
    std::optional<sim::SimLibrary> m_simulator;

  public:
    // On a simulator of its own, playing `scenario`; the settings are read beside
    // `executablePath`.
    explicit ThreadedWindow(const sim::Scenario& scenario = sim::defaultScenario(),
                            QString executablePath = programPath())
        : m_simulator(std::in_place, scenario),
          library(*m_simulator),
          form(library, boxes, clock, coreOnItsThread(std::move(executablePath))) {}

    // On `driver` (a library wrapping a simulator, say), which the test keeps.
    explicit ThreadedWindow(d2xx::Library& driver)
        : library(driver), form(library, boxes, clock, coreOnItsThread()) {}

    ThreadedWindow(const ThreadedWindow&) = delete;
    ThreadedWindow& operator=(const ThreadedWindow&) = delete;

    // The simulator the window owns (not there when the test gave its own library).
    sim::SimLibrary& simulator() { return m_simulator.value(); }

    // The board started on the core's thread and the program going on.
    ::testing::AssertionResult create() {
        if (!form.link().receiverCore().threaded()) {
            return ::testing::AssertionFailure() << "the core runs on the window's thread";
        }
        form.FormCreate();
        if (form.terminateRequested()) {
            return ::testing::AssertionFailure() << "the start-up ends the program; boxes: "
                                                 << boxes.texts.join('|').toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The first two ticks shown, no deferred wait pending.
    ::testing::AssertionResult firstTicks() {
        if (!runUntil([&] {
                return kvtest::tickDisplay(form).ticksShown() >= 2 &&
                       !kvtest::tickDisplay(form).waitPending();
            })) {
            return ::testing::AssertionFailure()
                   << "ticks shown: " << kvtest::tickDisplay(form).ticksShown()
                   << (kvtest::tickDisplay(form).waitPending() ? ", a wait pending" : "");
        }
        return ::testing::AssertionSuccess();
    }

    // As the program starts: created, shown, ticking.
    ::testing::AssertionResult start() {
        ::testing::AssertionResult created = create();
        if (!created) {
            return created;
        }
        form.show();
        return firstTicks();
    }

    // Chooses a preset: by default the station's, the one after the beacon the show handler tuned.
    void tuneStation(int preset = 1) {
        form.findChild<frontpanel::TuningPanel*>()->btnConfigureSRClick(preset);
    }

    // `locked` true (by default a DVB-S2 lock shown).
    ::testing::AssertionResult waitForLock(const std::function<bool()>& locked = {}) {
        const bool done = runUntil(locked ? locked : [&] { return showsS2Lock(form); });
        if (!done) {
            return ::testing::AssertionFailure()
                   << "not locked: " << kvtest::shownText(form, "DemodStateTxt").toStdString()
                   << ", snapshots shown: " << kvtest::tickDisplay(form).ticksShown();
        }
        return ::testing::AssertionSuccess();
    }

    // `ticks` more measurement ticks shown.
    ::testing::AssertionResult waitTicks(std::uint64_t ticks) {
        const std::uint64_t from = kvtest::tickDisplay(form).ticksShown();
        if (!runUntil([&] { return kvtest::tickDisplay(form).ticksShown() >= from + ticks; })) {
            return ::testing::AssertionFailure() << kvtest::tickDisplay(form).ticksShown() - from
                                                 << " of " << ticks << " ticks shown";
        }
        return ::testing::AssertionSuccess();
    }

    // The station tuned and locked in DVB-S2, and past the lock's first ticks.
    ::testing::AssertionResult lockStation() {
        tuneStation();
        ::testing::AssertionResult locked = waitForLock();
        if (!locked) {
            return locked;
        }
        return waitTicks(3);
    }

    // The constellation's sampler off: it reads on its own timer, which tests counting the
    // chip's traffic do not look at.
    void constellationOff() {
        kvtest::control<controls::TzcLightOnOff>(form, "ConstellOnOffButton")->setSwitchOn(false);
        form.findChild<frontpanel::ConstellationPanel*>()->ConstellOnOffButtonClick();
    }

    d2xx::Library& library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form;
};

}  // namespace kvtest
