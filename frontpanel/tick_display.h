#pragma once
// The measurement tick: every period it asks the core for the chip's readings (or reads them
// itself when the core runs inline) and shows them on every panel, in a fixed order. It also
// keeps the lock status the tick decides, the waits that hold it, and the board link's state
// (lost, unplugged, a demodulator not answering) as the tick finds it.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/tick_period.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_snapshot.h"

class QLabel;
class QSlider;
class QTimer;
class QWidget;

namespace boardlink {
class MpsseI2c;
class Stv09xxDriver;
}  // namespace boardlink

namespace controls {
class RadioGroup;
class TzcCheckBox;
class TzGradBtn;
class TzScope;
}  // namespace controls

namespace platform {
class DelayClock;
}

namespace stream {
class PsiCapture;
struct TsReaderState;
}  // namespace stream

namespace receiver {
struct ConfigSetup;
}

namespace frontpanel {

class ConstellationPanel;
class CoreLink;
class DebugPanel;
class ExtraSettingsPanel;
class FecDisplayPanel;
class FecPanel;
class LnbPanel;
class LockStatusPanel;
class MeasurementsPanel;
class PanelHost;
class PlaybackPanel;
class ProgramsPanel;
class ReadoutsPanel;
class RegisterPanel;
class RendererPanel;
class SearchPanel;
class TsStatisticsPanel;
class TuningPanel;

class TickDisplay : public QObject {
    Q_OBJECT

  public:
    // The panels the tick shows its readings on.
    struct Panels {
        FecPanel* fec;
        FecDisplayPanel* fecDisplay;
        LockStatusPanel* lockStatus;
        MeasurementsPanel* measurements;
        TuningPanel* tuning;
        SearchPanel* search;
        DebugPanel* debug;
        RegisterPanel* registers;
        ExtraSettingsPanel* extra;
        LnbPanel* lnb;
        RendererPanel* renderer;
        ProgramsPanel* programs;
        PlaybackPanel* playback;
        TsStatisticsPanel* tsStatistics;
        ConstellationPanel* constellation;
        ReadoutsPanel* readouts;
    };
    // The window's own controls the tick reads or shows on.
    struct Widgets {
        controls::TzcCheckBox* stopIq;
        controls::TzScope* iqScope;
        QLabel* iText;
        QLabel* qText;
        controls::TzcCheckBox* stopNoise;
        controls::TzGradBtn* photo;
        QWidget* videoGlass;
        QSlider* agc2Ref;
        controls::RadioGroup* inputChoice;
        controls::RadioGroup* tsDisplayMode;
    };
    // What the tick asks of the rest of the window.
    struct Elsewhere {
        std::function<void(int standard, const QString& text)> showStandard;
        std::function<void(const QString&)> showInfoProgram;
        std::function<void(const QString&)> showVideoFormat;
        std::function<void(const QString&)> showVideoWidth;
        std::function<void(const QString&)> showVideoHeight;
        std::function<void(const QString&)> showInputBitrate;
        // The stream texts and counters a stopped reader or byte flow leaves behind.
        std::function<void()> clearStreamTexts;
        // The short search restart, queued.
        std::function<void()> oneSearch;
        // Applies what the TS reader asked of the window since the last time.
        std::function<void()> drainReaderMail;
        std::function<bool()> tsReaderExists;
        std::function<void()> resumeTsReader;
        std::function<void()> suspendTsReader;
        std::function<void()> readLnaRegisters;
        std::function<void()> showSymbolRateDeviation;
        std::function<void()> showCarrierToNoise;
    };
    // The TS reader's shared counters and the stream present as the tick reports it.
    struct Stream {
        stream::TsReaderState& reader;
        std::atomic<bool>& tsPresent;
        const stream::PsiCapture& psiCapture;
    };

    TickDisplay(PanelHost& host, CoreLink& link, boardlink::Stv09xxDriver& chipDriver,
                boardlink::MpsseI2c& i2cLink, platform::DelayClock& clock,
                const receiver::ConfigSetup& settings, Panels panels, Widgets widgets,
                Elsewhere elsewhere, Stream stream, QObject* owner);

    // Snapshots of the core shown so far.
    std::uint64_t ticksShown() const { return TicksShown; }
    // The core's lock decisions of shown ticks taken again, the window's state having moved on
    // while the tick was measured.
    std::uint64_t lockDecisionsRedone() const { return LockDecisionsRedone; }
    // A deferred wait holds the tick.
    bool waitPending() const { return WaitPending; }
    // Steps a shown snapshot lacked, read by the display itself.
    std::uint64_t tickStepsReadByWindow() const { return TickStepsReadByWindow; }
    // A tick asked of the core and not shown yet.
    bool tickInFlight() const { return TickInFlight; }
    // The receiver's state the core published with the last tick it handed over.
    const std::optional<receiver::ReceiverSnapshot>& publishedState() const {
        return m_publishedState;
    }
    // The core's readings of the tick shown now, if any.
    const receiver::TickReadings* shownTick() const { return TickShown ? &*TickShown : nullptr; }
    // The tick's period as measured.
    const receiver::TickPeriodMeter& tickPeriod() const { return m_tickPeriod; }

