#include "frontpanel/tfrmmain.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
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

TfrmMain* frmMain = nullptr;

namespace {

QFrame* makePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(left, top, width, height);
    return panel;
}

void paint(QWidget* widget, std::uint32_t bbggrr) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::winColor(bbggrr));
    palette.setColor(QPalette::Base, platform::winColor(bbggrr));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

TfrmMain::TfrmMain(d2xx::Library& library, platform::MessageBoxes& boxes,
                   platform::DelayClock& clock, StartupEnvironment environment)
    : core(std::make_unique<receiver::ReceiverCore>(library, boxes, clock,
                                                    environment.receiverThread
                                                        ? receiver::ReceiverCore::Mode::Threaded
                                                        : receiver::ReceiverCore::Mode::Inline)),
      usb(core->usb),
      i2c(core->i2c),
      driver(core->driver),
      m_link(*core, driver, state, startup.FormShown, [this] { return tickRequest(); }),
      m_boxes(boxes),
      m_clock(clock),
      m_environment(std::move(environment)) {
    core->setTsCounters(&tsState);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(designWindowTitle());
    auto* central = new QWidget(this);
    setCentralWidget(central);

    PanelCommandesTuner = makePanel(central, "PanelCommandesTuner", 0, 0, 170, 566);
    PanelReglages = makePanel(central, "PanelReglages", 170, 0, 890, 566);
    TracePanel = makePanel(PanelReglages, "TracePanel", 1, 77, 890, 250);
    PanelDecodage = makePanel(central, "PanelDecodage", 1060, 0, 180, 566);
    PanelInstruments = makePanel(central, "PanelInstruments", 0, 566, 1060, 164);
    PanelQuit = makePanel(central, "PanelQuit", 1060, 566, 180, 164);
    OscarPanel2 = new QO100Panel(PanelCommandesTuner);
    pnlVideo = new VideoPanel(central);
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    pnlVideo->setFrameShape(QFrame::StyledPanel);
    pnlVideo->setGeometry(190, 333, 398, 224);
    Panel_video = makePanel(central, "Panel_video", 190, 333, 398, 224);
    Panel_video->hide();
    zCompCanvas3 = new controls::TzCompCanvas(this);
    zCompCanvas3->setObjectName(QStringLiteral("zCompCanvas3"));
    zCompCanvas3->setControlComponent(pnlVideo);
    zCompCanvas2 = new controls::TzCompCanvas(this);
    zCompCanvas2->setObjectName(QStringLiteral("zCompCanvas2"));
    zCompCanvas2->setControlComponent(Panel_video);
    VideoGlassPanel = makePanel(central, "VideoGlassPanel", 181, 324, 416, 242);
    VideoGlassPanel->hide();
    PanelDebug = new DebugPanel(central);
    PanelMemo1 =
        new InfoPanel({[this] { return CheckInfo->isChecked(); },
                       [this] { return PanelInstruments->y() + PanelInstruments->height(); }},
                      central);
    connect(PanelMemo1, &InfoPanel::closeRequested, this, [this] {
        CheckInfo->setChecked(false);
        VoirInfos();
    });
    // The extra panel builds the carrier loop's controls; the carrier loop panel drives them.
    CarrierLoopControls loopControls;
    ExtraPanel = new ExtraSettingsPanel(
        loopControls, {[this] {
            return QPoint(PanelDecodage->x() + PanelDecodage->width(), PanelDecodage->y());
        }},
        central);
    connect(ExtraPanel, &ExtraSettingsPanel::closed, this, &TfrmMain::ExtraPanelClosed);
    ExternalPanel = new ExternalSetupPanel({[this] { return debugPanelVisible(); }}, central);
    m_displays =
        new ExternalDisplaysLink(*this, config,
                                 {.inputB = [this] { return FplugChoiceRg->itemIndex() == 1; },
                                  .frequencyText = [this] { return m_tuning->frequencyText(); },
                                  .symbolRateText = [this] { return m_tuning->symbolRateText(); },
                                  .cnText = [this] { return m_measurements->shown().CnText; }},
                                 this);
    connect(ExternalPanel, &ExternalSetupPanel::closed, this, [this] {
        ShowExternalPanelChk->setChecked(false);
        applyGlassRule();
    });

    BtnQuitter = gradButton(QStringLiteral("Quit"), PanelQuit);
    BtnQuitter->setObjectName(QStringLiteral("BtnQuitter"));
    BtnQuitter->setGeometry(40, 60, 100, 40);
    connect(BtnQuitter, &QPushButton::clicked, this, &TfrmMain::btnExitClick);

    NimNameTxt = new QLabel(PanelDecodage);
    NimNameTxt->setObjectName(QStringLiteral("NimNameTxt"));
    NimNameTxt->setGeometry(8, 4, 164, 18);
    KelvarionerNameTxt = new QLabel(PanelDecodage);
    KelvarionerNameTxt->setObjectName(QStringLiteral("KelvarionerNameTxt"));
    KelvarionerNameTxt->setGeometry(8, 22, 164, 18);

    buildNimControls();
    buildTuningControls(loopControls);
    buildStatusControls();

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(200);
    connect(tmrUpdate, &QTimer::timeout, this, &TfrmMain::AfficheMesures);
    connect(core.get(), &receiver::ReceiverCore::tickReady, this, [this] {
        if (auto readings = core->takeReadings()) {
            if (readings->published) {
                m_publishedState = readings->published;
            }
            tickMeasured(*readings);
        }
    });
    connect(core.get(), &receiver::ReceiverCore::resultsReady, this, [this] {
        for (const std::function<void()>& show : core->takeResults()) {
            show();
        }
    });
    // The TS reader's requests are taken up soon, not only at the next measurement tick: the
    // mailbox wakes the window thread when mail comes, and only then.
    m_readerMailTimer = new QTimer(this);
    m_readerMailTimer->setInterval(50);
    connect(m_readerMailTimer, &QTimer::timeout, this, &TfrmMain::drainReaderMail);
    if (readerMail.wakeFd() >= 0) {
        auto* readerMailWake =
            new QSocketNotifier(readerMail.wakeFd(), QSocketNotifier::Read, this);
        connect(readerMailWake, &QSocketNotifier::activated, this, [this, readerMailWake] {
            // As the exit stops the poll: its requests are no longer taken up.
            if (m_exitSequenceRuns != 0) {
                readerMailWake->setEnabled(false);
                return;
            }
            drainReaderMail();
        });
    } else {
        m_readerMailTimer->start();
    }
    m_programs = new ProgramsPanel(
        *this,
        {.language = [this] { return config.Langue; },
         .autoPidSetting = [this] { return config.AutoPID; },
         .debugPanelVisible = [this] { return debugPanelVisible(); },
         .graphCodecIds = [this] { return m_playback->graphCodecIds(); },
         .programCodecIds = [this](int n) { return m_playback->programCodecIds(n); },
         .focusUdpSwitch = [this] { m_streamOutputs->focusUdpSwitch(); }},
        {tsState, psiCapture, TsPresent, programs}, *PanelDebug, PanelDecodage, this);
    connect(m_programs, &ProgramsPanel::detectionArmed, this, [this](const QString& caption) {
        m_playback->forgetVideoCodec();
        pnlVideoCaption->setText(caption);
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
    buildTsOutputControls();
    buildFecControls();
    buildSignalControls();
    m_tsStatistics = new TsStatisticsPanel(
        *this,
        {.tickOutcome = [this]() -> const receiver::TsStatisticsOutcome* {
             return TickShown && TickShown->tsStatistics ? &*TickShown->tsStatistics : nullptr;
         },
         .tickPeriodMs = [this] { return tickPeriod.TickPeriodMs; },
         .nowMs = [this] { return m_clock.tickMs(); },
         .audioPidFound = [this] { return m_programs->analysis().AudioPidFound; },
         .readouts = [this]() -> const receiver::Readouts& { return readouts; },
         .showTsBitrate = [this](const QString& text) { showTsBitrate(text); },
         .showInputBitrate = [this](const QString& text) { showInputBitrate(text); },
         .vlcInstances = [this] { return m_renderer->vlcInstanceCount(); },
         .expertView = [this] { return ExpertOnOffTag == 1; },
         .dvbs2 = [this] { return LiveStandard == 2 || fecPanel->dvbModeItem() == 1; },
         .lowSymbolRate = [this] { return m_symbolRate->lowSymbolRateChecked(); },
         .computedBitrateKbps = [this] { return fecDisplay->computedBitrateKbps(); },
         .demodPath = [this] { return pathOf(driver, state.NimType); },
         .waitPending = [this] { return WaitPending; },
         .deferWait = [this](std::uint32_t ms,
                             std::function<void(bool)> then) { deferWait(ms, std::move(then)); }},
        {TSdisplayModeRg, zScopeTSbitrate, TSbitrateTxt, TS_bitrateTxt, ByteReceivedTxt},
        *PanelDebug, *ExtraPanel, PanelDecodage, PanelReglages, this);
    connect(m_programs, &ProgramsPanel::programTitleChanged, m_tsStatistics,
            &TsStatisticsPanel::setPayloadTitle);
    connect(m_tsStatistics, &TsStatisticsPanel::modcodDue, fecDisplay,
            &FecDisplayPanel::AfficheAndOptimiseModCod);
    connect(m_tsStatistics, &TsStatisticsPanel::sharesShown, fecDisplay,
            &FecDisplayPanel::showUnderLimit);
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
        if (startup.FormShown && PanelDecodage->isVisible()) {
            m_programs->focusAutoPid();
        }
    });
    m_constellation =
        new ConstellationPanel(*this,
                               {.samplerPath = [this] { return pathOf(driver, state.NimType); },
                                .expertView = [this] { return ExpertOnOffTag == 1; },
                                .scanWidthItem = [this] { return m_search->scanWidthItem(); },
                                .settingsHidden = [this] { return PanelReglages->isHidden(); }},
                               this, PanelInstruments, TracePanel);
    buildDvbModeControls();
    connect(ExtraPanel, &ExtraSettingsPanel::autoPllCorrectionChanged, m_symbolRate,
            [this] { m_symbolRate->mskSymbolRateChange(); });
    // The bandwidth bar the symbol rate positions.
    QSlider* const TBarBandWidth = m_symbolRate->bandwidthBar();
    m_tunerAgc = new TunerAgcPanel(*this, *PanelDebug,
                                   {AGC1RefBar, AGC2RefBar, TbarBaseBandGain, CboxBBgain,
                                    TBarBandWidth, PushPull, LnaAchk, LnaBchk, FplugChoiceRg},
                                   {PanelReglages, PanelCommandesTuner, PanelDecodage}, this);
    connect(m_tunerAgc, &TunerAgcPanel::basebandGainRead, this,
            [this](int db) { m_measurements->showBasebandGain(db); });
    connect(m_tunerAgc, &TunerAgcPanel::agc2ReferenceShown, this,
            [this](double constellationScale, bool cnCalibrated) {
                m_constellation->setConstellationScale(constellationScale);
                m_measurements->showCnCalibrated(cnCalibrated);
            });
    m_carrierLoop = new CarrierLoopPanel(*this, loopControls, *PanelDebug, *ExtraPanel, this);
    // The register panel is built next: reached when the reads come back.
    connect(m_carrierLoop, &CarrierLoopPanel::registerRead, this,
            [this](quint16 address, quint8 value) { registerPanel->showRegister(address, value); });
    connect(m_carrierLoop, &CarrierLoopPanel::carrierIncrementRead, this,
            [this](quint8 high, quint8 low) { registerPanel->showCarrierIncrement(high, low); });
    connect(m_carrierLoop, &CarrierLoopPanel::delineatorStatusDue, this,
            [this] { fecPanel->AfficheDelineatorStatus(); });
    connect(m_carrierLoop, &CarrierLoopPanel::shortSearchAsked, this, [this] { oneSearch(true); });
    buildRegisterControls(loopControls);
    m_playback->buildGraphControls();
    m_bandPlan = new BandPlanPanel(*this, windowStationActions(*this), config, m_boxes,
                                   *OscarPanel2, PanelCommandesTuner, this);
    connect(m_tuning, &TuningPanel::frequencyTextChanged, OscarPanel2,
            &QO100Panel::showFrequencyEntry);
    OscarPanel2->showFrequencyEntry(m_tuning->frequencyText());
    m_station = new StationPanel(*this, windowStationActions(*this), config, *ExternalPanel,
                                 PanelReglages, this);
    buildWebReportControls();
    m_renderer = new RendererPanel(*this, m_clock, config, playerFeed,
                                   {[this] { return m_playback->hardwareAcceleration(); },
                                    [this] { return m_streamOutputs->udpSwitchOn() ? 1 : 0; }},
                                   this, Panel_video, pnlVideo, ExtraPanel, PanelDebug);
    connect(m_renderer, &RendererPanel::playingChanged, this,
            [this](bool on) { m_lockStatus->setVlcPlaying(on); });
    connect(m_renderer, &RendererPanel::videoFormatRead, this, &TfrmMain::showVideoFormat);
    connect(m_renderer, &RendererPanel::videoWidthRead, this, &TfrmMain::showVideoWidth);
    connect(m_renderer, &RendererPanel::videoHeightRead, this, &TfrmMain::showVideoHeight);
    connect(m_renderer, &RendererPanel::inputBitrateRead, this, &TfrmMain::showInputBitrate);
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
    connect(m_playback, &PlaybackPanel::vlcRestartNeeded, this, [this] {
        m_renderer->VLC_btnStopClick();
        m_clock.sleepMs(100);
        m_renderer->forgetVideoSize();
        m_renderer->VLC_btnPlayClick();
    });
    connect(m_playback, &PlaybackPanel::vlcSizeNeeded, m_renderer,
            &RendererPanel::VLC_GetSizeBtnClick);
    connect(m_playback, &PlaybackPanel::videoFormatRead, this, &TfrmMain::showVideoFormat);
    connect(m_playback, &PlaybackPanel::videoWidthRead, this, &TfrmMain::showVideoWidth);
    connect(m_playback, &PlaybackPanel::videoHeightRead, this, &TfrmMain::showVideoHeight);
    connect(m_renderer, &RendererPanel::udpOutputNeeded, this,
            [this] { m_streamOutputs->UDPswitch(); });
    connect(m_renderer, &RendererPanel::layoutNeeded, this, &TfrmMain::SetAffichage);
    connect(m_renderer, &RendererPanel::rendererChanged, this, [this] {
        if (config.AutoPID != QStringLiteral("no") && !m_programs->autoPidArmed()) {
            m_programs->setAutoPid(true);
        }
    });
    buildLayoutControls();
    m_settingsLoad =
        new SettingsLoadPanel(config, PanelMemo1, ExternalPanel, ExtraPanel, registerPanel, this);
    connect(m_settingsLoad, &SettingsLoadPanel::symbolRateChangeNeeded, m_symbolRate,
            &SymbolRatePanel::mskSymbolRateChange);
    connect(m_settingsLoad, &SettingsLoadPanel::reloadRequested, this, &TfrmMain::reloadSettings);
    connect(m_settingsLoad, &SettingsLoadPanel::reconfigureRequested, this,
            &TfrmMain::reapplySettings);
    arrangeSettingsPanel();
    buildCaptionControls();
}

