// The constellation's sampler with the core on its thread: the core samples, the window's
// tick takes the samples into the ring.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

#include "controls/on_off.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/measurements/constellation_mailbox.h"
#include "receiver/receiver_core.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

using receiver::ConstellationMailbox;
using receiver::ConstellationSample;

ConstellationSample numbered(int n) {
    ConstellationSample s;
    s.symbolsI.fill(n);
    s.read.fill(true);
    return s;
}

int pointsOffCentre(const frontpanel::TfrmMain& form) {
    int n = 0;
    for (const QPoint& p :
         form.findChild<frontpanel::ConstellationPanel*>()->constellationPoints()) {
        n += std::abs(p.x()) >= 8 || std::abs(p.y()) >= 8;
    }
    return n;
}

int pointsSet(const frontpanel::TfrmMain& form) {
    int n = 0;
    for (const QPoint& p :
         form.findChild<frontpanel::ConstellationPanel*>()->constellationPoints()) {
        n += !p.isNull();
    }
    return n;
}

// Every sample left since the last take comes out once, oldest first; beyond the ring's 64
// samples the oldest go.
TEST(ConstellationMailbox, KeepsEverySampleSinceTheLastTakeUpToTheRing) {
    struct Case {
        int put;
        int firstKept;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{64, 0}, Case{65, 1}, Case{200, 136}}) {
        ConstellationMailbox box;
        for (int n = 0; n < c.put; ++n) {
            box.put(numbered(n));
        }
        const auto taken = box.takeAll();
        ASSERT_EQ(int(taken.size()), std::min(c.put, 64)) << c.put;
        for (std::size_t k = 0; k < taken.size(); ++k) {
            EXPECT_EQ(taken[k].symbolsI[0], c.firstKept + int(k)) << c.put;
        }
        EXPECT_TRUE(box.takeAll().empty()) << "taken twice, " << c.put;
    }
}

// The core's thread puts while the window's takes: each sample comes out at most once and in
// order, and the last one put is taken.
TEST(ConstellationMailbox, HandsSamplesAcrossThreadsOnceAndInOrder) {
    ConstellationMailbox box;
    constexpr int kSamples = 5000;
    std::thread core([&] {
        for (int n = 1; n <= kSamples; ++n) {
            box.put(numbered(n));
        }
    });
    int last = 0;
    while (last < kSamples) {
        for (const ConstellationSample& s : box.takeAll()) {
            ASSERT_GT(s.symbolsI[0], last);
            last = s.symbolsI[0];
        }
        std::this_thread::yield();
    }
    core.join();
    EXPECT_TRUE(box.takeAll().empty());
}

// The program's set-up: the core on its thread, the window started on the default station and
// locked.
class CoreSampler : public ::testing::Test {
  protected:
    ::testing::AssertionResult startLocked() {
        ::testing::AssertionResult started = window.start();
        if (!started) {
            return started;
        }
        window.tuneStation();
        return window.waitForLock();
    }

    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    frontpanel::ConstellationPanel* const constellation =
        form.findChild<frontpanel::ConstellationPanel*>();
    sim::SimLibrary& library = window.simulator();
};

TEST_F(CoreSampler, TheRingFillsFromTheCoreWhileTheSwitchIsOnAndNotAfterTheExit) {
    ASSERT_TRUE(startLocked());
    QTimer* const windowSampler = kvtest::control<QTimer>(form, "TmrConstell");
    ASSERT_TRUE(form.link().receiverCore().constellationSampling());
    EXPECT_FALSE(windowSampler->isActive()) << "the window thread samples too";

    // The simulator's points come into the ring through the ticks alone.
    constellation->clearConstellation();
    ASSERT_TRUE(runUntil([&] {
        return pointsOffCentre(form) >= 900 && !windowSampler->isActive();
    })) << pointsOffCentre(form);

    // Switched off, the core takes no sample: the ticks bring nothing into the cleared ring.
    kvtest::clickButton(form, "ConstellOnOffButton");
    ASSERT_FALSE(kvtest::control<controls::TzcLightOnOff>(form, "ConstellOnOffButton")->SwitchOn());
    EXPECT_FALSE(form.link().receiverCore().constellationSampling());
    ASSERT_TRUE(window.waitTicks(1));
    constellation->clearConstellation();
    ASSERT_TRUE(window.waitTicks(5));
    EXPECT_EQ(pointsSet(form), 0) << "sampled with the switch off";

    // On again, sampling starts again.
    kvtest::clickButton(form, "ConstellOnOffButton");
    EXPECT_TRUE(form.link().receiverCore().constellationSampling());
    EXPECT_FALSE(windowSampler->isActive());
    ASSERT_TRUE(runUntil([&] { return pointsOffCentre(form) >= 900; })) << pointsOffCentre(form);

    // After the exit's last step the board hears nothing more, for many sampler periods.
    form.btnExitClick();
    ASSERT_TRUE(form.exitSequenceRan());
    EXPECT_FALSE(form.link().receiverCore().constellationSampling());
    ASSERT_TRUE(form.link().receiverCore().drain());
    const sim::ChannelCounters afterExit = library.board(0).countersA();
    QElapsedTimer wall;
    wall.start();
    runUntil([&] { return wall.elapsed() >= 20 * windowSampler->interval(); },
             30 * windowSampler->interval());
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(library.board(0).countersA().writes, afterExit.writes);
    EXPECT_EQ(library.board(0).countersA().reads, afterExit.reads);
}

// A NIM reset stops the drawing and the core's sampling with it; its end starts both again.
TEST_F(CoreSampler, TheSamplingGoesOnAfterANimReset) {
    ASSERT_TRUE(startLocked());
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_TRUE(form.link().receiverCore().constellationSampling());
    constellation->clearConstellation();
    ASSERT_TRUE(runUntil([&] { return pointsOffCentre(form) >= 900; })) << pointsOffCentre(form);
    form.btnExitClick();
    EXPECT_FALSE(form.link().receiverCore().constellationSampling());
}

}  // namespace
