#pragma once
// The receiver's main window. Its methods keep the names the receiver's users and developers
// know; the chip and stream logic they call lives in boardlink and stream.

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTimer>

#include <QProgressBar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include "controls/angular_gauge.h"
#include "controls/bar_spectrum.h"
#include "controls/bitmap.h"
#include "controls/color_buttons.h"
#include "controls/flat_edit.h"
#include "controls/on_off.h"
#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "controls/scope.h"
#include "controls/toolkit.h"
#include "controls/zled.h"
#include "controls/zmm.h"
#include "frontpanel/band_plan_panel.h"
#include "frontpanel/captions.h"
#include "frontpanel/carrier_loop_controls.h"
#include "frontpanel/carrier_loop_panel.h"
#include "frontpanel/constellation_panel.h"
#include "frontpanel/core_link.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/external_displays_link.h"
#include "frontpanel/external_setup_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/fec_display_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/info_panel.h"
#include "frontpanel/lnb_panel.h"
#include "frontpanel/lock_status_panel.h"
#include "frontpanel/measurements_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/player_ts_feed.h"
#include "frontpanel/programs_panel.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/renderer_panel.h"
#include "frontpanel/reports_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/settings_load_panel.h"
#include "frontpanel/station_panel.h"
#include "frontpanel/stream_outputs_panel.h"
#include "frontpanel/symbol_rate_panel.h"
#include "frontpanel/ts_statistics_panel.h"
#include "frontpanel/tuner_agc_panel.h"
#include "frontpanel/tuning_panel.h"
#include "frontpanel/video_panel.h"
#include "net/http_post.h"
#include "net/web_thread.h"
#include "platform/d2xx/d2xx.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "platform/sound/wave_player.h"
#include "playback/graph_logic.h"
#include "playback/player.h"
#include "playback/vlc_player.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/loops/loop_controls.h"
#include "receiver/loops/loop_steps.h"
#include "receiver/measurements/constellation_mailbox.h"
#include "receiver/measurements/measurements.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/measurements/tick_period.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_state.h"
#include "receiver/search/search_commands.h"
#include "receiver/settings/config_setup.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/startup/nim_road.h"
#include "receiver/stations/solo_setup.h"
#include "receiver/stations/station_apply.h"
#include "receiver/stations/station_messages.h"
#include "receiver/ts/pid_detection.h"
#include "receiver/ts/ts_statistics.h"
#include "receiver/tuning/tuning_commands.h"
#include "receiver/tuning/tuning_steps.h"
#include "stream/player_feed.h"
#include "stream/psi_analysis.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

namespace boardlink {
class MpsseI2c;
class Stv09xxDriver;
class UsbDevices;
}  // namespace boardlink
namespace receiver {
struct ModcodParams;
struct ModcodResult;
struct LdpcStopped;
}  // namespace receiver
class QUdpSocket;

namespace frontpanel {
class LogoPicture;
}

namespace frontpanel {

// The receiver's logic the window shows and drives.
using namespace ::receiver;

using controls::RadioGroup;
class WindowMovePause;

struct StartupEnvironment {
    QStringList arguments;  // without the program's own name
    QString executablePath;
    bool logToStderr = false;
    // The receiver core on a thread of its own (the program); off, it runs inline on the
    // window's thread (tests that move the simulator's clock by hand).
    bool receiverThread = false;
};

class TfrmMain : public QMainWindow, public PanelHost {
    Q_OBJECT

  public:
    TfrmMain(d2xx::Library& library, platform::MessageBoxes& boxes, platform::DelayClock& clock,
             StartupEnvironment environment);
    ~TfrmMain() override;

    // Start-up (creation handler) and first show. With the core on its thread, the window
    // shows as soon as it has its size and paints while the board starts; the show handler
    // then runs at the end.
    void FormCreate();
    // The board starts (creation handler or NIM reset) with the window's events running.
    bool boardStarting() const { return m_boardStarting; }
    void FormShow();
    // Quit button, and the window's destruction by any other means.
    void btnExitClick();
    void FormDestroy();

    // One line in the log memo (and on standard error when asked for).
    void Log(const QString& line) override;
    QStringList logLines() const;

    void initInterfaceColor();
    QWidget* ShowSplashHint(const QString& text);
    void CloseSplashHint(QWidget* hint);
    double ReadEEpromAndDecodPPM();
    // The settings load: reads both settings files and applies them.
    void FullInitialisation();
    QString mainSettingsPath() const;
    QString programSettingsPath() const;
    bool OpenA(int index);
    bool OpenB(int index);

