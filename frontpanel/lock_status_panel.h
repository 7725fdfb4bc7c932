#pragma once
// The lock status: the lamps of the lock and stream levels, the demodulator's state and search
// mode texts, the lock time, and the choice of the measurement period. Each level's setter keeps
// the value, its lamp and the core's level together.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>

#include "receiver/receiver_state.h"

class QLabel;
class QWidget;

namespace controls {
class PictureLed;
class RadioGroup;
class TzLed;
}  // namespace controls

namespace frontpanel {

class PanelHost;

class LockStatusPanel : public QObject {
    Q_OBJECT

  public:
    struct Lamps {
        // The playback graph's lamp, built by the playback controls after this panel.
        std::function<controls::PictureLed*()> graph;
        // Whether a lamp is the renderer's, which the extra panel shows.
        std::function<bool(const controls::PictureLed*)> isVlcLed;
    };

    // Builds the lamps and texts on `instruments` and the period choice on `settings`.
    LockStatusPanel(PanelHost& host, QWidget* instruments, QWidget* settings, Lamps lamps,
                    QObject* owner);

    // Switch a picture LED on or off: toggled only when it is in the other state. A level's
    // lamp goes through the level's setter, so that the two stay one.
    static void switchLed(controls::PictureLed* led, bool on);
    static void showLed(controls::PictureLed* led, bool on);

    // The level a lamp shows, or none.
    bool receiver::LockLevels::*levelOfLed(const controls::PictureLed* led) const;
    // A level set and shown on its lamp.
    void setLevel(bool receiver::LockLevels::*level, bool on);

    // The demodulator's search mode as read, named in SearchAlgo when it changed.
    int lastDemodMode() const { return LastDemodMode; }

  public slots:
    // The lock and stream levels: each sets its value and shows it on its lamp.
    void setCarrierLock(bool on);
    void setTimingLock(bool on);
    void setDefinitiveLock(bool on);
    void setFecKnown(bool on);
    void setFecLock(bool on);
    void setTsOk(bool on);
    void setTsDataPresent(bool on);
    void setBytesReceived(bool on);
    void setTsReaderRunning(bool on);
    void setGraphPlaying(bool on);
    void setVlcPlaying(bool on);
    // The demodulator's lock levels off; their lamps' pictures stay until the next toggle.
    void forgetLockLevels();
    // The demodulator's lamps grey (nothing known of what they show), or showing their levels.
    void showDemodLampsUnknown(bool unknown);
    // The board is gone: the demodulator's lamps off.
    void showBoardLost();

    void showDemodState(const QString& text);
    void showVberCaption(const QString& text);
    void showLockTime(const QString& text);

    void AfficheDemodMode();
    void showDemodMode(std::uint8_t mode);

    void RefreshTimingRgClick();
    // The period's item as the settings give it.
    void chooseRefreshTiming(int item);

  signals:
    // The renderer's level changed; its lamp is the extra panel's.
    void vlcPlayingShown(bool on);
    // The user chose the measurement tick's period.
    void refreshPeriodChosen(int ms);

  private:
    struct LevelLamp;
    static std::span<const LevelLamp> levelLamps();
    controls::PictureLed* lampOf(const LevelLamp& lamp) const;

    PanelHost& m_host;
    Lamps m_lamps;
    controls::PictureLed* LedCar_lock;
    controls::PictureLed* LedTimingLock;
    controls::PictureLed* LedLockDefinitif;
    controls::PictureLed* ledFEC;
    controls::PictureLed* LedViterbiOuLDPC;
    controls::PictureLed* LedTS_OK;
    controls::PictureLed* LedTSDataPresent;
    controls::PictureLed* LedGetTSthreadON;
    controls::PictureLed* LedBytesReceived;
    controls::TzLed* zLedCarrier;
    controls::TzLed* zLedSync;
    controls::TzLed* zLedTSdataStatus;
    QLabel* DemodStateTxt;
    QLabel* SearchAlgo;
    QLabel* P2_LockTimeTxt;
    QLabel* StVber;
    controls::RadioGroup* RefreshTimingRg;
    int LastDemodMode = -1;
};

}  // namespace frontpanel
