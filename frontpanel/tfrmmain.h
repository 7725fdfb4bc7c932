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
#include "frontpanel/nim_startup.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/player_ts_feed.h"
#include "frontpanel/programs_panel.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/renderer_panel.h"
#include "frontpanel/reports_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/settings_load_panel.h"
#include "frontpanel/station_panel.h"
#include "frontpanel/stream_outputs_panel.h"
#include "frontpanel/symbol_rate_panel.h"
#include "frontpanel/tick_display.h"
#include "frontpanel/ts_reader_link.h"
#include "frontpanel/ts_statistics_panel.h"
#include "frontpanel/tuner_agc_panel.h"
#include "frontpanel/tuning_panel.h"
#include "frontpanel/video_panel.h"
#include "frontpanel/window_frames.h"
#include "frontpanel/window_views.h"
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

struct StartupEnvironment {
    QStringList arguments;  // without the program's own name
    QString executablePath;
    bool logToStderr = false;
    // The receiver core on a thread of its own (the program); off, it runs inline on the
    // window's thread (tests that move the simulator's clock by hand).
    bool receiverThread = false;
};

class TfrmMain : public QMainWindow {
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
    void Log(const QString& line);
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

    bool debugPanelVisible() const { return frames.PanelDebug->shown(); }
    void ResetTSLedbtnClick();

    // Set when the start-up ended the program; the exit status it ends with.
    bool terminateRequested() const { return m_terminateRequested; }
    int exitCode() const { return m_exitCode; }
    bool exitSequenceRan() const { return m_exitSequenceRuns > 0; }
    int exitSequenceRuns() const { return m_exitSequenceRuns; }

    // The receiver the window shows, and what it shows of it, as the panels have it.
    const CoreLink& link() const { return m_link; }
    CoreLink& link() { return m_link; }
    const StartupState& startupState() const { return startup; }
    const ConfigSetup& settings() const { return config; }
    // States the program reaches only through a screen, a network or a stream a test lacks.
    // The running copies of the program as the start-up counts them, for a window started under
    // another name.
    void assumeRunningCopies(int copies) { startup.InstanceCount = copies; }

    // The programs the settings files name, before the stream announces its own.
    const ProgramList& settingsPrograms() const { return programs; }

  private:
    // The TS reader, its shared counters and its sinks.
    TsReaderLink* m_reader = nullptr;
    // What the window shows of the signal and the stream, and the tick's C/N and AGC read-outs.
    ReadoutsPanel* m_readouts = nullptr;

  public:
    receiver::ModulationInputs shownModulation() const;
    // The short search restart; `queued` as for chipSequence.
    void oneSearch(bool queued);

  private:
    StartupState startup;
    ConfigSetup config;
    ProgramList programs;
    Adjustments adjust;
    // The receiver core owns the board link; these name its parts.
    std::unique_ptr<receiver::ReceiverCore> core;
    boardlink::UsbDevices& usb;
    boardlink::MpsseI2c& i2c;
    boardlink::Stv09xxDriver& driver;
    // The window's tuning and its chip sequences, kept in step with the core.
    CoreLink m_link;

    TsRateCalculator tsRate;

    // The detected NIM's tuning range.
    std::uint32_t TuningRangeMinKhz = 0;
    std::uint32_t TuningRangeMaxKhz = 0;

  public:
    // Settings-load step: the baseband gain setting.
    void applyBasebandGainSetting();

  public:
    // The register panel of the debug area, the timing-lock gauge and the I/Q level scope.
    void buildRegisterControls(const CarrierLoopControls& loop);

    // Web measurement report, CSV log, picture report and photos.
    void buildWebReportControls();

  private:
    // libVLC plays: its snapshot serves the pictures and photos.
    bool vlcPlaying() const {
        return m_renderer->vlcInstanceCount() > 0 && frames.ExtraPanel->renderer() == 1;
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
    // A wait of the start-up: on the core's thread when it has one, the window painting.
    void startupSleep(std::uint32_t ms);
    // The exit sequence shared by the Quit button and the destroy handler.
    void exitSequence();

    // The NIM's start-up road and its controls, wired to the other panels.
    void wireNimStartup();
    void buildTuningControls(const CarrierLoopControls& loop);
    void buildStatusControls();

  public:
    // The FEC panel's choice controls, and its signals wired to the window.
    void buildDvbModeControls();
    void debugLog(const QString& line);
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
    // The measurement tick: the chip's readings shown on every panel, the lock status it
    // decides and the board link's state.
    TickDisplay* m_tick = nullptr;

    platform::MessageBoxes& m_boxes;
    platform::DelayClock& m_clock;
    StartupEnvironment m_environment;
    QPointer<QWidget> m_hint;
    bool m_eventsDetached = false;
    bool m_destroyDetached = false;
    bool m_terminateRequested = false;
    int m_exitCode = 0;
    int m_exitSequenceRuns = 0;
    QString m_serialA;
    QString m_serialB;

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

    // The exit sequence has begun: nothing deferred may touch the board any more.
    bool exiting() const { return m_exitSequenceRuns > 0; }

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

    // The panels, and the widgets the window builds for several of them.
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
    // The frames the panels sit on.
    WindowFrames frames;
    // The views, the zoom and the side panels laid out on the frames.
    WindowViews* m_views = nullptr;
    // The OLED and Digole displays on the board.
    ExternalDisplaysLink* m_displays = nullptr;
    // Automatic PID detection: the program buttons, the PID entries and the analysis log.
    ProgramsPanel* m_programs;
    // FEC, MODCOD and error counters.
    FecPanel* fecPanel = nullptr;
    FecDisplayPanel* fecDisplay = nullptr;
    RadioGroup* TSdisplayModeRg;
    controls::TzcCheckBox* optimizeChk;
    // Signal displays.
    MeasurementsPanel* m_measurements = nullptr;
    controls::TzcCheckBox* CboxBBgain;
    QSlider* AGC2RefBar;
    controls::TzcCheckBox* StopNoiseChk;
    controls::TzGradBtn* ClickPhoto;
    // TS statistics.
    TsStatisticsPanel* m_tsStatistics;
    StreamOutputsPanel* m_streamOutputs;
    // Controls of the NIM and tuner start-up.
    NimStartup* m_nim = nullptr;
    LnbPanel* m_lnb;
    TuningPanel* m_tuning;
    SearchPanel* m_search;
    // The symbol-rate chain, the low-symbol-rate mode and the tuner's read-back.
    SymbolRatePanel* m_symbolRate = nullptr;
    // The lock and stream lamps, the demodulator's state texts and the tick's period.
    LockStatusPanel* m_lockStatus = nullptr;
    QSlider* TbarBaseBandGain;
    QSlider* AGC1RefBar;
    RegisterPanel* registerPanel;
    ReportsPanel* m_reports;
    std::vector<QLabel*> CaptionLabels;

    // The window's timers (found by their object names from outside).
    QTimer* tmrUpdate;
};

// The one main window of the program.
extern TfrmMain* frmMain;

}  // namespace frontpanel
