/*
 * Keeps the receiver's lock and stream levels and their lamps in step. Every level setter goes
 * through setLevel, which stores the value in the host and passes it to the receiver core. It then
 * uses a static table, linking each level to its picture lamp and an optional hidden twin lamp, to
 * toggle the lamp and colour the twin. The renderer's level has no lamp in that table and is sent
 * out as a signal instead. switchLed lets code that holds only a lamp find the panel up the lamp's
 * parent chain and use the same path. The panel also fills the state, lock-time, Vber and
 * search-mode texts and turns the period choice into milliseconds.
 */
#include "frontpanel/lock_status_panel.h"

#include <QLabel>
#include <algorithm>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "controls/zled.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using receiver::LockLevels;

// One row of the level table: pointers to members, so a single static table serves any panel
// instance through `this->*`.
struct LockStatusPanel::LevelLamp {
    // The level inside receiver::LockLevels this row shows.
    bool LockLevels::*level;
    // The picture lamp of this level; a null pointer stands for the graph lamp, which lampOf
    // fetches from m_lamps.graph().
    controls::PictureLed* LockStatusPanel::*led;
    // The hidden status lamp some levels also colour (the web report reads those).
    controls::TzLed* LockStatusPanel::*twin;
};

LockStatusPanel::LockStatusPanel(PanelHost& host, QWidget* instruments, QWidget* settings,
                                 Lamps lamps, QObject* owner)
    : QObject(owner), m_host(host), m_lamps(std::move(lamps)) {
    setObjectName(QStringLiteral("LockStatusPanel"));
    using controls::PictureLed;
    // Makes a named picture lamp on `parent` at a fixed position; the lamps are laid out 20 pixels
    // apart along one row.
    auto led = [](const char* name, PictureLed::Family family, QWidget* parent, int left, int top) {
        auto* lamp = new PictureLed(QString::fromLatin1(name), family, parent);
        lamp->move(left, top);
        return lamp;
    };
    LedCar_lock = led("LedCar_lock", PictureLed::Family::Sky, instruments, 8, 8);
    LedTimingLock = led("LedTimingLock", PictureLed::Family::Sky, instruments, 28, 8);
    LedLockDefinitif = led("LedLockDefinitif", PictureLed::Family::Sky, instruments, 48, 8);
    ledFEC = led("ledFEC", PictureLed::Family::Cyan, instruments, 68, 8);
    LedViterbiOuLDPC = led("LedViterbiOuLDPC", PictureLed::Family::Cyan, instruments, 88, 8);
    LedTS_OK = led("LedTS_OK", PictureLed::Family::Cyan, instruments, 108, 8);
    LedTSDataPresent = led("LedTSDataPresent", PictureLed::Family::Cyan, instruments, 128, 8);
    LedGetTSthreadON = led("LedGetTSthreadON", PictureLed::Family::Cyan, instruments, 148, 8);
    LedBytesReceived = led("LedBytesReceived", PictureLed::Family::Cyan, instruments, 168, 8);
    zLedCarrier = new controls::TzLed(QStringLiteral("zLedCarrier"), instruments);
    zLedCarrier->move(8, 30);
    zLedSync = new controls::TzLed(QStringLiteral("zLedSync"), instruments);
    zLedSync->move(28, 30);
    zLedTSdataStatus = new controls::TzLed(QStringLiteral("zLedTSdataStatus"), instruments);
    zLedTSdataStatus->move(48, 30);
    // Their colour is a state the panel keeps; they are not shown.
    for (controls::TzLed* lamp : {zLedCarrier, zLedSync, zLedTSdataStatus}) {
        // Only their colour matters, so they are hidden right after being created and placed.
        lamp->setSteelLook(true);
        lamp->hide();
    }
    auto text = [](const char* name, QWidget* parent, int left, int top) {
        return panelLabel(parent, name, left, top, 150);
    };
    DemodStateTxt = text("DemodStateTxt", instruments, 200, 6);
    SearchAlgo = text("SearchAlgo", instruments, 360, 94);
    P2_LockTimeTxt = text("P2_LockTimeTxt", instruments, 360, 22);
    StVber = text("StVber", instruments, 516, 4);
    RefreshTimingRg = new controls::RadioGroup(QStringLiteral("RefreshTimingRg"),
                                               QStringLiteral("Refresh timing"),
                                               {"125ms", "200ms", "300ms"}, settings, 1);
    RefreshTimingRg->setGeometry(790, 490, 90, 70);
    RefreshTimingRg->onClick = [this] { RefreshTimingRgClick(); };
}

