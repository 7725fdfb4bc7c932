/*
 * Builds and runs the receiver's main window. The constructor makes the receiver core, threaded or
 * inline as the startup environment asks, and the link that carries the core's ticks and results
 * to the window through callbacks. It then lays out fixed-size frames and builds the panels one
 * after another, connecting each panel's signals to the others. Most connections are lambdas that
 * read a panel pointer only when they fire, so they can reach panels built further down. The
 * destructor stops the core's thread first and then takes the playback side, the report thread and
 * the TS reader down in a fixed order. The rest handles the log, the colour scheme, the splash
 * hint and the window events passed on to the views.
 */
#include "frontpanel/tfrmmain.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

#include "controls/flat_edit.h"
#include "controls/on_off.h"
#include "frontpanel/captions.h"
#include "frontpanel/colour_scheme.h"
#include "frontpanel/panel_widgets.h"
#include "platform/win_color.h"
#include "receiver/startup/startup_steps.h"

namespace frontpanel {

// The window published for the rest of the front panel; the destructor clears it only while it
// still points at the window being destroyed.
TfrmMain* frmMain = nullptr;

namespace {

// A styled frame at a fixed place in its parent. Its object name is what initInterfaceColor looks
// up with findChild, so a frame built without it gets no scheme colour.
QFrame* makePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(left, top, width, height);
    return panel;
}

// Window and Base take the same colour. Without autoFillBackground a plain widget would not paint
// the Window role at all.
void paint(QWidget* widget, std::uint32_t bbggrr) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::winColor(bbggrr));
    palette.setColor(QPalette::Base, platform::winColor(bbggrr));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

