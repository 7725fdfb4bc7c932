// The receiver's lock and stream levels as the window shows them: one setter each, which keeps
// the value, the lamp that shows it and the core's own levels together.

#include <algorithm>

#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/lock_status.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using receiver::LockLevels;

// Ties one lock level, by member pointer, to its lamp on the window and optionally to a hidden
// twin lamp. levelLamps lists them, and setLevel, forgetLockLevels, showDemodLampsUnknown and
// levelOfLed all search that list.
struct TfrmMain::LevelLamp {
    bool LockLevels::*level;
    controls::PictureLed* TfrmMain::*led;
    // The hidden status lamp some levels also colour (the web report reads those).
    controls::TzLed* TfrmMain::*twin;
};

std::span<const TfrmMain::LevelLamp> TfrmMain::levelLamps() {
    // Nine entries, of which only carrier lock, definitive lock and TS data present have a twin.
    // VlcPlaying and GraphPlaying are absent because their lamps sit on other panels.
    static constexpr LevelLamp kLamps[] = {
        {&LockLevels::CarrierLock, &TfrmMain::LedCar_lock, &TfrmMain::zLedCarrier},
        {&LockLevels::TimingLock, &TfrmMain::LedTimingLock, nullptr},
        {&LockLevels::DefinitiveLock, &TfrmMain::LedLockDefinitif, &TfrmMain::zLedSync},
        {&LockLevels::FecKnown, &TfrmMain::ledFEC, nullptr},
        {&LockLevels::FecLock, &TfrmMain::LedViterbiOuLDPC, nullptr},
        {&LockLevels::TsOk, &TfrmMain::LedTS_OK, nullptr},
        {&LockLevels::TsDataPresent, &TfrmMain::LedTSDataPresent, &TfrmMain::zLedTSdataStatus},
        {&LockLevels::BytesReceived, &TfrmMain::LedBytesReceived, nullptr},
        {&LockLevels::TsReaderRunning, &TfrmMain::LedGetTSthreadON, nullptr},
    };
    return kLamps;
}

// Stores the level in the window and in the core, then updates its lamp. The two playing levels go
// to their panels and return early. Every table entry with this level gets showLed and a green or
// red twin. A level found in neither place is only stored.
void TfrmMain::setLevel(bool LockLevels::*level, bool on) {
    levels.*level = on;
    // Also where a tick's decision set it already: the core keeps what the window applied.
    core->setLevel(level, on);
    if (level == &LockLevels::VlcPlaying) {
        ExtraPanel->showVlcLed(on);
        return;
    }
    if (level == &LockLevels::GraphPlaying) {
        m_playback->showGraphLed(on);
        return;
    }
    for (const LevelLamp& lamp : levelLamps()) {
        if (lamp.level == level) {
            showLed(this->*lamp.led, on);
            if (lamp.twin != nullptr) {
                (this->*lamp.twin)->setLEDColor(on ? controls::lctGreen : controls::lctRed);
            }
        }
    }
}

// Clears the core's own levels first. Then, for each demodulator lock level, it clears the stored
// value, sets the lamp's Tag to 0 directly rather than through showLed, and turns any twin red.
void TfrmMain::forgetLockLevels() {
    core->forgetLockLevels();
    for (const auto level : receiver::kDemodLockLevels) {
        levels.*level = false;
        for (const LevelLamp& lamp : levelLamps()) {
            if (lamp.level == level) {
                (this->*lamp.led)->Tag = 0;
                if (lamp.twin != nullptr) {
                    (this->*lamp.twin)->setLEDColor(controls::lctRed);
                }
            }
        }
    }
}

// Unknown greys the twins; known again restores green or red from the stored level, so the levels
// must be current before unknown is lifted.
void TfrmMain::showDemodLampsUnknown(bool unknown) {
    // The lamps of what the demodulator tells: its locks and the TS lock.
    const auto demodLevel = [](bool LockLevels::*level) {
        return level == &LockLevels::TsDataPresent ||
               std::find(std::begin(receiver::kDemodLockLevels),
                         std::end(receiver::kDemodLockLevels),
                         level) != std::end(receiver::kDemodLockLevels);
    };
    for (const LevelLamp& lamp : levelLamps()) {
        if (!demodLevel(lamp.level)) {
            continue;
        }
        (this->*lamp.led)->setUnknown(unknown);
        if (lamp.twin != nullptr) {
            (this->*lamp.twin)
                ->setLEDColor(unknown              ? controls::lctGrey
                              : levels.*lamp.level ? controls::lctGreen
                                                   : controls::lctRed);
        }
    }
}

// Works as the reverse of the table, giving the level a lamp shows. It checks the table first,
// then the two playing lamps, and returns nullptr for a lamp none of them owns.
bool LockLevels::*TfrmMain::levelOfLed(const controls::PictureLed* led) const {
    for (const LevelLamp& lamp : levelLamps()) {
        if (this->*lamp.led == led) {
            return lamp.level;
        }
    }
    if (ExtraPanel->isVlcLed(led)) {
        return &LockLevels::VlcPlaying;
    }
    if (m_playback->isGraphLed(led)) {
        return &LockLevels::GraphPlaying;
    }
    return nullptr;
}

// Walks up from the lamp to the first enclosing window. If that window knows the lamp, the change
// goes through setLevel so the value, the core and the twin follow. A lamp outside any window, or
// unknown to the first window found, is only drawn.
void TfrmMain::switchLed(controls::PictureLed* led, bool on) {
    for (QObject* o = led->parent(); o != nullptr; o = o->parent()) {
        if (auto* window = qobject_cast<TfrmMain*>(o)) {
            if (const auto level = window->levelOfLed(led)) {
                window->setLevel(level, on);
                return;
            }
            break;
        }
    }
    showLed(led, on);
}

// Named setters, one per level, each just passing its member to setLevel.
void TfrmMain::setCarrierLock(bool on) {
    setLevel(&LockLevels::CarrierLock, on);
}
void TfrmMain::setTimingLock(bool on) {
    setLevel(&LockLevels::TimingLock, on);
}
void TfrmMain::setDefinitiveLock(bool on) {
    setLevel(&LockLevels::DefinitiveLock, on);
}
void TfrmMain::setFecKnown(bool on) {
    setLevel(&LockLevels::FecKnown, on);
}
void TfrmMain::setFecLock(bool on) {
    setLevel(&LockLevels::FecLock, on);
}
void TfrmMain::setTsOk(bool on) {
    setLevel(&LockLevels::TsOk, on);
}
void TfrmMain::setTsDataPresent(bool on) {
    setLevel(&LockLevels::TsDataPresent, on);
}
void TfrmMain::setBytesReceived(bool on) {
    setLevel(&LockLevels::BytesReceived, on);
}
void TfrmMain::setTsReaderRunning(bool on) {
    setLevel(&LockLevels::TsReaderRunning, on);
}
void TfrmMain::setGraphPlaying(bool on) {
    setLevel(&LockLevels::GraphPlaying, on);
}
void TfrmMain::setVlcPlaying(bool on) {
    setLevel(&LockLevels::VlcPlaying, on);
}

}  // namespace frontpanel