// The one table behind setLevel, forgetLockLevels, showDemodLampsUnknown and levelOfLed; it is
// static, so its rows are the same for every panel.
std::span<const LockStatusPanel::LevelLamp> LockStatusPanel::levelLamps() {
    using P = LockStatusPanel;
    static constexpr LevelLamp kLamps[] = {
        {&LockLevels::CarrierLock, &P::LedCar_lock, &P::zLedCarrier},
        {&LockLevels::TimingLock, &P::LedTimingLock, nullptr},
        {&LockLevels::DefinitiveLock, &P::LedLockDefinitif, &P::zLedSync},
        {&LockLevels::FecKnown, &P::ledFEC, nullptr},
        {&LockLevels::FecLock, &P::LedViterbiOuLDPC, nullptr},
        {&LockLevels::TsOk, &P::LedTS_OK, nullptr},
        {&LockLevels::TsDataPresent, &P::LedTSDataPresent, &P::zLedTSdataStatus},
        {&LockLevels::BytesReceived, &P::LedBytesReceived, nullptr},
        {&LockLevels::TsReaderRunning, &P::LedGetTSthreadON, nullptr},
        // The graph's lamp is built elsewhere: the one the panel was given.
        {&LockLevels::GraphPlaying, nullptr, nullptr},
    };
    return kLamps;
}

// Order matters: the host's copy and the core's copy are written before any lamp changes, so
// anything that reacts to a lamp already sees the new level.
void LockStatusPanel::setLevel(bool LockLevels::*level, bool on) {
    m_host.keepLockLevel(level, on);
    // Also where a tick's decision set it already: the core keeps what the window applied.
    m_host.receiverCore().setLevel(level, on);
    // The renderer's level has no row in the table, so it is reported by signal and the lamp loop
    // is skipped.
    if (level == &LockLevels::VlcPlaying) {
        emit vlcPlayingShown(on);
        return;
    }
    // The loop does not stop at the first match; with the table as written each level has at most
    // one row.
    for (const LevelLamp& lamp : levelLamps()) {
        if (lamp.level == level) {
            showLed(lampOf(lamp), on);
            if (lamp.twin != nullptr) {
                (this->*lamp.twin)->setLEDColor(on ? controls::lctGreen : controls::lctRed);
            }
        }
    }
}

// Clears the core's levels and the host's copy of each demodulator level, and zeroes the lamps'
// Tag. It does not toggle the lamp pictures; twins do go red.
void LockStatusPanel::forgetLockLevels() {
    m_host.receiverCore().forgetLockLevels();
    for (const auto level : receiver::kDemodLockLevels) {
        m_host.keepLockLevel(level, false);
        for (const LevelLamp& lamp : levelLamps()) {
            if (lamp.level == level) {
                lampOf(lamp)->Tag = 0;
                if (lamp.twin != nullptr) {
                    (this->*lamp.twin)->setLEDColor(controls::lctRed);
                }
            }
        }
    }
}

// With `unknown` false, twins take their colour back from the host's stored levels, not from the
// lamp pictures.
void LockStatusPanel::showDemodLampsUnknown(bool unknown) {
    // The lamps of what the demodulator tells: its locks and the TS lock.
    const auto demodLevel = [](bool LockLevels::*level) {
        // TsDataPresent counts as a demodulator lamp here even though forgetLockLevels only clears
        // kDemodLockLevels.
        return level == &LockLevels::TsDataPresent ||
               std::find(std::begin(receiver::kDemodLockLevels),
                         std::end(receiver::kDemodLockLevels),
                         level) != std::end(receiver::kDemodLockLevels);
    };
    const LockLevels& levels = m_host.lockLevels();
    for (const LevelLamp& lamp : levelLamps()) {
        if (!demodLevel(lamp.level)) {
            continue;
        }
        lampOf(lamp)->setUnknown(unknown);
        if (lamp.twin != nullptr) {
            (this->*lamp.twin)
                ->setLEDColor(unknown              ? controls::lctGrey
                              : levels.*lamp.level ? controls::lctGreen
                                                   : controls::lctRed);
        }
    }
}

// Goes through switchLed, so when the lamps' window holds this panel the levels themselves are set
// off too, not just the pictures. The TS reader and bytes-received lamps are left as they are.
void LockStatusPanel::showBoardLost() {
    for (controls::PictureLed* led : {LedCar_lock, LedTimingLock, LedLockDefinitif, ledFEC,
                                      LedViterbiOuLDPC, LedTS_OK, LedTSDataPresent}) {
        switchLed(led, false);
    }
    for (controls::TzLed* led : {zLedCarrier, zLedSync, zLedTSdataStatus}) {
        led->setLEDColor(controls::lctRed);
    }
}

// Returns a null member pointer when the lamp is neither in the table nor the renderer's. isVlcLed
// is checked for emptiness before being called.
bool LockLevels::*LockStatusPanel::levelOfLed(const controls::PictureLed* led) const {
    for (const LevelLamp& lamp : levelLamps()) {
        if (lampOf(lamp) == led) {
            return lamp.level;
        }
    }
    if (m_lamps.isVlcLed && m_lamps.isVlcLed(led)) {
        return &LockLevels::VlcPlaying;
    }
    return nullptr;
}