    bool debugPanelVisible() const { return PanelDebug->shown(); }
    // NIM detection and start-up.
    bool DetectDemodulateur();
    void InitDemod();
    void detectsynthetiseur();
    void detectLNA();
    void InitSTV0903TS();
    void ResetSTV0903Hardware();
    void InitLed();
    void RgTSerrorBitClick();
    void FplugChoiceRgClick();
    void ReadLNAregisters();
    void VGLNAinitBtnClick();
    void ReadGPIOHbtnClick();
    void ResetNIMClick();
    void TimerLedTS_OKTimer();
    // The watchdog's cold reset and short search, queued to the core on its thread.
    void coldResetFromWatchdog();
    void ResetTSLedbtnClick();

  public:
    // Measurement tick and lock status.
    void AfficheMesures();
    void AfficheDemodStatus();
    // `then` runs once the routine is done, which is later when it waits for the TS reader.
    void AfficheTSStatus(std::function<void()> then = {});
    void AfficheViterbiStatus();
    // A long wait of the window thread that lets the window paint: `then` runs from a
    // single-shot timer with what the busy-wait would have returned; until then the
    // measurement tick does not run (a tick due meanwhile runs once afterwards).
    void deferWait(std::uint32_t ms, std::function<void(bool waited)> then);

  private:
    bool WaitPending = false;

  public:
    // C/N, the derotator's initial offset, and what follows the signal level on other panels.
    void AfficheMER();
    void AfficheDerotCarrierOffsetInit();
    void showAgc2Read(const receiver::RfLevel& level, std::uint32_t agc2Max, std::uint32_t agc2Min);
    void followRfLevel(const receiver::RfLevel& level);
    void ChangeCouleurLedCyan(controls::PictureLed* led) { led->toggle(); }
    void ChangeCouleurLedSky(controls::PictureLed* led) { led->toggle(); }
    // Switch a picture LED on or off: toggled only when it is in the other state. A level's
    // lamp goes through the level's setter, so that the two stay one.
    static void ledOn(controls::PictureLed* led) { LockStatusPanel::switchLed(led, true); }
    static void ledOff(controls::PictureLed* led) { LockStatusPanel::switchLed(led, false); }

  public:
    // Set when the start-up ended the program; the exit status it ends with.
    bool terminateRequested() const { return m_terminateRequested; }
    int exitCode() const { return m_exitCode; }
    bool exitSequenceRan() const { return m_exitSequenceRuns > 0; }
    int exitSequenceRuns() const { return m_exitSequenceRuns; }

    // The receiver the window shows, and what it shows of it: read only.
    receiver::ReceiverCore& receiverCore() const override { return *core; }
    const ReceiverState& receiverState() const override { return state; }
    const receiver::NimProfile& nimProfile() const override { return nim; }
    const TuningState& tuningState() const override { return m_link.tuningState(); }
    const receiver::LockLevels& lockLevels() const override { return levels; }
    const receiver::Readouts& shownReadouts() const override { return readouts; }
    const StartupState& startupState() const { return startup; }
    const ConfigSetup& settings() const { return config; }
    const stream::TsReaderState& readerState() const { return tsState; }
    const stream::Recorder& recording() const { return recorder; }
    std::uint64_t ticksShown() const { return TicksShown; }
    // What the TS reader's sinks and statistics hold.
    const stream::UdpOutput& udpOutputState() const { return udpOutput; }
    const stream::PsiCapture& psiCaptureState() const { return psiCapture; }
    const stream::PlayerFeed& playerFeedState() const { return playerFeed; }
    receiver::TsStatistics tsStatistics() const { return core->keptTsStatistics().Stats; }
    bool tsPresent() const { return TsPresent.load(); }
    // The layout's modes.
    int expertTag() const { return ExpertOnOffTag; }
    std::uint8_t zoomState() const { return ZoomState; }
    bool titleBarPaused() const { return TitleBarPaused; }