// usb, i2c and driver are bound to members of the core they read, so the core has to be
// initialised before them. The link's lambdas read m_tick and m_readouts only when the link calls
// them, and those two are assigned later in this body.
TfrmMain::TfrmMain(d2xx::Library& library, platform::MessageBoxes& boxes,
                   platform::DelayClock& clock, StartupEnvironment environment)
    : core(std::make_unique<receiver::ReceiverCore>(library, boxes, clock,
                                                    environment.receiverThread
                                                        ? receiver::ReceiverCore::Mode::Threaded
                                                        : receiver::ReceiverCore::Mode::Inline)),
      usb(core->usb),
      i2c(core->i2c),
      driver(core->driver),
      m_link(
          *core, startup.FormShown, [this] { return m_tick->tickRequest(); },
          {.log = [this](const QString& line) { Log(line); },
           .debugLog = [this](const QString& line) { debugLog(line); },
           .exiting = [this] { return exiting(); },
           .tickReading = [this](receiver::TickStep step) { return m_tick->tickReading(step); },
           .panelStepOffered =
               [this](receiver::TickStep step) { return m_tick->panelStepOffered(step); },
           .shownTick = [this] { return m_tick->shownTick(); },
           .shownModulation = [this] { return shownModulation(); },
           .shownReadouts = [this]() -> const receiver::Readouts& { return m_readouts->shown(); }}),
      m_boxes(boxes),
      m_clock(clock),
      m_environment(std::move(environment)) {
    // The reader's timed waits go through the tick display's deferWait, reached through m_tick
    // each time a wait is asked.
    m_reader = new TsReaderLink(
        m_link, usb, driver, m_clock, m_boxes, config,
        [this](std::uint32_t ms, std::function<void(bool)> then) {
            m_tick->deferWait(ms, std::move(then));
        },
        this);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(designWindowTitle());
    auto* central = new QWidget(this);
    setCentralWidget(central);

    // The layout sums to a 1240 by 730 area: columns at 0 (170 wide), 170 (890 wide) and 1060 (180
    // wide), each 566 high, over a bottom row at y 566 that is 164 high (1060 wide plus the
    // 180-wide quit panel).
    frames.PanelCommandesTuner = makePanel(central, "PanelCommandesTuner", 0, 0, 170, 566);
    frames.PanelReglages = makePanel(central, "PanelReglages", 170, 0, 890, 566);
    // The trace panel sits inside the settings panel at y 77, not in the central widget.
    frames.TracePanel = makePanel(frames.PanelReglages, "TracePanel", 1, 77, 890, 250);
    frames.PanelDecodage = makePanel(central, "PanelDecodage", 1060, 0, 180, 566);
    frames.PanelInstruments = makePanel(central, "PanelInstruments", 0, 566, 1060, 164);
    frames.PanelQuit = makePanel(central, "PanelQuit", 1060, 566, 180, 164);
    frames.OscarPanel2 = new QO100Panel(frames.PanelCommandesTuner);
    frames.pnlVideo = new VideoPanel(central);
    frames.pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    frames.pnlVideo->setFrameShape(QFrame::StyledPanel);
    // pnlVideo and Panel_video take the same rectangle, and Panel_video starts hidden. The glass
    // panel at 181,324 sized 416 by 242 overlaps them by 9 pixels on each side (181+9=190,
    // 416-18=398).
    frames.pnlVideo->setGeometry(190, 333, 398, 224);
    frames.Panel_video = makePanel(central, "Panel_video", 190, 333, 398, 224);
    frames.Panel_video->hide();
    frames.zCompCanvas3 = new controls::TzCompCanvas(this);
    frames.zCompCanvas3->setObjectName(QStringLiteral("zCompCanvas3"));
    frames.zCompCanvas3->setControlComponent(frames.pnlVideo);
    frames.zCompCanvas2 = new controls::TzCompCanvas(this);
    frames.zCompCanvas2->setObjectName(QStringLiteral("zCompCanvas2"));
    frames.zCompCanvas2->setControlComponent(frames.Panel_video);
    frames.VideoGlassPanel = makePanel(central, "VideoGlassPanel", 181, 324, 416, 242);
    frames.VideoGlassPanel->hide();
    frames.PanelDebug = new DebugPanel(central);
    // The info panel's second callback gives the bottom edge of the instruments row, 566+164=730
    // with the layout above. The first reads m_views, which is built near the end of the
    // constructor.
    frames.PanelMemo1 = new InfoPanel(
        {[this] { return m_views->infoChecked(); },
         [this] { return frames.PanelInstruments->y() + frames.PanelInstruments->height(); }},
        central);
    // The extra panel builds the carrier loop's controls; the carrier loop panel drives them.
    CarrierLoopControls loopControls;
    // The extra panel is placed at the right edge of the decoding column, (1060+180, 0) = (1240,
    // 0) with the layout above. Its position is read through the callback, so it follows the
    // column if that moves.
    frames.ExtraPanel = new ExtraSettingsPanel(
        loopControls, {[this] {
            return QPoint(frames.PanelDecodage->x() + frames.PanelDecodage->width(),
                          frames.PanelDecodage->y());
        }},
        central);
    frames.ExternalPanel =
        new ExternalSetupPanel({[this] { return debugPanelVisible(); }}, central);
    // Input B is taken to be RF input item 1 of the NIM controls. The C/N text comes from the
    // measurements panel, which is built later.
    m_displays =
        new ExternalDisplaysLink(m_link, config,
                                 {.inputB = [this] { return m_nim->rfInputItem() == 1; },
                                  .frequencyText = [this] { return m_tuning->frequencyText(); },
                                  .symbolRateText = [this] { return m_tuning->symbolRateText(); },
                                  .cnText = [this] { return m_measurements->shown().CnText; }},
                                 this);

    frames.BtnQuitter = gradButton(QStringLiteral("Quit"), frames.PanelQuit);
    frames.BtnQuitter->setObjectName(QStringLiteral("BtnQuitter"));
    frames.BtnQuitter->setGeometry(40, 60, 100, 40);
    connect(frames.BtnQuitter, &QPushButton::clicked, this, &TfrmMain::btnExitClick);

    // The readouts reach the DVB mode, the FEC display and the measurements through callbacks,
    // because fecPanel, fecDisplay and m_measurements are all assigned further down.
    m_readouts = new ReadoutsPanel(m_link, *frames.PanelDebug, *frames.ExtraPanel, *m_displays,
                                   {[this] { return fecPanel->dvbModeItem(); },
                                    [this]() -> FecDisplayPanel& { return *fecDisplay; },
                                    [this]() -> MeasurementsPanel& { return *m_measurements; }},
                                   this);
    connect(m_readouts, &ReadoutsPanel::standardShown, this,
            [this](const QString& text) { m_lockStatus->showDemodState(text); });
    // The baseband gain bar follows the RF level only while the automatic box is ticked. The next
    // value comes from the NIM type, both raw AGC readings, the bar's current value and the
    // thresholds kept by the symbol-rate panel.
    connect(m_readouts, &ReadoutsPanel::rfLevelFollowed, this,
            [this](const receiver::RfLevel& level) {
                if (CboxBBgain->isChecked()) {
                    TbarBaseBandGain->setValue(NextBasebandGain(
                        m_link.receiverState().NimType, level.agc1Raw, level.agc2Raw,
                        TbarBaseBandGain->value(), m_symbolRate->basebandGainThresholds()));
                }
            });
    m_readouts->buildNimName(frames.PanelDecodage);
    frames.KelvarionerNameTxt = new QLabel(frames.PanelDecodage);
    frames.KelvarionerNameTxt->setObjectName(QStringLiteral("KelvarionerNameTxt"));
    frames.KelvarionerNameTxt->setGeometry(8, 22, 164, 18);

    wireNimStartup();
    buildTuningControls(loopControls);
    buildStatusControls();

    // Every 200 ms the tick display shows its measurements. The timer is only configured here;
    // nothing in this constructor starts it, and WindowViews receives it below.
    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(200);
    connect(tmrUpdate, &QTimer::timeout, this, [this] { m_tick->AfficheMesures(); });
    // These connections have the window as their context, so takeTick and the closures the core
    // queues run in the window's thread, in the order takeResults returns them.
    connect(core.get(), &receiver::ReceiverCore::tickReady, this, [this] { m_tick->takeTick(); });
    connect(core.get(), &receiver::ReceiverCore::resultsReady, this, [this] {
        for (const std::function<void()>& show : core->takeResults()) {
            show();
        }
    });
    // The TS reader's requests are taken up soon, not only at the next measurement tick.
    m_reader->listenForMail();
    // m_programs is assigned just below. This lambda reads it only when the reader asks for the
    // analysis timer.
    connect(m_reader, &TsReaderLink::analysisTimerAsked, this, [this](bool on) {
        if (on) {
            m_programs->startAnalysis();
        } else {
            m_programs->stopAnalysis();
        }
    });
    // When TS data is lost, the TS-present flag is cleared first and then the tick display is told
    // that the board went away.
    connect(m_reader, &TsReaderLink::dataLost, this, [this] {
        m_lockStatus->setTsDataPresent(false);
        m_tick->boardUnplugged();
    });
    connect(m_reader, &TsReaderLink::recordingMayHaveChanged, this,
            [this] { m_streamOutputs->followRecording(); });
    m_programs = new ProgramsPanel(
        m_link,
        {.language = [this] { return config.Langue; },
         .autoPidSetting = [this] { return config.AutoPID; },
         .debugPanelVisible = [this] { return debugPanelVisible(); },
         .graphCodecIds = [this] { return m_playback->graphCodecIds(); },
         .programCodecIds = [this](int n) { return m_playback->programCodecIds(n); },
         .focusUdpSwitch = [this] { m_streamOutputs->focusUdpSwitch(); }},
        {m_reader->readerSide(), m_reader->psiCapture(), m_reader->tsPresentFlag(), programs},
        *frames.PanelDebug, frames.PanelDecodage, this);
    // Arming the detection drops the video codec the playback side had and puts the given caption
    // over the video.
    connect(m_programs, &ProgramsPanel::detectionArmed, this, [this](const QString& caption) {
        m_playback->forgetVideoCodec();
        frames.pnlVideoCaption->setText(caption);
    });
    connect(m_programs, &ProgramsPanel::codecItemsFound, this, [this](int video, int audio) {
        m_playback->setVideoCodecItem(video);
        m_playback->setAudioCodecItem(audio);
    });
    connect(m_programs, &ProgramsPanel::programCodecsChosen, this, &TfrmMain::applyProgramCodecs);
    connect(m_programs, &ProgramsPanel::pidsApplied, this, &TfrmMain::playSelectedPids);
    connect(m_programs, &ProgramsPanel::pidsCleared, this,
            [this] { m_playback->forgetGraphPids(); });
    buildCodecControls();
    m_programs->buildDetectionButtons();
    // The stream outputs read the renderer from the extra panel each time they need it, through
    // the callback.
    m_streamOutputs = new StreamOutputsPanel(
        m_link, config, {m_reader->udpOutput(), m_reader->recorder(), m_reader->readerSide()},
        [this] { return frames.ExtraPanel->renderer(); }, frames.PanelDecodage, this);
    connect(m_streamOutputs, &StreamOutputsPanel::udpSwitchedOff, this,
            [this] { m_renderer->stopVlcForUdpSwitch(); });
    m_reader->buildRestartButton(frames.PanelDecodage);
    // The FEC controls and the FEC display, with the TS rate's scope a MODCOD shown moves.
    fecPanel = new FecPanel(
        m_link, frames.PanelReglages, *frames.PanelDebug,
        [this] { return m_symbolRate->lowSymbolRateChecked(); }, this);
    m_readouts->buildInfoProgram(frames.PanelInstruments);

    // The last callback gives the locked symbol rate in kS/s, made from the rate read back and its
    // offset as the symbol-rate panel holds them at that moment.
    fecDisplay = new FecDisplayPanel(
        m_link, frames.PanelInstruments, *fecPanel, *frames.PanelDebug,
        {[this] { return TSdisplayModeRg->itemIndex(); },
         [this] { return m_tick->tickPeriod().AverageTickPeriodMs; },
         [this] { return m_symbolRate->lowSymbolRateChecked(); },
         [this] { return m_tick->demodNotAnswering(); },
         [this] { return optimizeChk->isChecked(); }, [this] { return m_reader->demodStandard(); },
         [this] {
             return receiver::lockedSymbolRateKs(m_symbolRate->symbolRateFoundSps(),
                                                 m_symbolRate->symbolRateOffsetSps());
         }},
        {config, adjust, tsRate, *frames.ExtraPanel}, this);
    connect(fecDisplay, &FecDisplayPanel::fecShown, m_readouts, &ReadoutsPanel::showFec);
    connect(fecDisplay, &FecDisplayPanel::lockDecisionRedone, this,
            [this] { m_tick->countLockDecisionRedone(); });
    connect(fecDisplay, &FecDisplayPanel::computedBitrateShown, m_readouts,
            &ReadoutsPanel::showAverageBitrate);
    connect(fecDisplay, &FecDisplayPanel::modcodBitrateShown, m_readouts,
            &ReadoutsPanel::showModcodBitrateScale);
    connect(fecDisplay, &FecDisplayPanel::underLimitChanged, m_readouts,
            &ReadoutsPanel::showUnderLimit);
    connect(fecDisplay, &FecDisplayPanel::errorCountShown, m_readouts,
            &ReadoutsPanel::keepErrorCount);
    connect(fecDisplay, &FecDisplayPanel::vberShown, this,
            [this](int percent) { m_measurements->showVber(percent); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeShown, m_readouts,
            &ReadoutsPanel::revealVberBar);
    connect(fecDisplay, &FecDisplayPanel::vberGaugeEnabled, m_readouts,
            &ReadoutsPanel::enableVberBar);
    connect(fecDisplay, &FecDisplayPanel::vberCaptionChosen, this,
            [this](const QString& caption) { m_lockStatus->showVberCaption(caption); });
    m_readouts->buildVberGauge(frames.PanelInstruments);
    fecDisplay->buildErrorTexts();
    m_readouts->buildBitrateTexts(frames.PanelInstruments);
    fecDisplay->buildUnderLimitText();
    // The box is hidden, but the FEC display still reads its checked state through the callback
    // above.
    optimizeChk = panelCheck(frames.PanelReglages, "optimizeChk", "optimize", 790, 300);
    optimizeChk->hide();
    // The four sources start on item 0, "16USB". The FEC display reads the index, and clicks go to
    // the TS statistics panel built below.
    TSdisplayModeRg = new RadioGroup(QStringLiteral("TSdisplayModeRg"), QStringLiteral("TS from"),
                                     {"16USB", "8USB", "2USB", "Demod"}, frames.PanelReglages, 0);
    TSdisplayModeRg->setGeometry(790, 330, 90, 100);
    TSdisplayModeRg->onClick = [this] { m_tsStatistics->TSdisplayModeRgClick(); };

    connect(frames.PanelDebug, &DebugPanel::errorCountingChosen, fecDisplay,
            &FecDisplayPanel::SetErrorTypeControl);

    // Debug read-outs.
    fecPanel->buildDelineatorControls();

    // Built here so that its labels land on the settings panel after the FEC and delineator
    // controls.
    m_symbolRate->buildReadBack();

    // The signal displays.
    m_measurements =
        new MeasurementsPanel(m_link, frames.PanelInstruments, frames.PanelReglages,
                              {[this](int percent) { return m_readouts->showVberBar(percent); },
                               [this] { return AGC2RefBar->value(); }},
                              this);
    connect(m_measurements, &MeasurementsPanel::agc1RawShown, this, [this](std::uint16_t raw) {
        frames.PanelDebug->showText(DebugReadout::StAGC1Unit, QString::number(raw));
    });
    connect(m_measurements, &MeasurementsPanel::noiseFrameShown, frames.ExtraPanel,
            &ExtraSettingsPanel::showFrameNoise);
    connect(m_measurements, &MeasurementsPanel::basebandGainShown, this,
            [this](int db) { m_tunerAgc->showBasebandGainText(db); });
    connect(m_measurements, &MeasurementsPanel::equalizerTapsRead, frames.ExtraPanel,
            &ExtraSettingsPanel::showEqualizerTaps);
    connect(m_measurements, &MeasurementsPanel::agc2Read, m_readouts, &ReadoutsPanel::showAgc2Read);
    connect(m_measurements, &MeasurementsPanel::rfLevelShown, m_readouts,
            &ReadoutsPanel::followRfLevel);
    connect(m_measurements, &MeasurementsPanel::carrierDeviationRead, this,
            [this](std::optional<std::int32_t> khz) {
                if (!khz) {
                    frames.PanelDebug->showText(DebugReadout::DeviationTrouveeTxt,
                                                QStringLiteral("????"));
                } else if (debugPanelVisible()) {
                    frames.PanelDebug->showText(DebugReadout::DeviationTrouveeTxt,
                                                QString::number(*khz) + QStringLiteral(" kHz"));
                }
            });
    connect(m_measurements, &MeasurementsPanel::carrierDeviationShown, this, [this] {
        if (debugPanelVisible()) {
            m_carrierLoop->AfficheCarrierDeviationLimit();
            m_carrierLoop->AfficheDerotatorConfig();
        }
    });
    connect(m_measurements, &MeasurementsPanel::timingLockRead, this, [this](std::int32_t value) {
        if (debugPanelVisible()) {
            registerPanel->showTimingLock(value);
        }
    });
    // The AGC2 reference covers 0 to 255 and starts at 87. Its value is read by the measurements
    // panel's callback and handed on to the tuner AGC panel and the tick display.
    CboxBBgain = panelCheck(frames.PanelReglages, "CboxBBgain", "Auto", 790, 48);
    AGC2RefBar = new QSlider(Qt::Horizontal, frames.PanelReglages);
    AGC2RefBar->setObjectName(QStringLiteral("AGC2RefBar"));
    AGC2RefBar->setRange(0, 255);
    AGC2RefBar->setValue(87);
    AGC2RefBar->setGeometry(790, 70, 90, 16);
    StopNoiseChk = panelCheck(frames.PanelInstruments, "StopNoiseChk", "Stop Noise", 606, 120);
    StopNoiseChk->setFixedWidth(84);
    m_readouts->buildStreamTexts(frames.PanelInstruments, frames.PanelReglages);
    ClickPhoto = panelButton(frames.PanelInstruments, "ClickPhoto", "Photo", 690, 116);
    // The photo button starts disabled.
    ClickPhoto->setEnabled(false);
    m_measurements->setWavePlayer(platform::createAlsaWavePlayer());
    // tickOutcome points into the tick display's shown tick. It is null when no tick is shown or
    // the tick holds no TS statistics, and it is only good while that tick stays the shown one.
    m_tsStatistics = new TsStatisticsPanel(
        m_link,
        {.tickOutcome = [this]() -> const receiver::TsStatisticsOutcome* {
             const receiver::TickReadings* shown = m_tick->shownTick();
             return shown && shown->tsStatistics ? &*shown->tsStatistics : nullptr;
         },
         .tickPeriodMs = [this] { return m_tick->tickPeriod().TickPeriodMs; },
         .nowMs = [this] { return m_clock.tickMs(); },
         .audioPidFound = [this] { return m_programs->analysis().AudioPidFound; },
         .readouts = [this]() -> const receiver::Readouts& { return m_readouts->shown(); },
         .showTsBitrate = [this](const QString& text) { m_readouts->showTsBitrate(text); },
         .showInputBitrate = [this](const QString& text) { m_readouts->showInputBitrate(text); },
         .vlcInstances = [this] { return m_renderer->vlcInstanceCount(); },
         .expertView = [this] { return m_views->expertTag() == 1; },
         .dvbs2 =
             [this] { return m_readouts->liveStandard() == 2 || fecPanel->dvbModeItem() == 1; },
         .lowSymbolRate = [this] { return m_symbolRate->lowSymbolRateChecked(); },
         .computedBitrateKbps = [this] { return fecDisplay->computedBitrateKbps(); },
         .demodPath = [this] { return pathOf(driver, m_link.receiverState().NimType); },
         .waitPending = [this] { return m_tick->waitPending(); },
         .deferWait =
             [this](std::uint32_t ms, std::function<void(bool)> then) {
                 m_tick->deferWait(ms, std::move(then));
             }},
        {TSdisplayModeRg, m_readouts->tsBitrateScope(), m_readouts->tsBitrateText(),
         m_readouts->tsAverageBitrateText(), m_readouts->bytesReceivedText()},
        *frames.PanelDebug, *frames.ExtraPanel, frames.PanelDecodage, frames.PanelReglages, this);
    connect(m_programs, &ProgramsPanel::programTitleChanged, m_tsStatistics,
            &TsStatisticsPanel::setPayloadTitle);
    connect(m_tsStatistics, &TsStatisticsPanel::modcodDue, fecDisplay,
            &FecDisplayPanel::AfficheAndOptimiseModCod);
    connect(m_tsStatistics, &TsStatisticsPanel::sharesShown, fecDisplay,
            &FecDisplayPanel::showUnderLimit);
    // Outside the demodulator view the error caption shows. In the demodulator view it is hidden,
    // and error count 1 shows dashes in place of a number.
    connect(m_tsStatistics, &TsStatisticsPanel::errorCountViewChanged, this, [this](bool demod) {
        if (!demod) {
            fecDisplay->showErrorCaption(true);
            return;
        }
        fecDisplay->showErrorCaption(false);
        fecDisplay->showErrorCount(1, QStringLiteral("--------"));
    });
    // The analysis starts again; the program's button takes the focus.
    connect(m_tsStatistics, &TsStatisticsPanel::percentagesReset, this, [this] {
        m_programs->ForceAnalyseDVBTimer();
        if (startup.FormShown && frames.PanelDecodage->isVisible()) {
            m_programs->focusAutoPid();
        }
    });
    m_constellation = new ConstellationPanel(
        m_link,
        {.samplerPath = [this] { return pathOf(driver, m_link.receiverState().NimType); },
         .expertView = [this] { return m_views->expertTag() == 1; },
         .scanWidthItem = [this] { return m_search->scanWidthItem(); },
         .settingsHidden = [this] { return frames.PanelReglages->isHidden(); }},
        this, frames.PanelInstruments, frames.TracePanel);
    buildDvbModeControls();
    // Toggling the automatic PLL correction runs the whole symbol-rate change again.
    connect(frames.ExtraPanel, &ExtraSettingsPanel::autoPllCorrectionChanged, m_symbolRate,
            [this] { m_symbolRate->mskSymbolRateChange(); });
    // The tuner controls are read once for the AGC panel, while the tick display below calls
    // tunerControls again.
    const NimStartup::TunerControls nimControls = m_nim->tunerControls();
    m_tunerAgc = new TunerAgcPanel(
        m_link, *frames.PanelDebug,
        {AGC1RefBar, AGC2RefBar, TbarBaseBandGain, CboxBBgain, m_symbolRate->bandwidthBar(),
         nimControls.pushPull, nimControls.lnaA, nimControls.lnaB, nimControls.tunerChoice},
        {frames.PanelReglages, frames.PanelCommandesTuner, frames.PanelDecodage}, this);
    connect(m_tunerAgc, &TunerAgcPanel::basebandGainRead, this,
            [this](int db) { m_measurements->showBasebandGain(db); });
    connect(m_tunerAgc, &TunerAgcPanel::agc2ReferenceShown, this,
            [this](double constellationScale, bool cnCalibrated) {
                m_constellation->setConstellationScale(constellationScale);
                m_measurements->showCnCalibrated(cnCalibrated);
            });
    m_carrierLoop =
        new CarrierLoopPanel(m_link, loopControls, *frames.PanelDebug, *frames.ExtraPanel, this);
    // The register panel is built next: reached when the reads come back.
    connect(m_carrierLoop, &CarrierLoopPanel::registerRead, this,
            [this](quint16 address, quint8 value) { registerPanel->showRegister(address, value); });
    connect(m_carrierLoop, &CarrierLoopPanel::carrierIncrementRead, this,
            [this](quint8 high, quint8 low) { registerPanel->showCarrierIncrement(high, low); });
    connect(m_carrierLoop, &CarrierLoopPanel::delineatorStatusDue, this,
            [this] { fecPanel->AfficheDelineatorStatus(); });
    connect(m_carrierLoop, &CarrierLoopPanel::shortSearchAsked, this, [this] { oneSearch(true); });
    // Builds registerPanel, which the carrier-loop connections above already call into.
    buildRegisterControls(loopControls);
    m_playback->buildGraphControls();
    m_bandPlan = new BandPlanPanel(m_link, windowStationActions(*this), config, m_boxes,
                                   *frames.OscarPanel2, frames.PanelCommandesTuner, this);
    connect(m_tuning, &TuningPanel::frequencyTextChanged, frames.OscarPanel2,
            &QO100Panel::showFrequencyEntry);
    // The band plan panel gets the current frequency text once here; later changes arrive through
    // the connection above.
    frames.OscarPanel2->showFrequencyEntry(m_tuning->frequencyText());
    m_station = new StationPanel(m_link, windowStationActions(*this), config, *frames.ExternalPanel,
                                 frames.PanelReglages, this);
    buildWebReportControls();
    m_renderer = new RendererPanel(m_link, m_clock, config, m_reader->playerFeed(),
                                   {[this] { return m_playback->hardwareAcceleration(); },
                                    [this] { return m_streamOutputs->udpSwitchOn() ? 1 : 0; }},
                                   this, frames.Panel_video, frames.pnlVideo, frames.ExtraPanel,
                                   frames.PanelDebug);
    connect(m_renderer, &RendererPanel::playingChanged, this,
            [this](bool on) { m_lockStatus->setVlcPlaying(on); });
    connect(m_renderer, &RendererPanel::videoFormatRead, m_readouts,
            &ReadoutsPanel::showVideoFormat);
    connect(m_renderer, &RendererPanel::videoWidthRead, m_readouts, &ReadoutsPanel::showVideoWidth);
    connect(m_renderer, &RendererPanel::videoHeightRead, m_readouts,
            &ReadoutsPanel::showVideoHeight);
    connect(m_renderer, &RendererPanel::inputBitrateRead, m_readouts,
            &ReadoutsPanel::showInputBitrate);
    connect(m_renderer, &RendererPanel::videoSizeRead, m_playback,
            &PlaybackPanel::chooseFormatOfVlcSize);
    connect(m_renderer, &RendererPanel::muteApplied, this,
            [this] { m_streamOutputs->focusUdpSwitch(); });
    connect(m_renderer, &RendererPanel::graphRendererChosen, m_playback,
            &PlaybackPanel::startGraphRenderer);
    connect(m_renderer, &RendererPanel::graphStopNeeded, m_playback,
            &PlaybackPanel::stopGraphForChange);
    connect(m_playback, &PlaybackPanel::graphPlayingChanged, this,
            [this](bool on) { m_lockStatus->setGraphPlaying(on); });
    connect(m_playback, &PlaybackPanel::programRestartNeeded, this,
            [this] { m_programs->SetProgramClick(1); });
    // The restart blocks the window's thread for 100 ms between stop and play, and forgets the
    // video size so that it is read again for the new playback.
    connect(m_playback, &PlaybackPanel::vlcRestartNeeded, this, [this] {
        m_renderer->VLC_btnStopClick();
        m_clock.sleepMs(100);
        m_renderer->forgetVideoSize();
        m_renderer->VLC_btnPlayClick();
    });
    connect(m_playback, &PlaybackPanel::vlcSizeNeeded, m_renderer,
            &RendererPanel::VLC_GetSizeBtnClick);
    connect(m_playback, &PlaybackPanel::videoFormatRead, m_readouts,
            &ReadoutsPanel::showVideoFormat);
    connect(m_playback, &PlaybackPanel::videoWidthRead, m_readouts, &ReadoutsPanel::showVideoWidth);
    connect(m_playback, &PlaybackPanel::videoHeightRead, m_readouts,
            &ReadoutsPanel::showVideoHeight);
    connect(m_renderer, &RendererPanel::udpOutputNeeded, this,
            [this] { m_streamOutputs->UDPswitch(); });
    connect(m_renderer, &RendererPanel::layoutNeeded, this, [this] { m_views->SetAffichage(); });
    // A renderer change re-arms automatic PID selection unless the setting is "no" or it is
    // already armed.
    connect(m_renderer, &RendererPanel::rendererChanged, this, [this] {
        if (config.AutoPID != QStringLiteral("no") && !m_programs->autoPidArmed()) {
            m_programs->setAutoPid(true);
        }
    });
    // The tick display takes its panels and widgets as they are at this point, including
    // registerPanel from buildRegisterControls above. Its callbacks reach the readouts, the
    // reader, the NIM and the symbol-rate panel at call time.
    m_tick = new TickDisplay(
        m_link, m_link, driver, i2c, m_clock, config,
        {fecPanel, fecDisplay, m_lockStatus, m_measurements, m_tuning, m_search, frames.PanelDebug,
         registerPanel, frames.ExtraPanel, m_lnb, m_renderer, m_programs, m_playback,
         m_tsStatistics, m_constellation, m_readouts},
        {StopIQchk, zScope1, IValTxt, QvalTxt, StopNoiseChk, ClickPhoto, frames.VideoGlassPanel,
         AGC2RefBar, m_nim->tunerControls().tunerChoice, TSdisplayModeRg},
        {.showStandard = [this](int standard,
                                const QString& text) { m_readouts->showStandard(standard, text); },
         .showInfoProgram = [this](const QString& text) { m_readouts->showInfoProgram(text); },
         .showVideoFormat = [this](const QString& text) { m_readouts->showVideoFormat(text); },
         .showVideoWidth = [this](const QString& text) { m_readouts->showVideoWidth(text); },
         .showVideoHeight = [this](const QString& text) { m_readouts->showVideoHeight(text); },
         .showInputBitrate = [this](const QString& text) { m_readouts->showInputBitrate(text); },
         .clearStreamTexts = [this] { clearStreamTexts(); },
         .oneSearch = [this] { oneSearch(true); },
         .drainReaderMail = [this] { m_reader->drainReaderMail(); },
         .tsReaderExists = [this] { return m_reader->tsReaderExists(); },
         .resumeTsReader = [this] { m_reader->resumeTsReader(); },
         .suspendTsReader = [this] { m_reader->suspendTsReader(); },
         .readLnaRegisters = [this] { m_nim->ReadLNAregisters(); },
         .showSymbolRateDeviation =
             [this] { m_symbolRate->AfficheSymbolrateDeviationAndCarrierWidth(); },
         .showCarrierToNoise = [this] { m_readouts->AfficheMER(); }},
        {m_reader->readerSide(), m_reader->tsPresentFlag(), m_reader->psiCapture()}, this);
    connect(m_tick, &TickDisplay::windowPlaceDue, this, [this] { m_views->keepWindowPlace(); });
    // With bytes flowing the glass frame lets the picture behind it show.
    connect(m_tick, &TickDisplay::bytesFlowShown, this, [this] {
        if (!frames.VideoGlassPanel->isHidden()) {
            m_views->setGlassTransparent(true);
            QPalette palette = frames.VideoGlassPanel->palette();
            palette.setBrush(QPalette::Window, QBrush(Qt::transparent));
            frames.VideoGlassPanel->setPalette(palette);
        }
    });
    // Until this assignment m_views is null, which is why event() checks it.
    m_views =
        new WindowViews(m_link, *this, frames, *m_playback, *m_constellation, *tmrUpdate, this);
    connect(m_views, &WindowViews::videoFormatShown, m_readouts, &ReadoutsPanel::showVideoFormat);
    m_settingsLoad = new SettingsLoadPanel(config, frames.PanelMemo1, frames.ExternalPanel,
                                           frames.ExtraPanel, registerPanel, this);
    // A settings load that needs a new symbol rate runs the same change as the entry does.
    connect(m_settingsLoad, &SettingsLoadPanel::symbolRateChangeNeeded, m_symbolRate,
            &SymbolRatePanel::mskSymbolRateChange);
    connect(m_settingsLoad, &SettingsLoadPanel::reloadRequested, this, &TfrmMain::reloadSettings);
    connect(m_settingsLoad, &SettingsLoadPanel::reconfigureRequested, this,
            &TfrmMain::reapplySettings);
    m_views->arrangeSettingsPanel({*m_search, *m_tsStatistics, *fecPanel, *registerPanel, *m_lnb,
                                   *m_tuning, *m_programs, *m_streamOutputs});
    buildCaptionControls();
}

TfrmMain::~TfrmMain() {
    // The core's thread ends first: no tick of it outlives the window it reports to.
    core->stop();
    // FormDestroy runs at most once: closeEvent sets m_destroyDetached when it runs it, and
    // nothing runs it once events are detached.
    if (!m_destroyDetached && !m_eventsDetached) {
        FormDestroy();
    }
    CloseSplashHint(m_hint);
    // The player feed lets go of its player before the renderer and playback panels are deleted.
    m_reader->playerFeed().setPlayer(nullptr);
    // libVLC's player goes with the window's members, as the window's own once went.
    delete m_renderer;
    delete m_playback;
    if (frmMain == this) {
        frmMain = nullptr;
    }
    // The report thread reads the window's values: it ends before they go.
    m_reports->stopWebThread();
    // The reader reads channel B through the core's board link: it ends before the core goes.
    m_reader->stopTsReader();
}

// Each line goes to the info memo and, when the environment asks, to stderr in the local 8-bit
// encoding.
void TfrmMain::Log(const QString& line) {
    frames.PanelMemo1->appendLogLine(line);
    if (m_environment.logToStderr) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

QStringList TfrmMain::logLines() const {
    const QString text = frames.PanelMemo1->logText();
    // Splitting an empty string would give one empty line, so an empty memo returns an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmMain::initInterfaceColor() {
    // Each scheme entry names its control by object name, with "TfrmMain" meaning the window
    // itself. Names not found are skipped, so a widget with no object name keeps its colours.
    for (const SchemeColour& entry : colourScheme()) {
        QWidget* widget = qstrcmp(entry.control, "TfrmMain") == 0
                              ? this
                              : findChild<QWidget*>(QString::fromLatin1(entry.control));
        if (widget == nullptr) {
            continue;
        }
        const QColor colour = platform::winColor(entry.bbggrr);
        // The text role is tested first, so a text entry recolours the palette's text of any
        // widget type, rockers and check boxes included.
        if (entry.role == SchemeRole::Text) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, colour);
            palette.setColor(QPalette::Text, colour);
            widget->setPalette(palette);
        } else if (auto* rocker = qobject_cast<controls::TzcCustomOnOff*>(widget)) {
            // On a rocker, the face role sets its colour and any other role sets its back colour.
            // A check box takes the colour for every role that is not text.
            if (entry.role == SchemeRole::Face) {
                rocker->setColor(colour);
            } else {
                rocker->setBackColor(colour);
            }
        } else if (auto* box = qobject_cast<controls::TzcCheckBox*>(widget)) {
            box->setColor(colour);
        } else {
            paint(widget, entry.bbggrr);
        }
    }
    // libVLC's window before it draws: the tick's picture probe looks for this colour.
    paint(frames.Panel_video, 0x000113);
}

