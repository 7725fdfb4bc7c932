/*
 * Checks that each lock level kept by the form's link never disagrees with the lamps that show it.
 * kLamps pairs every level with its lamp and, for three of them, with a hidden twin lamp whose
 * green colour must match. expectShown compares all of these after each tick and gathers the
 * levels seen on. The first test takes a tuned station on a simulated clock through searching,
 * lock, stream, loss, retune and a NIM lamp reset. The second switches each lamp through
 * LockStatusPanel::switchLed and checks that the level follows.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

using receiver::LockLevels;

namespace {

using Station = kvtest::TunedStation;

// One row per level: a name for failure messages, the level's flag in LockLevels, and the object
// name of the lamp that shows it.
struct Lamp {
    const char* name;
    // A pointer to member, so one row reads the same flag from whatever LockLevels the form holds
    // at the moment, through .*.
    bool LockLevels::*level;
    const char* led;
    // The hidden status lamp that shows the same level in green or red.
    const char* twin;
};

// Ten rows. VlcPlaying has no row because its lamp is found under the extra settings panel and is
// checked on its own in expectShown.
const Lamp kLamps[] = {
    {"carrier", &LockLevels::CarrierLock, "LedCar_lock", "zLedCarrier"},
    {"timing", &LockLevels::TimingLock, "LedTimingLock", nullptr},
    {"definitive", &LockLevels::DefinitiveLock, "LedLockDefinitif", "zLedSync"},
    {"FEC known", &LockLevels::FecKnown, "ledFEC", nullptr},
    {"Viterbi/LDPC", &LockLevels::FecLock, "LedViterbiOuLDPC", nullptr},
    {"TS OK", &LockLevels::TsOk, "LedTS_OK", nullptr},
    {"TS data", &LockLevels::TsDataPresent, "LedTSDataPresent", "zLedTSdataStatus"},
    {"bytes", &LockLevels::BytesReceived, "LedBytesReceived", nullptr},
    {"reader", &LockLevels::TsReaderRunning, "LedGetTSthreadON", nullptr},
    {"graph", &LockLevels::GraphPlaying, "LedGraphe", nullptr},
};

controls::PictureLed* ledNamed(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::PictureLed>(form, name);
}

frontpanel::ExtraSettingsPanel* extraPanel(const frontpanel::TfrmMain& form) {
    return kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
}

// The VLC lamp is searched for among the extra panel's children, so it is reached only through
// that panel.
controls::PictureLed* vlcLamp(const frontpanel::TfrmMain& form) {
    return kvtest::control<controls::PictureLed>(*extraPanel(form), "LedVLC");
}

// Every level against its lamps; the levels seen on so far are added to `seenOn`.
void expectShown(frontpanel::TfrmMain& form, const char* when, std::set<std::string>& seenOn) {
    for (const Lamp& lamp : kLamps) {
        // The level is read afresh on every call, so a change made by the tick just before is what
        // the lamp is compared against.
        const bool level = form.link().lockLevels().*lamp.level;
        EXPECT_EQ(ledNamed(form, lamp.led)->isOn(), level) << lamp.name << " " << when;
        if (lamp.twin != nullptr) {
            const auto* twin = kvtest::control<controls::TzLed>(form, lamp.twin);
            // A twin counts as on only when it is green; any other colour must go with a cleared
            // level.
            EXPECT_EQ(twin->LEDColor() == controls::lctGreen, level)
                << lamp.name << " twin " << when;
        }
        if (level) {
            seenOn.insert(lamp.name);
        }
    }
    // Both the lamp and the panel's own flag must follow VlcPlaying.
    EXPECT_EQ(vlcLamp(form)->isOn(), form.link().lockLevels().VlcPlaying) << "VLC " << when;
    EXPECT_EQ(extraPanel(form)->vlcLedOn(), form.link().lockLevels().VlcPlaying) << "VLC " << when;
}

TEST(LockLevels, EachLevelAndItsLampStayOneThroughALockALossAndARetune) {
    Station s;
    auto& form = s.form();
    std::set<std::string> seenOn;
    // Each tick advances the form's display once and then checks every lamp, so a mismatch is
    // reported with the stage at which it appeared.
    const auto tick = [&](const char* when) {
        kvtest::tick(form);
        expectShown(form, when, seenOn);
    };
    tick("searching");
    EXPECT_FALSE(form.link().lockLevels().DefinitiveLock);

    // The lock, then the stream.
    s.time.advance(std::chrono::seconds(1));
    tick("first lock");
    // ASSERT stops the test here, since the stream steps that follow need the lock.
    ASSERT_TRUE(form.link().lockLevels().DefinitiveLock);
    s.time.advance(std::chrono::seconds(1));
    // Pumps the simulated library, then waits up to 200 × 10 ms, about 2 s of real time, for the
    // TS reader thread to count its first bytes; that thread is not driven by the simulated clock.
    s.run.library.pump();
    for (int i = 0;
         i < 200 &&
         form.findChild<frontpanel::TsReaderLink*>()->readerState().TsTotalBytes.load() == 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tick("stream flowing");
    EXPECT_TRUE(form.link().lockLevels().BytesReceived);
    // Every level up to the reader must have come on at some tick; the graph level is not
    // required.
    for (const char* level : {"carrier", "timing", "definitive", "FEC known", "Viterbi/LDPC",
                              "TS OK", "TS data", "bytes", "reader"}) {
        EXPECT_EQ(seenOn.count(level), 1u) << level << " never came on";
    }

    // Tuned away: the lock and the stream go.
    form.findChild<frontpanel::SymbolRatePanel*>()->tuneTuner(1'258'000);
    tick("loss");
    EXPECT_FALSE(form.link().lockLevels().DefinitiveLock);
    EXPECT_FALSE(form.link().lockLevels().TsDataPresent);
    // The reader and byte levels are checked only after two more ticks, which gives the stream
    // side time to stop.
    tick("after the loss");
    tick("after the loss, bytes gone");
    EXPECT_FALSE(form.link().lockLevels().TsReaderRunning);
    EXPECT_FALSE(form.link().lockLevels().BytesReceived);

    // The station entered again: the lock comes back.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    // At most 20 simulated seconds, one per tick, until TS data is present again.
    for (int i = 0; i < 20 && !form.link().lockLevels().TsDataPresent; ++i) {
        s.time.advance(std::chrono::seconds(1));
        tick("retune");
    }
    EXPECT_TRUE(form.link().lockLevels().DefinitiveLock);
    EXPECT_TRUE(form.link().lockLevels().TsDataPresent);

    // The NIM's road resets the demodulator's lamps: their levels go with them.
    form.findChild<frontpanel::NimStartup*>()->InitLed();
    // No tick runs between InitLed and this check, so the levels must change inside InitLed
    // itself.
    expectShown(form, "lamps reset", seenOn);
    EXPECT_FALSE(form.link().lockLevels().DefinitiveLock);
    EXPECT_FALSE(form.link().lockLevels().CarrierLock);
    EXPECT_TRUE(form.link().lockLevels().TsDataPresent) << "the stream's lamps are not the NIM's";
}

// A level's lamp switched through the window's lamp helpers (as the tests and the board-lost
// display do) goes through the level: the logic then sees what the lamp shows.
TEST(LockLevels, ALampSwitchedThroughTheHelpersSetsItsLevel) {
    Station s;
    auto& form = s.form();
    std::set<std::string> seenOn;
    // Each lamp is switched on and then off, and the level must follow both ways, with every lamp
    // checked after each switch.
    for (const Lamp& lamp : kLamps) {
        frontpanel::LockStatusPanel::switchLed(ledNamed(form, lamp.led), true);
        EXPECT_TRUE(form.link().lockLevels().*lamp.level) << lamp.name;
        expectShown(form, lamp.name, seenOn);
        frontpanel::LockStatusPanel::switchLed(ledNamed(form, lamp.led), false);
        EXPECT_FALSE(form.link().lockLevels().*lamp.level) << lamp.name;
        expectShown(form, lamp.name, seenOn);
    }
    // The VLC lamp goes through the same helper and sets and clears VlcPlaying.
    frontpanel::LockStatusPanel::switchLed(vlcLamp(form), true);
    EXPECT_TRUE(form.link().lockLevels().VlcPlaying);
    expectShown(form, "VLC on", seenOn);
    frontpanel::LockStatusPanel::switchLed(vlcLamp(form), false);
    EXPECT_FALSE(form.link().lockLevels().VlcPlaying);

    // A lamp that is no level is only switched.
    auto* record = ledNamed(form, "LedRecord");
    // LedRecord has no row in kLamps, so only the lamp's own state is checked.
    frontpanel::LockStatusPanel::switchLed(record, true);
    EXPECT_TRUE(record->isOn());
    frontpanel::LockStatusPanel::switchLed(record, false);
    EXPECT_FALSE(record->isOn());
}

}  // namespace