    // States the program reaches only through a screen, a network or a stream a test lacks.
    // The screen the layout fits, as the settings load measures it.
    void useScreenSize(int width, int height) {
        ScreenWidth = width;
        ScreenHeight = height;
    }
    // The view the settings, the expert button or Esc choose; SetAffichage lays it out.
    void chooseView(int expertTag, std::uint8_t zoomState) {
        ExpertOnOffTag = expertTag;
        ZoomState = zoomState;
    }
    // A lock loss's marks: the reader stopped; and the tick's report of the stream present.
    void markReaderStopped() { TsThreadRunning = false; }
    void reportTsPresent() { TsPresent = true; }
    // The running copies of the program as the start-up counts them, for a window started under
    // another name.
    void assumeRunningCopies(int copies) { startup.InstanceCount = copies; }
    // A tuning state set from outside, taken whole by the window and the core alike.
    void tuningPublished(const TuningState& published) { changeTuning(published); }
    // The TS reader's shared counters from the reader's side, for a test standing in for a
    // reader it holds.
    stream::TsReaderState& readerSide() { return tsState; }

    // The core's lock decisions of shown ticks that the window took again, its state having
    // moved on while the tick was measured.
    std::uint64_t lockDecisionsRedone() const { return LockDecisionsRedone; }
    // C/N margins the window decided again, its code rate shown having moved on from the core's.
    std::uint64_t cnMarginsRedone() const { return CnMarginsRedone; }
    // A deferred wait holds the tick.
    bool waitPending() const { return WaitPending; }
    // Steps a shown snapshot lacked, read by the display itself.
    std::uint64_t tickStepsReadByWindow() const { return TickStepsReadByWindow; }
    // A tick asked of the core and not shown yet.
    bool tickInFlight() const { return TickInFlight; }
    // The programs the settings files name, before the stream announces its own.
    const ProgramList& settingsPrograms() const { return programs; }

  private:
    ReceiverState state;
    // What the detected NIM is made of; decided with state.NimType and changed with it.
    receiver::NimProfile nim;
    receiver::LockLevels levels;
    // Shared with the TS reader and the web report threads.
    // The TS reader's shared counters, what it asks of the window, and its sinks, which keep
    // their flags from one reader to the next.
    stream::TsReaderState tsState;
    stream::ReaderMailbox readerMail;
    stream::PsiCapture psiCapture{tsState.TsSyncErrors, readerMail};
    stream::Recorder recorder;
    stream::UdpOutput udpOutput{tsState, readerMail};
    stream::PlayerFeed playerFeed;
    std::atomic<std::uint8_t>& DemodStandard = tsState.DemodStandard;
    std::atomic<bool> TsPresent{false};
    std::atomic<bool>& TsThreadRunning = tsState.TsThreadRunning;
    std::int32_t TargetDeviationKhz = 0;
    // TSSTATUS as the tick's status step read it; the TS step uses it instead of a second read.
    std::optional<std::uint8_t> TickTsStatus;
    // What the window shows of the signal; each setter sets a value and shows it.
    receiver::Readouts readouts;

  public:
    void showStandard(int standard, const QString& text);
    void showFec(const QString& text);
    void showInfoProgram(const QString& text);
    void showVideoFormat(const QString& text);
    void showVideoWidth(const QString& text);
    void showVideoHeight(const QString& text);
    void showTsBitrate(const QString& text);
    void showInputBitrate(const QString& text);
    void showNimName(const QString& text);

  private:
    // The standard the status display shows: 0 none, 1 DVB-S, 2 DVB-S2.
    const int& LiveStandard = readouts.Standard;
    // The core's readings of the tick shown now (the core on its thread); a step they lack is
    // read when the display asks for it.
    std::optional<receiver::TickReadings> TickShown;
    bool TickInFlight = false;
    // Snapshots of the core shown so far.
    std::uint64_t TicksShown = 0;
    // Steps a snapshot lacked, read by the display itself.
    std::uint64_t TickStepsReadByWindow = 0;
    std::uint64_t TickSerial = 0;

  public:
    receiver::TickRequest tickRequest();
    // The tuning's changes and the chip sequences go through the link to the core.
    void changeTuning(const TuningState& next) override { m_link.changeTuning(next); }
    void changeTuning(const std::function<void(TuningState&)>& change) override {
        m_link.changeTuning(change);
    }
    void changeTuning(const std::function<void(TuningState&)>& change,
                      std::initializer_list<receiver::TuningField> fields) override {
        m_link.changeTuning(change, fields);
    }
    // Every change of the board facts, as changeTuning: the window's copy at once, the core's in
    // order with the ticks.
    void changeReceiverState(const ReceiverState& next) override;
    void changeReceiverState(const std::function<void(ReceiverState&)>& change) override;
    // The receiver's state the core published with the last tick it handed over (read only).
    const std::optional<receiver::ReceiverSnapshot>& publishedState() const {
        return m_publishedState;
    }