    // The window's path and what the tick should read, for the core.
    receiver::TickRequest tickRequest();
    // The tick's reading of `step`: from the snapshot shown, or read when it lacks it.
    receiver::TickReadings tickReading(receiver::TickStep step);
    // A panel's read-out: false when the snapshot shown was asked for before the panel showed,
    // so the next tick brings it instead of a read on the window thread.
    bool panelStepOffered(receiver::TickStep step) const {
        return !TickShown || TickShown->has(step);
    }
    // A lock decision of a shown tick was taken again by a panel.
    void countLockDecisionRedone();

    // The demodulator is left alone as not answering (as this tick found it).
    bool demodNotAnswering();

  public slots:
    // The measurement tick.
    void AfficheMesures();
    void AfficheDemodStatus();
    // `then` runs once the routine is done, which is later when it waits for the TS reader.
    void AfficheTSStatus(std::function<void()> then = {});
    void AfficheViterbiStatus();
    // A long wait of the window thread that lets the window paint: `then` runs from a
    // single-shot timer with what the busy-wait would have returned; until then the
    // measurement tick does not run (a tick due meanwhile runs once afterwards).
    void deferWait(std::uint32_t ms, std::function<void(bool waited)> then);
    // The core's readings of a tick, handed over.
    void tickMeasured(const receiver::TickReadings& readings);
    // The core has a tick ready: its published state kept, its readings shown.
    void takeTick();
    // The link's notices in the log, and a lost or unplugged board shown on the window.
    void showBoardLinkStatus();
    // While the demodulator does not answer, what it cannot tell is shown as unknown; once it
    // answers, what is kept.
    void showDemodAnswering();
    void boardUnplugged();
    // The TS lock's watchdog: a lock without data for a second starts the search again from
    // cold; with the core on its thread, the cold reset and short search are queued to it.
    void TimerLedTS_OKTimer();
    void coldResetFromWatchdog();
    void stopTsWatchdog();

  signals:
    // The window's place is taken at the start of every tick, for the settings.
    void windowPlaceDue();
    // Bytes flow again: the glass frame over the video lets the picture show.
    void bytesFlowShown();

  private:
    // The tick from the step after the TS lock status on.
    void afficheMesuresRest();
    // A step the readings lack, read into them.
    void tickReadingInto(receiver::TickStep step, receiver::TickReadings& readings);
    void showBoardLost(const QString& text);
    bool debugPanelVisible() const;
    // The core's lock decision when it was taken from the state the window has now, otherwise
    // taken again from that state: a user's action or a retune may come while a tick is
    // measured.
    template <class In, class Out, class Decide>
    Out lockDecision(const std::optional<receiver::Decided<In, Out>>& published, const In& now,
                     Decide decide) {
        bool redone = false;
        Out decision = receiver::decidedFor(published, now, decide, redone);
        if (redone && TickShown) {
            ++LockDecisionsRedone;
        }
        return decision;
    }

    PanelHost& m_host;
    CoreLink& m_link;
    boardlink::Stv09xxDriver& driver;
    boardlink::MpsseI2c& i2c;
    platform::DelayClock& m_clock;
    const receiver::ConfigSetup& config;
    Panels m_p;
    Widgets m_w;
    Elsewhere m_elsewhere;
    stream::TsReaderState& tsState;
    std::atomic<bool>& TsPresent;
    const stream::PsiCapture& psiCapture;

    // The core's readings of the tick shown now (the core on its thread); a step they lack is
    // read when the display asks for it.
    std::optional<receiver::TickReadings> TickShown;
    bool TickInFlight = false;
    std::uint64_t TicksShown = 0;
    std::uint64_t TickStepsReadByWindow = 0;
    std::uint64_t TickSerial = 0;
    std::optional<receiver::ReceiverSnapshot> m_publishedState;
    // TSSTATUS as the tick's status step read it; the TS step uses it instead of a second read.
    std::optional<std::uint8_t> TickTsStatus;
    // The core's TS lock decision for TickTsStatus, and the state it was taken from.
    std::optional<receiver::Decided<receiver::TsStatusInput, receiver::TsStatusStep>> TickTsDecided;
    std::uint64_t LockDecisionsRedone = 0;
    bool WaitPending = false;
    bool m_tickDueAfterWait = false;
    receiver::TickPeriodMeter m_tickPeriod;
    receiver::ByteFlowLed byteFlow;
    // The window shows the board lost (channel A silent) or unplugged.
    bool m_boardLostShown = false;
    bool m_boardUnplugged = false;
    // The demodulator's readings are shown as unknown.
    bool m_demodUnknownShown = false;
    // A stall of the stream while locked was logged; its end is logged once the bytes come.
    bool m_streamStallLogged = false;
    // Started with the TS lock, stopped with its loss.
    QTimer* TimerLedTS_OK = nullptr;
};

}  // namespace frontpanel
