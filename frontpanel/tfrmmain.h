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
#include "boardlink/carrier_loop.h"
#include "boardlink/external_displays.h"
#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/usb_devices.h"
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
#include "frontpanel/captions.h"
#include "frontpanel/carrier_loop_controls.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/external_setup_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/info_panel.h"
#include "frontpanel/lnb_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/player_ts_feed.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/search_panel.h"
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
#include "receiver/chip_controls.h"
#include "receiver/config_setup.h"
#include "receiver/constellation_mailbox.h"
#include "receiver/fec_logic.h"
#include "receiver/loop_controls.h"
#include "receiver/loop_steps.h"
#include "receiver/measurements.h"
#include "receiver/nim_profile.h"
#include "receiver/nim_road.h"
#include "receiver/pid_detection.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_state.h"
#include "receiver/search_commands.h"
#include "receiver/signal_logic.h"
#include "receiver/solo_setup.h"
#include "receiver/station_apply.h"
#include "receiver/station_messages.h"
#include "receiver/tick_period.h"
#include "receiver/ts_statistics.h"
#include "receiver/tuning_commands.h"
#include "receiver/tuning_steps.h"
#include "stream/player_feed.h"
#include "stream/psi_analysis.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

class QChartView;
namespace receiver {
struct ModcodParams;
struct ModcodResult;
struct LdpcStopped;
struct DerotatorFirst;
struct DerotatorRest;
}  // namespace receiver
class QUdpSocket;
class QPieSeries;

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

    // Tuning entry, carrier search and presets.
    void mskSymbolRateChange();

  public:
    bool narrowSignal() const;

    // Measurement tick and lock status.
    void AfficheMesures();
    void RefreshTimingRgClick();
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
    void AfficheDemodMode();
    // FEC, MODCOD and error counters.
    void AfficheFec();
    void AfficheAndOptimiseModCod();
    void SetErrorTypeControl();
    void AfficheErreurs();
    bool afficheLdpcErreurs();
    void AfficheVber();
    void AfficheDelineatorStatus();
    // FecTxt unknown, and the C/N needed by the chosen DVB-S code rate, if any.
    void fecUnknownSteps();
    void AfficheSymbolrateDeviationAndCarrierWidth();
    // The same from a symbol rate already read.
    void AfficheSymbolrateDeviationAndCarrierWidth(const receiver::TickReadings& rate);
    // Signal level, C/N, noise, carrier offset, equaliser and the MER tone.
    void AfficheRFlevelSTV0903();
    void AfficheCarrierLockSTV0903();
    void AfficheMER();
    void AfficheNoise();
    void AfficheCarrierDeviation();
    void AfficheEqualizer();
    void AfficheDerotCarrierOffsetInit();
    void PlaySound(std::int32_t merValue);
    void btnSoundClick();
    void CNchangeClick();
    // The sound output of the MER tone (ALSA unless a test gives another).
    void setWavePlayer(std::unique_ptr<platform::WavePlayer> player);
    // Loop optimisation and the low-symbol-rate mode.
    void OptimiseParametres();
    void LowSRonoff();
    // The standard and FEC choice.
    void DVBmodeRgClick();
    void SelectModRgClick();
    void ModulationRgClick();
    void FEC_DVBS2_RgClick();
    void FEC_DVBSRgClick();
    void setSTV0903FECvalues();
    void Select2ModRgOldClick();
    void readDMDCFGMDbtnClick();
    // The low-symbol-rate switch once the master clock is set: the limits and the retune.
    void lowSymbolRateClockSet(bool low, bool stv0910);
    // The AGC2 reference as read back, shown and kept.
    void showAgc2Ref(std::uint8_t value);
    // DVB-S2 MODCOD lists and the decoder path. The list steps and the path switches are
    // user chip sequences: on the core once the window shows.
    bool Stop_modcod();
    void Activate_modcod_Full();
    void Activate_modcod_Single();
    void StopLDPCmode();
    void SetLDPCmode();
    // The first lock's SetLDPCmode and 5 ms wait: queued to the core when it has a thread
    // (true), else at once (false when the wait failed).
    bool setLdpcFromTick();
    // SetLDPCmode (true) or StopLDPCmode, queued to the core when it has a thread.
    void ldpcPathQueued(bool dvbs2);
    void getSTV0903FECvalues();
    // Constellation and carrier-offset trace.
    void rempli_16val_TabloConstellations();
    // A sample of 16 symbols into the ring (the ones not read keep their old place).
    void storeConstellationSample(const std::array<std::int32_t, 16>& symbolsI,
                                  const std::array<std::int32_t, 16>& symbolsQ,
                                  const std::array<bool, 16>& read);
    // The samples the core left since the last look, into the ring, oldest first.
    void takeConstellationSample();
    // The sampler on or off: the window's timer when the core is inline, else the core's own,
    // which samples only while the drawing runs too and leaves the samples for the tick.
    void startConstellationSampler();
    void stopConstellationSampler();
    void setConstellDrawerRunning(bool running);
    void followConstellationSampler();
    void DrawConstellation();
    void drawConstellationOnce();
    void ConstellOnOffButtonClick();
    void clearConstellation();
    void InitTraceDerot();
    void MemoriseTraceDerot();
    void dessineTraceDerot();
    // Draws the trace's bitmap on TracePanel at ImageTrace's place.
    void drawTraceBitmap();
    // Step 16 of the tick: when the trace moves on.
    void traceStep();
    // TS bitrate and PID statistics.
    void TsStatisticsStep();
    // The window's facts a tick of the statistics is decided with, as they stand now.
    receiver::TsStatisticsRequest tsStatisticsRequest();
    void TSdisplayModeRgClick();
    void TmrfaitMesureTSrateTimer();
    void ResetPurcentBtnClick();
    void ForceAnalyseDVBTimer();
    void AfficheFIFOTsBitrate();
    void AfficheTsSpeed();
    void clearStatistics();
    void ChangeCouleurLedCyan(controls::PictureLed* led) { led->toggle(); }
    void ChangeCouleurLedSky(controls::PictureLed* led) { led->toggle(); }
    // Switch a picture LED on or off: toggled only when it is in the other state. A level's
    // lamp goes through the level's setter, so that the two stay one.
    static void ledOn(controls::PictureLed* led) { switchLed(led, true); }
    static void ledOff(controls::PictureLed* led) { switchLed(led, false); }
    static void switchLed(controls::PictureLed* led, bool on);
    static void showLed(controls::PictureLed* led, bool on) {
        if (led->isOn() != on) {
            led->toggle();
        }
    }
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
    // The level a lamp shows, or none.
    bool receiver::LockLevels::*levelOfLed(const controls::PictureLed* led) const;
    void setLevel(bool receiver::LockLevels::*level, bool on);
    // The demodulator's lock levels off; their lamps' pictures stay until the next toggle.
    void forgetLockLevels();

    // Tuner and AGC controls.
    void setSTV0903AGC1REf();
    void getSTV0903AGC1Ref();
    void setSTV0903AGC1betaAndPwm();
    void getSTV0903AGC1betaAndPWM();
    void setSTV0903AGC2Coef();
    void getSTV0903AGC2Coef();
    void setSTV0903AGC2Ref();
    void getSTV0903AGC2Ref();
    void rgAGC2refClick();
    void setSTV0903AGC1PushPull();
    void setBaseBandGain();
    void getBaseBandGain();
    void setBandWidth();
    void getBandWidth();
    void setSTV6120LNAandBandPath();
    void getSTV6120LNAbandPath();
    void setSTV6120RFinputPath();
    // The tuner's frequency into FreqMiseTxt, the STV6120's second synthesizer into
    // Freq2MiseTxt, and the tuner's registers into RegTunertxt.
    void AfficheFrequency();
    void AfficheFrequency2();
    void AfficheContenuTuner();

  private:
    std::uint8_t BandWidthMiseMhz = 0;
    std::uint8_t Agc2RefValue = 0;

  public:
    // Carrier loop, derotator and I/Q settings.
    void ChangeDerotatorConfig();
    void SetDVBS2LoopCoefs();
    void rgDerot1OnOFFClick();
    void rgDerot2OnOFFClick();
    void CFR2CFR1betaRgClick();
    void SetIQswapMode();
    void RgDCoffsetCompClick();
    void RgIQAmplitudeCompClick();
    void RgIQQuadratureCompClick();
    void AfficheDerotatorConfig();
    void AfficheCarrierDeviationLimit();
    void AfficheIQmode();
    void getIQCompensationState();

  private:
    void writeCompensation(receiver::Compensation which, RadioGroup* selector);
    std::function<void()> bandwidthShown(QSlider* bar, QLabel* text,
                                         const receiver::BandwidthResult& r);

  public:
    void SetRangeValues();
    void ChangeScanType();

  private:
    // Loop writes asked for so far: a read-back asked for before the latest one shows nothing,
    // since the user's newer choice is still on its way to the chip.
    std::uint64_t LoopWritesAsked = 0;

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
    const TuningState& tuningState() const override { return tuning; }
    const receiver::LockLevels& lockLevels() const override { return levels; }
    const receiver::Readouts& shownReadouts() const { return readouts; }
    const receiver::Measurements& shownMeasurements() const { return measurements; }
    const StartupState& startupState() const { return startup; }
    const ConfigSetup& settings() const { return config; }
    const stream::TsReaderState& readerState() const { return tsState; }
    const stream::Recorder& recording() const { return recorder; }
    std::uint64_t ticksShown() const { return TicksShown; }
    // The external displays found at start-up.
    const receiver::Displays& externalDisplays() const { return displays; }
    // Off while the NIM resets or the user switched the constellation off.
    bool constellationDrawing() const { return ConstellDrawerRunning; }
    // The picture the reports send, and where it came from.
    const QImage& reportPicture() const { return Image1Picture; }
    std::uint8_t reportPictureSource() const { return PictureSource; }
    bool webReporting() const { return FWebThread != nullptr; }
    std::uint16_t webPostErrors() const { return WebPostErrors.load(); }
    const QString& csvLogName() const { return CsvLogName; }
    // The station-message listener; null before one is opened.
    const QUdpSocket* stationListener() const { return IdIPMCastClient1; }
    // Station messages are read from `socket` from now on (the window takes it): the set-up's
    // multicast socket, or a test's own.
    void listenForStationsOn(QUdpSocket* socket);
    // A station message waits for the tuning under way.
    bool stationMessagePending() const { return StationMsgPending; }
    const QString& stationListenerStatus() const { return UdpStatusText; }
    std::uint8_t localAddressCount() const { return LocalAddressCount; }
    // What the TS reader's sinks and statistics hold.
    const stream::UdpOutput& udpOutputState() const { return udpOutput; }
    const stream::PsiCapture& psiCaptureState() const { return psiCapture; }
    const stream::PlayerFeed& playerFeedState() const { return playerFeed; }
    receiver::TsStatistics tsStatistics() const { return core->keptTsStatistics().Stats; }
    bool tsPresent() const { return TsPresent.load(); }
    // The programmes the PSI analysis found, and the memories of the solo presets.
    const stream::ProgramTable& programsFound() const { return programTable; }
    const receiver::SoloMemories& soloMemoryList() const { return soloMemories; }
    // The tuner bandwidth set with the last symbol rate.
    std::uint8_t tunerBandwidthMhz() const { return BandWidthMiseMhz; }
    // The player and what it plays; null while none is built.
    const playback::Player* playbackGraph() const { return PlaybackGraph.get(); }
    std::uint16_t graphVideoPid() const { return GraphVideoPid; }
    const QString& videoCodecText() const { return VideoCodecText; }
    const QString& audioCodecText() const { return AudioCodecText; }
    int videoAspectPercent() const { return VideoAspectPercent; }
    // libVLC's player, its instances and what it reported.
    const playback::LibVlcPlayer* vlcPlayer() const { return VlcPlayer.get(); }
    int vlcInstanceCount() const { return VlcInstanceCount; }
    double vlcInputBitrate() const { return VlcInputBitrate; }
    bool videoSizeKnown() const { return VideoSizeKnown; }
    const controls::TzcWaveVolume& waveVolume() const { return zcWaveVolume1; }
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
    // The machine has no network address any more, as InitTS_UDP would count them now.
    void localAddressesGone() { LocalAddressCount = 0; }
    // Options of each new libVLC instance.
    void useVlcOptions(const QStringList& options) { VlcInstanceArguments = options; }
    // The graph file the next build makes, as a codec change names it; its starts are counted
    // again from none, as when the window shows.
    void nameGraphFile(const QString& file) { GraphFileName = file; }
    void restartGraphStartCount() { playerFeed.GraphStartCount = 0; }
    // The built graph plays these PIDs and the reader feeds it.
    void feedGraph(std::uint16_t videoPid, std::uint16_t audioPid) {
        PlaybackGraph->setPids(videoPid, audioPid);
        playerFeed.FeedGraph = true;
    }
    // A lock loss's marks: the reader stopped; and the tick's report of the stream present.
    void markReaderStopped() { TsThreadRunning = false; }
    void reportTsPresent() { TsPresent = true; }
    // The running copies of the program as the start-up counts them, for a window started under
    // another name.
    void assumeRunningCopies(int copies) { startup.InstanceCount = copies; }
    // A ring whose samples all landed on `point`, as a pure carrier leaves it.
    void fillConstellationRing(QPoint point) { ConstellRing.fill(point); }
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
    // The factor the constellation's samples are drawn with.
    double constellationScale() const { return ConstellationScale; }
    // The programs the settings files name, before the stream announces its own.
    const ProgramList& settingsPrograms() const { return programs; }
    // The constellation's ring of screen points.
    const std::array<QPoint, 1024>& constellationPoints() const { return ConstellRing; }
    // Where the next sample goes in the ring.
    std::uint16_t constellationRingPos() const { return ConstellRingPos; }
    // The in-phase words of the last samples read.
    const std::array<std::int32_t, 32>& constellationI() const { return ConstellI; }
    // 1 while the ring waits for the next tick's drawing (drawn this tick, or switched off).
    std::uint8_t constellationBusy() const { return ConstellBusy.load(); }
    // The derotator trace: the points it keeps, and where the next one goes.
    int traceCount() const { return TraceCount; }
    int traceHead() const { return TraceHead; }
    // The TS bitrate the MODCOD and symbol rate give, kb/s.
    double computedBitrateKbps() const { return ComputedBitrate; }
    // The C/N the chosen code rate needs, dB.
    double cnNeededDb() const { return CnNeeded; }
    // FEC settings written so far.
    std::int32_t fecSetCount() const { return FecSetCount; }
    // The lowest symbol rate the entry takes, S/s.
    std::uint32_t symbolRateMinSps() const { return SymbolRateMin; }
    // Where the automatic baseband gain steps.
    const BasebandGainThresholds& basebandGainThresholds() const { return bbGainThresholds; }

  private:
    ReceiverState state;
    // What the detected NIM is made of; decided with state.NimType and changed with it.
    receiver::NimProfile nim;
    // Changed only through changeTuning, which keeps the core's copy in step, and
    // tuningFromCore.
    TuningState tuning;
    // The window's tuning changes the core may not hold yet.
    receiver::UnconfirmedTuning m_tuningUnconfirmed;
    void sendTuning(const receiver::TuningPatch& change);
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
    stream::PsiAnalysis psiAnalysis;
    stream::ProgramTable programTable;
    std::atomic<std::uint8_t>& DemodStandard = tsState.DemodStandard;
    std::atomic<bool> TsPresent{false};
    std::atomic<bool>& TsThreadRunning = tsState.TsThreadRunning;
    std::int32_t TargetDeviationKhz = 0;
    int LastDemodMode = -1;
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
    // Counter 1, 2 or 3: NbErr1Txt, NbErr2Txt, NbErr3Txt.
    void showErrorCount(int counter, const QString& text);
    void showNimName(const QString& text);

  private:
    // The standard the status display shows: 0 none, 1 DVB-S, 2 DVB-S2.
    const int& LiveStandard = readouts.Standard;
    // The signal's measurements; each setter sets a value and shows it.
    receiver::Measurements measurements;

  public:
    void showAgc1Raw(std::uint16_t raw);
    void showRfLevel(int levelDbm);
    void showCarrierLockGauge(double value);
    void showCnText(const QString& text);
    void showCnGauge(double db);
    void showCnGaugeMax(double maxDb);
    // The bit-error gauge and the value the report and the C/N display take from it.
    void showVber(int percent);
    void showNoiseFrame(std::uint16_t value);
    void showRealFrequency(std::int64_t khz);
    void showBasebandGain(int db);

  private:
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
    // Every change of the tuning: the window's copy at once (the handler reads it next), the
    // core's in order with the ticks, so that a tick reads what the window had when it asked.
    void changeTuning(const TuningState& next) override;
    void changeTuning(const std::function<void(TuningState&)>& change) override;
    // The core's tuning, taken after a command it decided on it: the window's changes the core
    // did not yet hold when it answered are put back on top.
    void tuningFromCore(const receiver::CoreTuning& fromCore);
    // A change whose `fields` are sent changed or not: a tick's decision the window applies,
    // which the core may have taken otherwise.
    void changeTuning(const std::function<void(TuningState&)>& change,
                      std::initializer_list<receiver::TuningField> fields) override;
    // The window's whole tuning sent again, every field (the core's own changes undone).
    void resendTuning();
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
    void tickMeasured(const receiver::TickReadings& readings);
    // A chip write of the tick's display: at once inline (its outcome returned), else queued
    // to the core (true).
    bool chipCommand(std::function<bool(boardlink::Stv09xxDriver&)> command) override;
    // A chip read outside the tick: `read` runs at once inline, else on the core's thread; what
    // it returns, if anything, then runs on the window thread (queued when the core has a thread).
    void coreRead(ChipSteps read) override;
    // The constellation's samples as the core reads them, one at a time; shared with the
    // reads posted to the core.
    std::shared_ptr<receiver::ConstellationMailbox> ConstellSamples =
        std::make_shared<receiver::ConstellationMailbox>();
    // The decoder's stop of a tick without lock: queued to the core when it has a thread.
    void stopLdpcFromTick();
    // A chip sequence and what the window shows of it (the closure it returns): queued to
    // the core in order with the ticks when `queued` and the core has a thread, the closure
    // then run by a queued call; else both at once.
    void chipSequence(bool queued, ChipSteps chip) override;
    // A command decided on the core's tuning: `step` runs where chipSequence's chip steps run,
    // with the core, a driver for the window's path and the core's tuning, which it may change
    // (it reads the core's lock levels and board facts, not the window's); the window then
    // takes the tuning it left, its own later changes on top, and runs what it returned.
    void tuningSequence(bool queued, TuningStep step) override;
    // The same for a user's action, queued as userChipSequence is.
    void userTuningSequence(TuningStep step) override;
    // A chip sequence that decides from the core's state (lock levels, board facts, standard
    // shown), not the window's copies; run and shown as chipSequence's.
    void coreSequence(bool queued, CoreStep step) override;
    void userCoreSequence(CoreStep step) override;
    // The short search restart; `queued` as for chipSequence.
    void oneSearch(bool queued);
    // A chip sequence of a user's action or of what it ends in: queued once the window is
    // shown; during the start-up, whose other chip steps the window still makes itself, at once
    // so that they stay in order.
    void userChipSequence(ChipSteps chip) override;
    bool formShown() const override { return startup.FormShown; }
    bool offsetSubtracted() const override { return readouts.OffsetSubtracted; }
    // The MODCOD display the core decided, shown (decided again when the window's facts moved
    // on since).
    void showModCod(
        const receiver::Decided<receiver::ModCodInput, receiver::ModCodDecision>& published);
    // The demodulator's search mode as read, named in SearchAlgo when it changed.
    void showDemodMode(std::uint8_t mode);

  private:
    // Handshake with the constellation thread: 1 while the tick runs.
    std::atomic<std::uint8_t> ConstellBusy{1};
    std::uint8_t ZoomState = 0;
    // The constellation: the last 16 samples, the ring of 1024 screen points and its switch.
    std::array<std::int32_t, 32> ConstellI{};
    std::array<std::int32_t, 32> ConstellQ{};
    std::array<QPoint, 1024> ConstellRing{};
    std::uint16_t ConstellRingPos = 0;
    // The constellation's axes and circle for the current size, and the picture the points go
    // on, both kept from one drawing to the next.
    QImage ConstellBackground;
    QImage ConstellPicture;
    bool ConstellOff = false;
    // The sampler is started (with the core on its thread, where TmrConstell stays stopped).
    bool m_constellSamplerOn = false;
    double ConstellationScale = 1.2;
    double VlcInputBitrate = 0;
    std::int32_t FecSetCount = 0;
    std::array<std::int32_t, 1000> TraceHistory{};
    int TraceCount = 0;
    int TraceHead = 0;
    bool DerotTraceReady = false;
    std::uint8_t DerotTraceTickCount = 0;
    TickPeriodMeter tickPeriod;

  public:
    // The I/Q scope's scale: 128 with a grid every 13 when checked, else 256 and 25.
    void setOscilloScale();

  private:
    StartupState startup;
    ConfigSetup config;
    ProgramList programs;
    Adjustments adjust;
    Displays displays;
    std::uint16_t TsBufferCount = 10;
    std::uint16_t WindowLeftSaved = 0;
    std::uint16_t WindowTopSaved = 0;
    QString calibrationPpmText;
    // The receiver core owns the board link; these name its parts.
    std::unique_ptr<receiver::ReceiverCore> core;
    boardlink::UsbDevices& usb;
    boardlink::MpsseI2c& i2c;
    boardlink::Stv09xxDriver& driver;

    // Symbol-rate read-back.
    std::uint32_t SymbolRateFoundSps = 0;
    std::int32_t SymbolRateOffsetSps = 0;
    double CnNeeded = 0;
    double ComputedBitrate = 0;
    // The MODCOD facts as last shown; the core keeps those it decides.
    std::uint8_t ModcodType = 0;
    std::uint8_t FrameType = 0;
    double RollOff = 0.35;
    double TsErrorEventRate = 0;
    TsRateCalculator tsRate;
    // Last C/N in 0.1 dB.
    const std::int32_t& CnrTenths = measurements.CnrTenths;
    std::uint8_t MerToneTickCount = 0;
    ByteFlowLed byteFlow;
    std::int32_t BytesThisTick = 0;
    BasebandGainThresholds bbGainThresholds;
    int VlcVideoTrack = -1;
    int VlcAudioTrack = -1;
    int VlcInstanceCount = 0;
    std::unique_ptr<platform::WavePlayer> m_wavePlayer;

  public:
    // TS statistics.
    // "Payload Diagram" with the station's name on the line below.
    void setPayloadTitle(const QString& station);

  private:
    QPieSeries* PayloadPie;
    // The UDP set-up: its report line and the machine's address count.
    QString UdpStatusText;
    std::uint8_t LocalAddressCount = 0;
    // The PIDs last given to the graph's demultiplexer, and the graph's codec choice.
    std::uint16_t GraphVideoPid = stream::NoPid;
    std::uint16_t GraphAudioPid = stream::NoPid;
    QString VideoCodecText;
    QString AudioCodecText;
    bool CodecChangeInProgress = false;
    bool AudioCodecChanging = false;
    // The playback graph on pnlVideo, and its state on the front panel.
    std::unique_ptr<playback::Player> PlaybackGraph;
    QString GraphFileName;
    QString GraphErrorText;
    int VideoAspectPercent = 0;
    QString VideoFormatText;
    int VideoFormatIndex = 3;

  public:
    // Builds the graph from GraphFileName; a non-empty error text is shown in one box.
    bool BuildPlaybackGraph();
    void FreePlaybackGraph();
    void ChangeAudioCodec();
    void ResetGraphBtnClick();
    void Button1Click();

  private:
    // State of the expert-view button (1 = expert view); the layout owns the button.
    int ExpertOnOffTag = 0;
    // The detected NIM's tuning range, smallest symbol rate and bandwidth control maximum.
    std::uint32_t TuningRangeMinKhz = 0;
    std::uint32_t TuningRangeMaxKhz = 0;
    std::uint32_t SymbolRateMin = 0;
    int BandwidthBarMaximum = 31;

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
    void buildRegisterControls();
    void AfficheTimingLock();
    void RgSRfixClick();
    void RgAGC1SpeedClick();
    void getAGC1Speed();
    void showAGC1Speed(int period);
    // The register panel's choices and readings, run on the chip through the core.
    void connectRegisterPanel();
    void readForRegisterPanel(RegisterPanel::Reading what);
    void writeDerotatorAlgorithms(int loop1Algorithm, int loop2Algorithm, bool withLoop1);

  private:
    // The constellation's drawing after each tick; a NIM reset stops it while it works.
    bool ConstellDrawerRunning = true;

  public:
  public:
    // Web measurement report, CSV log, picture report and photos.
    void buildWebReportControls();
    void buildWebButtons();
    void XMLClick();
    void SaveOnOffBtnClick();
    void WebOnOffBtnClick();
    net::WebSample CopyFormValues();
    void ShowPostResult(const net::PostResult& result);
    void stopWebThread();
    bool CsvLogOpen() const { return CsvLogFile.isOpen(); }
    void ButtonChoixImageClick();
    void setVitesseCapture();
    void tmrUpdatePhoto();
    void btnSnapshotClick();
    void ShowSnapshotPicture(const QImage& frame);
    void XMLImageMsgCreate(const QByteArray& jpeg);
    void SendPOstPhoto(const QByteArray& document);
    void AskPhoto();
    void AskVLCPhoto();
    QImage BMPdePNG(const QString& fileName);
    void SmoothResize(QImage& bitmap, int newWidth, int newHeight);
    void VoirPhotos();

  private:
    QImage Image1Picture;
    QImage Image2Picture;
    std::uint8_t PictureSource = 3;
    QString ReportVersion = QStringLiteral("101p");
    QString BoardReportName;
    QString CsvLogName;
    net::CsvLog CsvLogFile;
    // Failed posts of both reports: the report thread and the window count them.
    std::atomic<std::uint16_t> WebPostErrors{0};
    QPointer<net::ReportPost> m_photoPost;
    // The warning for a WebHost written with "http://" is given once.
    bool m_plainHttpLogged = false;
    // Last: stopped before the log and the counter it uses go.
    std::unique_ptr<net::TWebThread> FWebThread;

    // libVLC plays: its snapshot serves the pictures and photos.
    bool vlcPlaying() const { return VlcInstanceCount > 0 && ExtraPanel->renderer() == 1; }
    bool webOn() const { return WebOnOffBtn->Tag == 1; }
    void showPhoto(const QImage& picture);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The "Demod" packet rate once its counter has run.
    void showDemodPacketRate(std::uint8_t address, std::uint16_t offset);
    // The demodulator's packet count (ERRCNT12..10) as a TS rate.
    void showDemodPacketCount(std::uint8_t e12, std::uint8_t e11, std::uint8_t e10);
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
    void buildTuningControls();
    void buildStatusControls();
    void buildTunerAgcControls();
    void buildCarrierLoopControls();
    receiver::DerotatorControls derotatorControls();
    // The exponents the derotator's controls came to, and the PLL corrections they follow.
    void showDerotatorExponents(int pllCorrectionQpsk, const boardlink::DerotatorConfig& derot);
    // The DVB-S2 alpha exponents take the PLL corrections.
    void followPllCorrections();
    // After the chip's start-up table: the DVB-S2 loop bars' positions into the chip.
    void restoreDvbs2Loops();
    void carrierLoopSwitch(const receiver::LoopSwitchRequest& request);
    // Steps of the tick; the empty ones have nothing to show yet.
    // Whether the video window shows a picture (steps 3-4 of the tick).
    bool PictureProbe();
    void AutomaticVideoFormat();
    void buildPlaybackControls();
    void showGraphStartCount();
    // The codecs this program's entry needs, and those of the graph built now (none without one).
    receiver::CodecIds programCodecIds(int program) const;
    std::optional<receiver::CodecIds> graphCodecIds() const;
    void graphBuilt();
    // The free and the build of a codec change.
    void stopGraphForChange();
    void startGraphForChange(bool showDecoders, int videoPid, int audioPid);
    // The show handler's build.
    void startGraphAtShow();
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
    void setEntryColour(QWidget* entry, std::uint32_t bbggrr);

  public:
    // Sets the NIM's tuner to this frequency (kHz); the frequency set goes to FreqMise.
    bool tuneTuner(std::uint32_t khz);

  private:
    // The tuning entries decided on the core: what the window shows of them.
    void symbolRateChanged(const receiver::SymbolRateChange& change, bool debug, bool stv0910);
    // The rest of a symbol-rate change once the core's tuning has its capture limit.
    void analysisLimitSet();
    void readBackTuner();
    void applyTunerBandwidth();
    // The tuner start-up of the detected NIM type, shared by the start-up and the NIM reset.
    void tunerSetUp(bool atStartUp);
    // One step of the NIM's set-up road; `atStartUp` tells the start-up's from the reset's.
    void runNimRoadStep(receiver::NimRoadStep step, bool atStartUp);

    // The external displays: set-up and start screen, and each value written on change.
    void ExternalDisplays();
    void displayTuner();
    void displayFrequency();
    void displaySymbolRate();
    void displayLevel(int levelDbm);
    void displayMer();
    // A value for the displays present, handed to the core (never waited for).
    void showOnDisplays(boardlink::DisplayValue value, const QString& digoleText,
                        const QString& oledText);
    // The displays tried again from their next write on (on the core's thread).
    void rearmDisplays();

    void ApplyFirstSymbolRatePreset();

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
    // UDP output, recording and PID statistics switches.
    void InitTS_UDP();
    void applyUdpSwitchSetting();
    void UDPswitch();
    void RecordOnOffBtnDblClick();
    void imgRecordClick();
    void StopPacketsCountChkClick();
    // The record switch and lamp off once the reader has disarmed the recording.
    void followRecording();
    // Automatic PID detection and the settings' program list.
    void BasculeAutoPID();
    void ButtonGetPidSwitched();
    // Arms the detection again after a retune unless the settings say no.
    void rearmAutoPid();
    void PidFromIni();
    void buildTsOutputControls();
    void buildFecControls();
    void buildSignalControls();
    void buildStatisticsControls();
    void buildConstellationControls();
    void buildLdpcControls();
    void buildDvbModeControls();
    void buildLowSymbolRateControls();
    void debugLog(const QString& line) override;
    // DMDCFGMD written on the core's thread; `then` follows on the window's when it was.
    void writeDemodModeConfig(std::uint8_t value, std::function<void()> then);
    // What follows the mode's write in the DVB mode change, manual and blind.
    void manualModeSet();
    void blindModeSet();
    // FecTxt and the C/N needed of the DVB-S rate chosen, or the C/N texts hidden for "All".
    void showDvbsRateCn();
    void selectHighestDvbsRate();
    void showErrorDisplay(bool dvbs2);
    int firstCheckedModulation() const;
    void showManualDvbsSelectors();
    // The DVB-S2 C/N texts and AGC2 reference, and the demodulator set to DVB-S2 only.
    void prepareDvbs2(std::function<void()> then);
    void showManualDvbs2Selectors();
    // The stream texts and counters a stopped reader or byte flow leaves behind.
    void clearStreamTexts();
    void reselectVideoCodec();
    void buildProgramControls();
    void TmrAnalyseDVBTimer();
    void SetProgramClick(int program);
    void ChoixCodecAudioClick();
    void mskPidChange();
    void applyPidChange(const stream::PidChange& change);

  public:
    // Band-plan panel, memories M1 to M4 and station messages.
    void Oscar100BtnClick();
    // The band-plan panel's choices: a digit pressed, the frequency it gives, a rate preset.
    void QO100DigitPressed();
    void QO100FrequencyChosen(quint32 kHz);
    void btnConfigureSROscarClick(int preset);
    // M1writeBtnClick to M4writeBtnClick, their right-button release, and M1setupBtnClick to
    // M4setupBtnClick.
    void MwriteBtnClick(int n);
    void MwriteBtnMouseUp(int n, Qt::MouseButton button);
    void MsetupBtnClick(int n);
    void MemoriseSoloSetup(std::uint8_t n);
    void ConfigureSoloSetup(std::uint8_t n);

  private:
    SoloMemories soloMemories{};

  public:
    void SetUDPClientmulticast();
    // One datagram of the station-message group, on the window thread.
    void IdIPMCastClient1IPMCastRead(const QByteArray& datagram);
    void TimerSendMessageTimer();
    void ConfigStationBtnClick();
    void ConfigureGlobalStation();
    void ConfigureSoloStation();
    // The tuning entries a memory or message gives, then the retune.
    void retuneFromChoices(const StationChoices& c);
    // The station list has no entries: nothing fills it.
    void ReadRFStationList() {}
    // Empties the fields of the last station message and MemoStation; a message waiting to be
    // applied goes with them.
    void clearStationMessage();

  private:
    QString StationMessage;
    StationFieldList StationFields;
    bool StationMsgPending = false;
    QUdpSocket* IdIPMCastClient1 = nullptr;

    void buildPresetControls();
    void buildStationControls();
    // The tone of a station message or memory: off first when asked or with the LNB at 0 V.
    void applyToneChoice(const QString& tone);
    // RF input, LNB supply, tone, standard and code rate, scan and Doppler switches.
    // A solo station message sets the LNB supply even while its choice is disabled.
    void applyReceptionChoices(const StationChoices& c, bool lnbWhateverEnabled = false);
    // The PID entries and codecs, then the PID change; nothing when the set-up has no PIDs.
    void applyPidChoices(const StationChoices& c, bool disarmAutoPid);
    // The standard through no item, so that its handler runs whatever the previous one.
    void forceDvbMode(int item);
    void refuseStationMessage(const QString& reason);
    // Whether the retune a message asks for would be taken whole, with the entries, box and
    // limits as they are now; one that would not is refused before it changes anything.
    bool stationRetuneTakes(const receiver::StationSetting& s) const;
    QString m_lastStationRefusal;

  private:
    void ChangeVideoCodec();
    void buildDelineatorControls();
    void applyCnNeededText(const QString& cnText);
    // What a tick's FEC display is decided with.
    receiver::FecRequest fecRequest() const;
    std::uint16_t lockedSymbolRateKs() const;
    void showComputedBitrate(double kbps);
    void showUnderLimit();
    // How each row of the decoder read-out (receiver::kDecoderReadouts) shows its value.
    std::vector<std::function<void(std::uint8_t)>> m_delineatorReads;
    // The registers of the rows read on this NIM, in order.
    std::vector<std::uint16_t> delineatorAddresses() const;
    void showDelineator(const std::vector<std::optional<std::uint8_t>>& values);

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
    std::unique_ptr<PlayerTsFeed> m_graphFeed;
    // The last build failed: the next codec change or retune builds again.
    bool m_graphBuildFailed = false;
    // The codecs of the graph built now, none while there is none.
    std::optional<playback::GraphCodecs> m_graphCodecs;
    QTimer* m_readerMailTimer = nullptr;
    QString m_serialA;
    QString m_serialB;
    // The window shows the board lost (channel A silent) or unplugged.
    bool m_boardLostShown = false;
    bool m_boardUnplugged = false;
    // The demodulator's readings are shown as unknown.
    bool m_demodUnknownShown = false;
    // "vber mal lu" was logged since the Viterbi count was last read.
    bool m_vberFailureLogged = false;
    // A stall of the stream while locked was logged; its end is logged once the bytes come.
    bool m_streamStallLogged = false;
    void showBoardLost(const QString& text);

  public:
    // libVLC playback of the UDP output, the renderer choice and the application's sound.
    void VLC_LibraryInit();
    void VLC_openUDPMedia();
    void VLC_btnPlayClick();
    void VLC_btnStopClick();
    void VLC_GetSizeBtnClick();
    void VLC_GetStatsBtnClick();
    void VLC_AspectRatioRgClick();
    void VLC_AudioMuteChkClick();
    void VLC_SetMuteState();
    void VLC_GetMuteState();
    void RendererTypeRgClick();
    void AppMuteChkClick();
    void AppVolumeChange();
    // A PNG of libVLC's picture, as large as Panel_video, in `file`; false when libVLC does not
    // play or no complete file came within a second.
    bool VLC_TakeSnapshot(const QString& file);

  private:
    playback::VlcLibrary VlcLibrary;
    std::unique_ptr<playback::LibVlcPlayer> VlcPlayer;
    // Options of each new libVLC instance (none in the receiver; tests choose dummy outputs).
    QStringList VlcInstanceArguments;
    bool VideoSizeKnown = false;
    QString VlcAspectRatio = QStringLiteral("?");
    int VlcPlayRequests = 0;
    controls::TzcWaveVolume zcWaveVolume1;

    void buildVlcControls();
    // The UDP switch's stop: the player stops but stays.
    void stopVlcForUdpSwitch();
    // The video panel shows itself again once libVLC no longer draws on it.
    void forgetVlcPicture();
    // The play request of each TS-locked tick until libVLC's playback is confirmed.
    void vlcPlayRequestStep();
    // The volume and mute of the players' streams, when no mixer control carries them.
    void applyStreamVolume();
    void vlcMemo(const QString& line);
    void showVlcInstanceCount();

  public:
    // Captions in both languages, the program buttons and PID entries, the capture dump.
    void LangueChangeGB();
    void applyCaptions(CaptionLanguage language);
    void buildCaptionControls();
    // The labels whose captions follow the language.
    const std::vector<QLabel*>& captionLabels() const { return CaptionLabels; }
    void TabloBtnStationCreate();
    void mskVideoPidPrepareChange();
    void mskAudioPidPrepareChange();
    void VoirBufferDVBtableBtnClick();

    // Exit, and the start-up's and tuning's remaining steps.
    // Frees the TS analysis tables' PMT records and resets the per-PID tables.
    void DestroyDvbTables();
    // The exit sequence has begun: nothing deferred may touch the board any more.
    bool exiting() const override { return m_exitSequenceRuns > 0; }
    // The three TS error counters, cleared by every retune.
    void clearTsErrorCounters();
    // The master clock and the symbol-rate ranges it gives, on the debug panel.
    void showClockRanges(bool stv0910);
    // What the symbol-rate change's chip steps read and wrote, shown, and what follows.
    void symbolRateRangesWritten(const receiver::SymbolRateResult& r);
    // What follows the symbol-rate write of the symbol-rate change, and its settling.
    void symbolRateWritten(bool written);
    // `rate`: the symbol rate the core read after the settling wait, when it has a thread.
    void symbolRateSettled(const std::optional<receiver::TickReadings>& rate);

  private:
    // The "TS from" item the user chose, kept while fast rates force "8USB".
    int SavedTsDisplayMode = 0;

  public:
    // The settings load's own controls: the station's identity for the reports, the TS buffer
    // size, the call sign, the calibration, the four automatic loop boxes and the debug panel's
    // reload and re-apply buttons.
    void btnReconfigureClick();
    void DirAntenneChange();
    void GainAntenneChange();
    void GainPreampliChange();

  private:
    void buildSettingsLoadControls();
    // The call sign's segment display, one column per character.
    void showCallSign(const QString& call);
    // The tuner's baseband gain (and bandwidth) as the chip holds them, by NIM type.
    void readBackTunerGain(bool withBandwidth);
    // No PID until a program is chosen.
    void clearSelectedPids();

    // The expert view's settings, arranged around the trace picture and the small video.
  private:
    void arrangeSettingsPanel();
    // Room beside the crowded controls for their caption labels.
    void arrangeCaptionRoom();
    // The debug panel's rows within a 1920 x 1080 screen.
    void arrangeDebugPanel();

    // The window's widgets: its own; others ask the window through its methods.
  private:
    // Each lock level's lamp, and the hidden status lamp some levels also colour.
    struct LevelLamp;
    static std::span<const LevelLamp> levelLamps();
    // The demodulator's lamps grey (nothing known of what they show), or showing their levels.
    void showDemodLampsUnknown(bool unknown);
    // A chip sequence and what the window shows of it afterwards.
    // The MODCOD list steps and the decoder's stop, with the debug texts they show.
    using ModcodStep = receiver::ModcodResult (*)(boardlink::Stv09xxDriver&,
                                                  const receiver::ModcodParams&);
    receiver::ModcodParams modcodParams();
    std::function<void()> showModcodSteps(receiver::ModcodResult shown);
    ChipSteps modcodSequence(ModcodStep step);
    ChipSteps stopLdpcSequence(bool stv0910);
    void showLdpcStopped(const receiver::LdpcStopped& stopped);
    // The carrier loop's read-back on its controls, the debug panel and the extra panel.
    void showDerotatorFirst(const receiver::DerotatorFirst& r);
    void showDerotatorRest(const receiver::DerotatorRest& r);
    QLabel* AGC1RefTxt;
    QSlider* AGC1betaBar;
    QLabel* AGC1betaTxt;
    RadioGroup* RgAGC1Speed;
    QSlider* AGC2coefBar;
    QLabel* AGC2coefTxt;
    QLabel* AGC2RefTxt;
    RadioGroup* rgAGC2ref;
    QLabel* BaseBandGainTxt;
    QLabel* BandWidthTxt;
    QLabel* Freq2MiseTxt;
    CarrierLoopControls loop;
    controls::TzMovePanel* zConstell;
    // The constellation is drawn through this canvas over zConstell.
    controls::TzCompCanvas* zCompCanvas1;
    // The manual DVB-S2 choice the single MODCOD list is made from.
    RadioGroup* SelectModRg;
    RadioGroup* ModulationRg;
    RadioGroup* FrameRg;
    RadioGroup* PilotsRg;
    RadioGroup* FecS2QPSKrg;
    RadioGroup* Fec8PSKrg;
    RadioGroup* FEC16APSKrg;
    RadioGroup* FEC32APSKrg;
    QFrame* AllFECPanel;
    QFrame* ManualFECPanel;
    // The rate boxes 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6, 6/7, 7/8, 8/9, 9/10.
    std::array<controls::TzcCheckBox*, 13> rateBoxes{};
    controls::TzcCheckBox* chkQPSK;
    controls::TzcCheckBox* chk8PSK;
    controls::TzcCheckBox* chk16APSK;
    controls::TzcCheckBox* chk32APSK;
    controls::TzcCheckBox* chkLongFrame;
    controls::TzcCheckBox* chkShortFrame;
    controls::TzcCheckBox* chkPilotON;
    controls::TzcCheckBox* chkPilotOff;
    controls::TzcLightOnOff* ConstellOnOffButton;
    // The carrier-offset trace.
    // Gives the trace's place on TracePanel; the trace is drawn through zCompCanvas4.
    QWidget* ImageTrace;
    controls::TzCompCanvas* zCompCanvas4;
    controls::TzcCheckBox* StopDerotTraceChk;
    // The trace's off-screen picture, copied onto ImageTrace.
    controls::TzBitmap* TraceDerot;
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
    controls::TzGradBtn* BtnQuitter;
    LogoPicture* Logo;
    QLabel* NimNameTxt;
    QLabel* KelvarionerNameTxt;
    // Automatic PID detection: the program buttons, the PID entries and the analysis log.
    std::array<controls::TzGradBtn*, stream::ProgramSlots> programBtns{};
    QLineEdit* mskVideoPid;
    QLineEdit* mskAudioPid;
    QLabel* ProviderTxt;
    QLabel* ProgramRcvTxt;
    QLabel* pnlVideoCaption;
    // FEC, MODCOD and error counters.
    RadioGroup* DVBmodeRg;
    RadioGroup* FecSQPSKrg;
    RadioGroup* TSdisplayModeRg;
    QLabel* InfoProgramTxt;
    QLabel* CNmustbeTxt;
    QLabel* CNneededTxt;
    QLabel* ReportTxt;
    QLabel* CNbadIcon;
    QProgressBar* GgVber;
    QLabel* GvberTxt;
    QLabel* Error1Text;
    QLabel* NbErr1Txt;
    QLabel* NbErr2Txt;
    QLabel* NbErr3Txt;
    QLabel* ComputedTSBitrateTxt;
    QLabel* BitrateMoyenTxt;
    QLabel* BitrateMaxTxt;
    QLabel* BitrateMinTxt;
    controls::TzScope* zScopeTSbitrate;
    QLabel* TSbitrateTxt;
    QLabel* TS_bitrateTxt;
    QLabel* UnderLimitTxt;
    controls::TzcCheckBox* optimizeChk;
    // Symbol-rate read-back.
    QLabel* stSRlu;
    QLabel* SRtrouveTxt;
    QLabel* CarrierWidthTxt;
    QLabel* stDeviationSymbolrate;
    // Signal displays.
    controls::AngularGauge* MeterNoise;
    controls::AngularGauge* MeterLevel1;
    controls::AngularGauge* PanelCarrierLock;
    QLabel* StNoise;
    QLabel* StNiveaudBm;
    QLabel* StFreqReal;
    controls::PictureButton* BtnSound;
    controls::PictureButton* CNchange;
    controls::TzcCheckBox* CboxBBgain;
    QSlider* AGC2RefBar;
    controls::TzcCheckBox* StopNoiseChk;
    QLabel* ByteReceivedTxt;
    QLabel* Input_bitrateTxt;
    QLabel* NullPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsPourcentMoyenTxt;
    QLabel* AudioPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsBitrateTxt;
    QLabel* AudioPacketsBitrateTxt;
    QLabel* FormatTxt;
    QLabel* largeurTxt;
    QLabel* hauteurTxt;
    controls::TzGradBtn* ClickPhoto;
    // TS statistics.
    QLabel* NullPacketHappy;
    controls::TzGradBtn* RestPurcentBtn;
    controls::TzGradBtn* zGradBtn1;
    QChartView* Chart1;
    controls::PictureButton* AutoPIDbtn;
    controls::TzGradBtn* GetInfoIni;
    controls::PictureButton* UDPOnOff;
    QLabel* TS_IPTxt;
    controls::PictureButton* RecordOnOffBtn;
    controls::PictureLed* LedRecord;
    controls::TzcCheckBox* StopPacketsCountChk;
    controls::TzGradBtn* RestartGetTSbtn;
    QLabel* V_CodecTxt;
    QLabel* A_CodecTxt;
    RadioGroup* ChoixCodecVideo;
    RadioGroup* ChoixCodecAudio;
    RadioGroup* RgFormat;
    controls::PictureLed* LedGraphe;
    QLabel* NbGraphStartTxt;
    controls::TzGradBtn* ResetGraphBtn;
    controls::TzcCheckBox* HardwareAcceleratorChk;
    // Controls of the NIM and tuner start-up.
    RadioGroup* FplugChoiceRg;
    RadioGroup* RgTSerrorBit;
    LnbPanel* m_lnb;
    TuningPanel* m_tuning;
    SearchPanel* m_search;
    RadioGroup* RgSRfix;
    controls::TzcCheckBox* LowSRcheck;
    QSlider* TBarBandWidth;
    // Lock and stream LEDs (picture LEDs: toggled, never set) and the coloured status lamps.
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
    QLabel* FecTxt;
    QLabel* P2_LockTimeTxt;
    QLabel* StVber;
    RadioGroup* RefreshTimingRg;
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
    controls::AngularGauge* TimingLock;
    controls::PictureButton* WebOnOffBtn;
    controls::PictureButton* SaveOnOffBtn;
    QLabel* SizeMemStream;
    QLabel* NbWebErrTxt;
    QLabel* TxtErrorNumber;
    controls::TzcLightOnOff* SaveXMLdata;
    RadioGroup* ChoixImage;
    QLineEdit* VitesseCaptureTxt;
    QFrame* PanelPhoto;
    QLabel* Image1;
    QLabel* Image2;
    QCheckBox* VoirPhoto;
    QLabel* SizeString;
    controls::TzcLightOnOff* SavePictureXML;
    QPushButton* Oscar100Btn;
    std::array<QPushButton*, 4> MwriteBtn{};
    std::array<QPushButton*, 4> MsetupBtn{};
    // The hidden media-player panel's PlayBtn, PauseBtn and RewindBtn; a stop disables them.
    std::array<QPushButton*, 3> MediaPlayerBtns{};
    controls::TzcMMMixer* AppMixer;
    std::vector<QLabel*> CaptionLabels;
    controls::TzGradBtn* VoirBufferDVBtableBtn = nullptr;
    controls::TzcMemo* MemoBuffer = nullptr;
    RadioGroup* SRminiTuningRg = nullptr;
    QLabel* TMGCFGtxt = nullptr;
    QLabel* TMGCFG3txt = nullptr;
    QLabel* NbBufferTxt;
    QLabel* ILSegmentCALL;
    QLabel* calibration_ppmTxt;
    QLabel* Station_IDTxt;
    QLabel* VilleTxt;
    QLabel* LocatorTxt;
    QLineEdit* DirAntenne;
    QLineEdit* GainAntenne;
    QLineEdit* GainPreampli;
    controls::TzcCheckBox* AutoPllCorrQPSK2;
    controls::TzcCheckBox* Autopllcorr8PSK;
    controls::TzcCheckBox* AutopllcorrAPSK;
    controls::TzGradBtn* ReInitBtn;
    controls::TzGradBtn* ReconfigBtn;

    // The window's timers (found by their object names from outside).
    QTimer* tmrUpdate;
    QTimer* TmrConstell;
    QTimer* TmrAnalyseDVB;
    QTimer* TmrfaitMesureTSrate;
    QTimer* TimerLedTS_OK;
    QTimer* TimerPhoto;
    QTimer* TimerSendMessage;
};

// The one main window of the program.
extern TfrmMain* frmMain;

}  // namespace frontpanel