QWidget* TfrmMain::ShowSplashHint(const QString& text) {
    // The hint has no parent and is frameless. The caller owns it and frees it with
    // CloseSplashHint.
    auto* hint = new QLabel(text, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setObjectName(QStringLiteral("SplashHint"));
    paint(hint, 0xFFFFFF);
    QFont font = this->font();
    // The font is twice the window's point size, and wrapping keeps the hint no wider than the
    // window.
    font.setPointSizeF(font.pointSizeF() * 2);
    hint->setFont(font);
    hint->setWordWrap(true);
    hint->setMaximumWidth(width());
    hint->adjustSize();
    const QRect form = frameGeometry();
    // Centred on the window frame: with a frame 1240 wide at left 0 and a hint 400 wide, the
    // hint's left edge is (1240-400)/2 = 420.
    hint->move(form.left() + (form.width() - hint->width()) / 2,
               form.top() + (form.height() - hint->height()) / 2);
    hint->show();
    // repaint paints at once, so the hint shows even if the event loop is not running yet.
    hint->repaint();
    return hint;
}

void TfrmMain::CloseSplashHint(QWidget* hint) {
    // A null hint is ignored, so closing before any hint was shown does nothing.
    if (hint != nullptr) {
        hint->close();
        delete hint;
    }
}

// Opens channel A through the core's USB and I2C links; OpenB does the same for channel B.
bool TfrmMain::OpenA(int index) {
    return receiver::OpenA(usb, i2c, index);
}

bool TfrmMain::OpenB(int index) {
    return receiver::OpenB(usb, i2c, index);
}

void TfrmMain::showEvent(QShowEvent* event) {
    // The base handler runs first. FormShow then runs only until startup.FormShown is set, and
    // never once events are detached.
    QMainWindow::showEvent(event);
    if (!m_eventsDetached && !startup.FormShown) {
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!m_destroyDetached && !m_eventsDetached) {
        // The flag is set before FormDestroy so the destructor will not run it a second time. The
        // close is accepted in every case.
        m_destroyDetached = true;
        FormDestroy();
    }
    event->accept();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Escape reaches FormKeyPress as 27 and every other key as its Qt code. FormKeyDown then gets
    // the raw key with its modifiers, and the base handler runs last.
    m_views->FormKeyPress(event->key() == Qt::Key_Escape ? 27 : event->key());
    m_views->FormKeyDown(event->key(), event->modifiers());
    QMainWindow::keyPressEvent(event);
}

bool TfrmMain::event(QEvent* event) {
    // Not before the views exist: the window gets events while it is built.
    if (m_views != nullptr) {
        m_views->followTitleBar(*event);
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A press the views take on the video is consumed here and goes no further.
    if (m_views->videoPressed(watched, event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace frontpanel