// The graph lamp is looked up at each call because it is built after this panel.
controls::PictureLed* LockStatusPanel::lampOf(const LevelLamp& lamp) const {
    return lamp.led == nullptr ? m_lamps.graph() : this->*lamp.led;
}

// The search climbs from the lamp's parent and stops at the first ancestor that has a
// LockStatusPanel as a direct child. If that panel does not know the lamp, it is only toggled,
// without searching higher.
void LockStatusPanel::switchLed(controls::PictureLed* led, bool on) {
    // The window the lamp lies on holds this panel among its own children.
    for (QObject* o = led->parent(); o != nullptr; o = o->parent()) {
        if (auto* panel = o->findChild<LockStatusPanel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (const auto level = panel->levelOfLed(led)) {
                panel->setLevel(level, on);
                return;
            }
            break;
        }
    }
    showLed(led, on);
}

// Toggles only on a real change, so calling twice with the same value leaves the lamp as it is.
void LockStatusPanel::showLed(controls::PictureLed* led, bool on) {
    if (led->isOn() != on) {
        led->toggle();
    }
}

void LockStatusPanel::setCarrierLock(bool on) {
    setLevel(&LockLevels::CarrierLock, on);
}
void LockStatusPanel::setTimingLock(bool on) {
    setLevel(&LockLevels::TimingLock, on);
}
void LockStatusPanel::setDefinitiveLock(bool on) {
    setLevel(&LockLevels::DefinitiveLock, on);
}
void LockStatusPanel::setFecKnown(bool on) {
    setLevel(&LockLevels::FecKnown, on);
}
void LockStatusPanel::setFecLock(bool on) {
    setLevel(&LockLevels::FecLock, on);
}
void LockStatusPanel::setTsOk(bool on) {
    setLevel(&LockLevels::TsOk, on);
}
void LockStatusPanel::setTsDataPresent(bool on) {
    setLevel(&LockLevels::TsDataPresent, on);
}
void LockStatusPanel::setBytesReceived(bool on) {
    setLevel(&LockLevels::BytesReceived, on);
}
void LockStatusPanel::setTsReaderRunning(bool on) {
    setLevel(&LockLevels::TsReaderRunning, on);
}
void LockStatusPanel::setGraphPlaying(bool on) {
    setLevel(&LockLevels::GraphPlaying, on);
}
void LockStatusPanel::setVlcPlaying(bool on) {
    setLevel(&LockLevels::VlcPlaying, on);
}

void LockStatusPanel::showDemodState(const QString& text) {
    DemodStateTxt->setText(text);
}

void LockStatusPanel::showVberCaption(const QString& text) {
    StVber->setText(text);
}

void LockStatusPanel::showLockTime(const QString& text) {
    P2_LockTimeTxt->setText(text);
}

void LockStatusPanel::AfficheDemodMode() {
    // The first step reads the chip; the function it returns is the display step. An empty one
    // means the read failed and nothing is shown.
    m_host.coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<std::uint8_t> mode = receiver::readSearchMode(d);
        if (!mode) {
            return {};
        }
        return [this, mode = *mode] { showDemodMode(mode); };
    });
}

// LastDemodMode starts at -1, which no uint8_t can equal, so the first read is always shown.
void LockStatusPanel::showDemodMode(std::uint8_t mode) {
    if (mode == LastDemodMode) {
        return;
    }
    static const std::pair<int, const char*> kNames[] = {{0, "Blind scan at Freq_init"},
                                                         {1, "Blind scan best guess"},
                                                         {5, "Cold start current SR"},
                                                         {10, "Warm DVBS"},
                                                         {11, "Warm DVBS2"},
                                                         {17, "Bandwidth scan"},
                                                         {20, "Next Channel"},
                                                         {21, "Cold start at SR_init"},
                                                         {24, "Warm start"},
                                                         {28, "Stop"},
                                                         {31, "Reset"}};
    // A mode missing from the table leaves the old text in place but is still stored as the last
    // mode, so it will not be looked up again until it changes.
    for (const auto& [value, name] : kNames) {
        if (value == mode) {
            SearchAlgo->setText(QString::fromLatin1(name));
        }
    }
    LastDemodMode = mode;
}

// The item index maps onto the period: item 1 gives 200 ms. Anything outside 0..2, such as -1,
// sends nothing.
void LockStatusPanel::RefreshTimingRgClick() {
    const int periods[] = {125, 200, 300};
    const int item = RefreshTimingRg->itemIndex();
    if (item >= 0 && item < 3) {
        emit refreshPeriodChosen(periods[item]);
    }
}

void LockStatusPanel::chooseRefreshTiming(int item) {
    RefreshTimingRg->setItemIndex(item);
}

}  // namespace frontpanel