  private:
    std::optional<receiver::ReceiverSnapshot> m_publishedState;

  public:
    receiver::TickReadings tickReading(receiver::TickStep step) override;
    // A panel's read-out: false when the snapshot shown was asked for before the panel showed,
    // so the next tick brings it instead of a read on the window thread.
    bool panelStepOffered(receiver::TickStep step) const override {
        return !TickShown || TickShown->has(step);
    }
    receiver::ModulationInputs shownModulation() const override;
    const receiver::TickReadings* shownTick() const override {
        return TickShown ? &*TickShown : nullptr;
    }
    void keepLockLevel(bool receiver::LockLevels::*level, bool on) override { levels.*level = on; }
    void tickMeasured(const receiver::TickReadings& readings);
    bool chipCommand(std::function<bool(boardlink::Stv09xxDriver&)> command) override {
        return m_link.chipCommand(std::move(command));
    }
    void coreRead(ChipSteps read) override { m_link.coreRead(std::move(read)); }
    void chipSequence(bool queued, ChipSteps chip) override {
        m_link.chipSequence(queued, std::move(chip));
    }
    void tuningSequence(bool queued, TuningStep step) override {
        m_link.tuningSequence(queued, std::move(step));
    }
    void userTuningSequence(TuningStep step) override {
        m_link.userTuningSequence(std::move(step));
    }
    void coreSequence(bool queued, CoreStep step) override {
        m_link.coreSequence(queued, std::move(step));
    }
    void userCoreSequence(CoreStep step) override { m_link.userCoreSequence(std::move(step)); }
    // The short search restart; `queued` as for chipSequence.
    void oneSearch(bool queued);
    void userChipSequence(ChipSteps chip) override { m_link.userChipSequence(std::move(chip)); }
    bool formShown() const override { return startup.FormShown; }
    bool offsetSubtracted() const override { return readouts.OffsetSubtracted; }

  private:
    std::uint8_t ZoomState = 0;
    TickPeriodMeter tickPeriod;

  public:
    // The I/Q scope's scale: 128 with a grid every 13 when checked, else 256 and 25.
    void setOscilloScale();

  private:
    StartupState startup;
    ConfigSetup config;
    ProgramList programs;
    Adjustments adjust;
    std::uint16_t TsBufferCount = 10;
    std::uint16_t WindowLeftSaved = 0;
    std::uint16_t WindowTopSaved = 0;
    // The receiver core owns the board link; these name its parts.
    std::unique_ptr<receiver::ReceiverCore> core;
    boardlink::UsbDevices& usb;
    boardlink::MpsseI2c& i2c;
    boardlink::Stv09xxDriver& driver;
    // The window's tuning and its chip sequences, kept in step with the core.
    CoreLink m_link;

    TsRateCalculator tsRate;
    ByteFlowLed byteFlow;

  public:
  private:
  private:
    // State of the expert-view button (1 = expert view); the layout owns the button.
    int ExpertOnOffTag = 0;
    // The detected NIM's tuning range.
    std::uint32_t TuningRangeMinKhz = 0;
    std::uint32_t TuningRangeMaxKhz = 0;

  public:
    // Settings-load steps: the window on its monitor, the baseband gain setting.
    void placeWindowFromSettings();
    void applyBasebandGainSetting();
    // Views, zoom and the side panels.
    void SetAffichage();
    void buildLayoutControls();
    void getHVdefinition();
    void BtnAffichageChange();
    void ChangeFormatAffichage();
    void FormKeyPress(int key);
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ExpertOnOffClick();
    void PresetAffichage();
    void VoirInfos();
    void ShowExtraPanelChkClick();
    // The extra panel's close button: its box unticked, with the box's handler.
    void ExtraPanelClosed();
    void ShowExternalPanelChkClick();
    // While debugging: the extra panel beside the decoding column and the external panel right
    // of it or under it, each within the window.
    void placeExtraPanelForDebug();
    // Start-up step 18: the logo's waves move.
    void startLogoAnimation();
    void placeExternalPanelForDebug();
    // The external panel's top before the debug view, which may put it under the extra panel.
    int ExternalTopOutsideDebug = 0;
    void ChangeTransparenceBtnClick();
    // The glass frame is hidden while a side panel lies over it.
    void applyGlassRule();
    // The timers' pause while the window is dragged by its title bar, and its end.
    void pauseForTitleBar();
    void resumeAfterTitleBar();

