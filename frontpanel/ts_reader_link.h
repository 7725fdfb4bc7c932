#pragma once
// The TS reader of channel B and its sinks (PSI capture, recorder, UDP output, player feed),
// which keep their flags from one reader to the next; what the reader asks of the window, taken
// up on the window's thread; and the reader's restart button.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "stream/player_feed.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

class QTimer;
class QWidget;

namespace boardlink {
class Stv09xxDriver;
class UsbDevices;
}  // namespace boardlink

namespace controls {
class TzGradBtn;
}

namespace platform {
class DelayClock;
class MessageBoxes;
}  // namespace platform

namespace receiver {
struct ConfigSetup;
}

namespace frontpanel {

class PanelHost;

class TsReaderLink : public QObject {
    Q_OBJECT

  public:
    // The window's wait that lets it paint: `then` runs later with what the busy wait would have
    // returned.
    using DeferWait = std::function<void(std::uint32_t ms, std::function<void(bool waited)> then)>;

    // Builds no widget: the restart button comes with buildRestartButton. The core's TS
    // statistics read the reader's counters from here on.
    TsReaderLink(PanelHost& host, boardlink::UsbDevices& usb, boardlink::Stv09xxDriver& driver,
                 platform::DelayClock& clock, platform::MessageBoxes& boxes,
                 const receiver::ConfigSetup& config, DeferWait deferWait, QObject* parent);
    ~TsReaderLink() override;

    // The restart button, among the decoding column's controls where the window builds it.
    void buildRestartButton(QWidget* decoding);
    // The reader's requests are taken up soon, not only at the next measurement tick.
    void listenForMail();
    // The exit: the reader's requests are no longer taken up.
    void stopMailTimer();

    stream::TsReader* tsReader() const { return FGetTSThread.get(); }
    bool tsReaderExists() const { return FGetTSThread && FGetTSThread->exists(); }
    void resumeTsReader();
    void suspendTsReader();
    // Ends the reader within `ms`; false, the reader kept, when it did not end.
    bool stopTsReaderWithin(int ms);

    // The reader runs (resumed and given its time to start), as the tick marks it.
    bool readerRunning() const { return m_tsState.TsThreadRunning.load(); }
    void setReaderRunning(bool running) { m_tsState.TsThreadRunning = running; }
    // The stream is present as the tick reported it; the PID detection waits for it.
    bool tsPresent() const { return TsPresent.load(); }
    void setTsPresent(bool present) { TsPresent = present; }
    // The standard the reader's statistics count by: 0 none, 1 DVB-S, 2 DVB-S2.
    std::uint8_t demodStandard() const { return m_tsState.DemodStandard.load(); }
    // The three TS error counters, cleared by every retune.
    void clearTsErrorCounters();

    // What the reader's counters and sinks hold: read only.
    const stream::TsReaderState& readerState() const { return m_tsState; }
    const stream::Recorder& recording() const { return m_recorder; }
    const stream::UdpOutput& udpOutputState() const { return m_udpOutput; }
    const stream::PsiCapture& psiCaptureState() const { return m_psiCapture; }
    const stream::PlayerFeed& playerFeedState() const { return m_playerFeed; }

    // The shared counters from the reader's side, and the sinks, for the panels that set their
    // flags.
    stream::TsReaderState& readerSide() { return m_tsState; }
    stream::ReaderMailbox& mailbox() { return m_readerMail; }
    stream::PsiCapture& psiCapture() { return m_psiCapture; }
    stream::Recorder& recorder() { return m_recorder; }
    stream::UdpOutput& udpOutput() { return m_udpOutput; }
    stream::PlayerFeed& playerFeed() { return m_playerFeed; }
    std::atomic<bool>& tsPresentFlag() { return TsPresent; }

  public slots:
    // The TS reader, created running and paused at once after half a second.
    void StartGetTSThread();
    // The same, letting the window paint during the half second; `then` runs after it.
    void StartGetTSThreadThen(std::function<void()> then);
    void createTsReader();
    void stopTsReader();
    void StopOldStartNewGetTSbtnClick();
    // Applies what the TS reader asked of the window since the last time.
    void drainReaderMail();

  signals:
    // The reader's mail, in the order it is applied: the analysis timer on or off, the
    // channel's data lost, then (after its log lines) the recording to follow.
    void analysisTimerAsked(bool on);
    void dataLost();
    void recordingMayHaveChanged();

  private:
    PanelHost& m_host;
    boardlink::UsbDevices& m_usb;
    boardlink::Stv09xxDriver& m_driver;
    platform::DelayClock& m_clock;
    platform::MessageBoxes& m_boxes;
    const receiver::ConfigSetup& m_config;
    DeferWait m_deferWait;
    // Shared with the TS reader's thread.
    stream::TsReaderState m_tsState;
    stream::ReaderMailbox m_readerMail;
    stream::PsiCapture m_psiCapture{m_tsState.TsSyncErrors, m_readerMail};
    stream::Recorder m_recorder;
    stream::UdpOutput m_udpOutput{m_tsState, m_readerMail};
    stream::PlayerFeed m_playerFeed;
    std::atomic<bool> TsPresent{false};
    QTimer* m_readerMailTimer = nullptr;
    controls::TzGradBtn* RestartGetTSbtn = nullptr;
    // Last: the reader ends before the counters, mail and sinks it uses.
    std::unique_ptr<stream::TsReader> FGetTSThread;
};

}  // namespace frontpanel