TfrmMain::~TfrmMain() {
    // The core's thread ends first: no tick of it outlives the window it reports to.
    core->stop();
    if (!m_destroyDetached && !m_eventsDetached) {
        FormDestroy();
    }
    CloseSplashHint(m_hint);
    playerFeed.setPlayer(nullptr);
    // libVLC's player goes with the window's members, as the window's own once went.
    delete m_renderer;
    delete m_playback;
    if (frmMain == this) {
        frmMain = nullptr;
    }
    // The report thread reads the window's values: it ends before they go.
    m_reports->stopWebThread();
}

void TfrmMain::Log(const QString& line) {
    PanelMemo1->appendLogLine(line);
    if (m_environment.logToStderr) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

QStringList TfrmMain::logLines() const {
    const QString text = PanelMemo1->logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmMain::initInterfaceColor() {
    for (const SchemeColour& entry : colourScheme()) {
        QWidget* widget = qstrcmp(entry.control, "TfrmMain") == 0
                              ? this
                              : findChild<QWidget*>(QString::fromLatin1(entry.control));
        if (widget == nullptr) {
            continue;
        }
        const QColor colour = platform::winColor(entry.bbggrr);
        if (entry.role == SchemeRole::Text) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, colour);
            palette.setColor(QPalette::Text, colour);
            widget->setPalette(palette);
        } else if (auto* rocker = qobject_cast<controls::TzcCustomOnOff*>(widget)) {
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
    paint(Panel_video, 0x000113);
}

QWidget* TfrmMain::ShowSplashHint(const QString& text) {
    auto* hint = new QLabel(text, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setObjectName(QStringLiteral("SplashHint"));
    paint(hint, 0xFFFFFF);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    hint->setFont(font);
    hint->setWordWrap(true);
    hint->setMaximumWidth(width());
    hint->adjustSize();
    const QRect form = frameGeometry();
    hint->move(form.left() + (form.width() - hint->width()) / 2,
               form.top() + (form.height() - hint->height()) / 2);
    hint->show();
    hint->repaint();
    return hint;
}

void TfrmMain::CloseSplashHint(QWidget* hint) {
    if (hint != nullptr) {
        hint->close();
        delete hint;
    }
}

bool TfrmMain::OpenA(int index) {
    return receiver::OpenA(usb, i2c, index);
}

bool TfrmMain::OpenB(int index) {
    return receiver::OpenB(usb, i2c, index);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_eventsDetached && !startup.FormShown) {
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!m_destroyDetached && !m_eventsDetached) {
        m_destroyDetached = true;
        FormDestroy();
    }
    event->accept();
}

}  // namespace frontpanel