  private:
    WindowMovePause* m_movePause = nullptr;

  public:
    // The picture fitted into a width x height bitmap filled with the colour (0x00BBGGRR).
    static QImage ResizeBitmap(const QImage& picture, int width, std::uint32_t colour, int height);

  private:
    double LayoutScale = 1.0;
    std::uint16_t VideoDefWidth = 960;
    std::uint16_t VideoDefHeight = 540;
    int LastClientWidth = 1070;
    int LastClientHeight = 730;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int MonitorIndex = 0;
    int LayoutCount = 0;
    QImage VideoBackground;
    bool GlassTransparent = false;
    double GlassBevel = 0.02;
    // The timers were paused by a press on the title bar.
    bool TitleBarPaused = false;

  public:
    // The register panel of the debug area, the timing-lock gauge and the I/Q level scope.
    void buildRegisterControls(const CarrierLoopControls& loop);

  public:
  public:
    // Web measurement report, CSV log, picture report and photos.
    void buildWebReportControls();

  private:
    // libVLC plays: its snapshot serves the pictures and photos.
    bool vlcPlaying() const {
        return m_renderer->vlcInstanceCount() > 0 && ExtraPanel->renderer() == 1;
    }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The show handler once the TS reader exists.
    void FormShowRest();
    // The tick from the step after the TS lock status on.
    void afficheMesuresRest();
    bool m_tickDueAfterWait = false;
    // Steps of the creation handler.
    void deviceScan();
    // A device this process holds open gives the board description and its channel's serial.
    void decideBoard();
    // Ends the start-up: hides the window, detaches its handlers, shows the box, asks to end.
    void endStartup(const QString& message);
    // A signal came during the start-up: it stops here and the exit sequence runs.
    bool startupStoppedBySignal();
    // The board starts (creation handler, NIM reset) with the core on its thread: the board
    // link's calls run there while the window paints; input is held off and a close is kept.
    class BoardStartGuard;
    friend class BoardStartGuard;
    bool m_boardStarting = false;
    bool m_closeWhileStarting = false;
    // The start-up closes the window itself (the close is not held then).
    bool m_startupCloses = false;
    void withBoardStarting(const std::function<void()>& steps);
    void FormCreateSteps();
    void ResetNimSteps();
    // A change of the NIM reset's to the core's tuning, decided there at once.
    void resetNimTuning(void (*change)(TuningState&));
    // A wait of the start-up: on the core's thread when it has one, the window painting.
    void startupSleep(std::uint32_t ms);
    // The exit sequence shared by the Quit button and the destroy handler.
    void exitSequence();

    // The NIM road of the start-up: demodulator and tuner start-up, TS output.
    void NimRoad();
    void buildNimControls();
    void buildTuningControls(const CarrierLoopControls& loop);
    void buildStatusControls();
    // Steps of the tick; the empty ones have nothing to show yet.
    bool tsReaderExists() const { return FGetTSThread && FGetTSThread->exists(); }
    void resumeTsReader() {
        if (tsReaderExists()) {
            FGetTSThread->resume();
        }
    }
    void suspendTsReader() {
        if (tsReaderExists()) {
            FGetTSThread->suspend();
        }
    }

  private:
    // The tuner start-up of the detected NIM type, shared by the start-up and the NIM reset.
    void tunerSetUp(bool atStartUp);
    // One step of the NIM's set-up road; `atStartUp` tells the start-up's from the reset's.
    void runNimRoadStep(receiver::NimRoadStep step, bool atStartUp);

  public:
    // The TS reader, created running and paused at once after half a second.
    void StartGetTSThread();
    // The same, letting the window paint during the half second; `then` runs after it.
    void StartGetTSThreadThen(std::function<void()> then);
    void createTsReader();
    void stopTsReader();
    void StopOldStartNewGetTSbtnClick();
    stream::TsReader* tsReader() const { return FGetTSThread.get(); }
    // Applies what the TS reader asked of the window since the last time.
    void drainReaderMail();
    // The link's notices in the log, and a lost or unplugged board shown on the window.
    void showBoardLinkStatus();
    // The demodulator is left alone as not answering (as this tick found it).
    bool demodNotAnswering();
    // While it is, what it cannot tell is shown as unknown; once it answers, what is kept.
    void showDemodAnswering();
    void boardUnplugged();
    void buildTsOutputControls();
    void buildFecControls();
    void buildSignalControls();
    // The FEC panel's choice controls, and its signals wired to the window.
    void buildDvbModeControls();
    void debugLog(const QString& line) override;
    // The TS rate's scope follows the average of a MODCOD shown.
    void showModcodBitrateScale();
    // The stream texts and counters a stopped reader or byte flow leaves behind.
    void clearStreamTexts();
    void buildCodecControls();
    // What the codecs and the graph do when a program or its PIDs are chosen.
    void applyProgramCodecs(const stream::ProgramSelection& sel);
    void playSelectedPids();

  private:
    // Band-plan panel, memories M1 to M4 and station messages; what they change on the other
    // panels goes through the window's station actions.
    BandPlanPanel* m_bandPlan = nullptr;
    StationPanel* m_station = nullptr;
    friend class WindowStationActions;

  private:
    // The core's TS lock decision for TickTsStatus, and the state it was taken from.
    std::optional<receiver::Decided<receiver::TsStatusInput, receiver::TsStatusStep>> TickTsDecided;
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
    std::uint64_t LockDecisionsRedone = 0;
    std::uint64_t CnMarginsRedone = 0;
    // A step the readings lack, read into them.
    void tickReadingInto(receiver::TickStep step, receiver::TickReadings& readings);

    platform::MessageBoxes& m_boxes;
    platform::DelayClock& m_clock;
    StartupEnvironment m_environment;
    QPointer<QWidget> m_hint;
    bool m_eventsDetached = false;
    bool m_destroyDetached = false;
    bool m_terminateRequested = false;
    int m_exitCode = 0;
    int m_exitSequenceRuns = 0;
    std::unique_ptr<stream::TsReader> FGetTSThread;
    QTimer* m_readerMailTimer = nullptr;
    QString m_serialA;
    QString m_serialB;
    // The window shows the board lost (channel A silent) or unplugged.
    bool m_boardLostShown = false;
    bool m_boardUnplugged = false;
    // The demodulator's readings are shown as unknown.
    bool m_demodUnknownShown = false;
    // A stall of the stream while locked was logged; its end is logged once the bytes come.
    bool m_streamStallLogged = false;
    void showBoardLost(const QString& text);

  private:
    // libVLC playback of the UDP output, the renderer choice and the application's sound.
    RendererPanel* m_renderer = nullptr;
    // The playback graph, its codecs and the picture format.
    PlaybackPanel* m_playback = nullptr;

  public:
    // Captions in both languages, the program buttons and PID entries, the capture dump.
    void LangueChangeGB();
    void applyCaptions(CaptionLanguage language);
    void buildCaptionControls();
    // The labels whose captions follow the language.
    const std::vector<QLabel*>& captionLabels() const { return CaptionLabels; }

    // Exit, and the start-up's and tuning's remaining steps.
    // The exit sequence has begun: nothing deferred may touch the board any more.
    bool exiting() const override { return m_exitSequenceRuns > 0; }
    // The three TS error counters, cleared by every retune.
    void clearTsErrorCounters();

  private:
    // The "TS from" item the user chose, kept while fast rates force "8USB".
    int SavedTsDisplayMode = 0;

  private:
    // The settings load's own controls: the station's identity for the reports, the TS buffer
    // size, the call sign, the calibration, the four automatic loop boxes and the debug panel's
    // reload and re-apply buttons.
    SettingsLoadPanel* m_settingsLoad = nullptr;
    // The settings read afresh, after another chance for a board that stopped answering.
    void reloadSettings();
    // The settings as they stand, applied to the chips again.
    void reapplySettings();

    // The expert view's settings, arranged around the trace picture and the small video.
  private:
    void arrangeSettingsPanel();
    // Room beside the crowded controls for their caption labels.
    void arrangeCaptionRoom();

    // The window's widgets: its own; others ask the window through its methods.
  private:
    // A chip sequence and what the window shows of it afterwards.
    TunerAgcPanel* m_tunerAgc;
    CarrierLoopPanel* m_carrierLoop;
    // The constellation and the carrier-offset trace.
    ConstellationPanel* m_constellation;
    controls::TzcCheckBox* StopIQchk;
    // The I/Q levels, fed every tick.
    controls::TzScope* zScope1;
    QLabel* IValTxt;
    QLabel* QvalTxt;
    // The panels the controls are placed on.
    QFrame* PanelCommandesTuner;
    QFrame* PanelReglages;
    QFrame* TracePanel;
    QFrame* PanelDecodage;
    QFrame* PanelInstruments;
    QFrame* PanelQuit;
    QO100Panel* OscarPanel2;
    VideoPanel* pnlVideo;
    QFrame* Panel_video;
    // The canvases the picture probe reads through, over pnlVideo and Panel_video.
    controls::TzCompCanvas* zCompCanvas3;
    controls::TzCompCanvas* zCompCanvas2;
    QFrame* VideoGlassPanel;
    DebugPanel* PanelDebug;
    InfoPanel* PanelMemo1;
    ExtraSettingsPanel* ExtraPanel;
    ExternalSetupPanel* ExternalPanel;
    // The OLED and Digole displays on the board.
    ExternalDisplaysLink* m_displays = nullptr;
    controls::TzGradBtn* BtnQuitter;
    LogoPicture* Logo;
    QLabel* NimNameTxt;
    QLabel* KelvarionerNameTxt;
    // Automatic PID detection: the program buttons, the PID entries and the analysis log.
    ProgramsPanel* m_programs;
    QLabel* pnlVideoCaption;
    // FEC, MODCOD and error counters.
    FecPanel* fecPanel = nullptr;
    FecDisplayPanel* fecDisplay = nullptr;
    RadioGroup* TSdisplayModeRg;
    QLabel* InfoProgramTxt;
    QProgressBar* GgVber;
    QLabel* BitrateMoyenTxt;
    QLabel* BitrateMaxTxt;
    QLabel* BitrateMinTxt;
    controls::TzScope* zScopeTSbitrate;
    QLabel* TSbitrateTxt;
    QLabel* TS_bitrateTxt;
    controls::TzcCheckBox* optimizeChk;
    // Signal displays.
    MeasurementsPanel* m_measurements = nullptr;
    controls::TzcCheckBox* CboxBBgain;
    QSlider* AGC2RefBar;
    controls::TzcCheckBox* StopNoiseChk;
    QLabel* ByteReceivedTxt;
    QLabel* Input_bitrateTxt;
    QLabel* FormatTxt;
    QLabel* largeurTxt;
    QLabel* hauteurTxt;
    controls::TzGradBtn* ClickPhoto;
    // TS statistics.
    TsStatisticsPanel* m_tsStatistics;
    StreamOutputsPanel* m_streamOutputs;
    controls::TzGradBtn* RestartGetTSbtn;
    // Controls of the NIM and tuner start-up.
    RadioGroup* FplugChoiceRg;
    RadioGroup* RgTSerrorBit;
    LnbPanel* m_lnb;
    TuningPanel* m_tuning;
    SearchPanel* m_search;
    // The symbol-rate chain, the low-symbol-rate mode and the tuner's read-back.
    SymbolRatePanel* m_symbolRate = nullptr;
    // The lock and stream lamps, the demodulator's state texts and the tick's period.
    LockStatusPanel* m_lockStatus = nullptr;
    QLabel* FecTxt;
    controls::TzcCheckBox* LnaAchk;
    controls::TzcCheckBox* LnaBchk;
    QSlider* TbarBaseBandGain;
    controls::TzcCheckBox* PushPull;
    QSlider* AGC1RefBar;
    controls::TzcCheckBox* CBoxOscilloScale;
    QLabel* TSCFGHtxt;
    RadioGroup* RgAffichage = nullptr;
    controls::PictureButton* ExpertOnOff = nullptr;
    QCheckBox* CheckInfo = nullptr;
    QCheckBox* ShowExtraPanelChk = nullptr;
    QCheckBox* ShowExternalPanelChk = nullptr;
    QPushButton* ChangeTransparenceBtn = nullptr;
    QLabel* KaffichageTxt = nullptr;
    RegisterPanel* registerPanel;
    ReportsPanel* m_reports;
    std::vector<QLabel*> CaptionLabels;

    // The window's timers (found by their object names from outside).
    QTimer* tmrUpdate;
    QTimer* TimerLedTS_OK;
};

// The one main window of the program.
extern TfrmMain* frmMain;

}  // namespace frontpanel
