// The creation and show handlers: from process start to a running front panel.

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPieSeries>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "frontpanel/exit_signals.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/process_list.h"
#include "playback/graph_logic.h"
#include "receiver/on_core.h"
#include "receiver/startup/startup_logic.h"
#include "receiver/startup/startup_steps.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

QString repeated(char c, int n) {
    return QString(n, QLatin1Char(c));
}

QString versionText(std::uint32_t version) {
    return platform::delphiFormat(QStringLiteral("%x.%x.%x"),
                                  {(version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF});
}

}  // namespace

void TfrmMain::endStartup(const QString& message) {
    setGeometry(x(), y(), 0, 0);
    hide();
    m_eventsDetached = true;
    m_destroyDetached = true;
    m_boxes.show(platform::BoxKind::Information, message);
    m_terminateRequested = true;
    m_exitCode = 1;
    QCoreApplication::exit(1);
}

// Holds off input to the window and keeps its close while the board starts; the show handler
// waits for the end. With the core on its thread only: inline nothing runs meanwhile.
class TfrmMain::BoardStartGuard final : public QObject {
  public:
    explicit BoardStartGuard(TfrmMain& form)
        : m_form(form), m_on(form.core->threaded() && !form.m_boardStarting) {
        if (!m_on) {
            return;
        }
        m_form.m_boardStarting = true;
        m_form.m_closeWhileStarting = false;
        // The tick and the sampler wait for the end: their chip steps would cut into these.
        m_tickWasBlocked = m_form.tmrUpdate->blockSignals(true);
        m_sampleWasBlocked = m_form.m_constellation->blockSampling(true);
        qApp->installEventFilter(this);
        m_form.core->beginRelay();
        // What the tick and the sampler asked for before, and a tick's wait, end first
        // (bounded: the board start does not wait for a core that hangs).
        QElapsedTimer waited;
        waited.start();
        while ((m_form.m_tick->tickInFlight() || m_form.m_constellation->sampleReading() ||
                m_form.m_tick->waitPending()) &&
               waited.elapsed() < 5000) {
            m_form.core->runAndWait([] {});
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (m_form.m_tick->waitPending()) {
                QThread::msleep(1);
            }
        }
    }
    ~BoardStartGuard() override { end(); }
    BoardStartGuard(const BoardStartGuard&) = delete;
    BoardStartGuard& operator=(const BoardStartGuard&) = delete;

    void end() {
        if (!m_on) {
            return;
        }
        m_on = false;
        m_form.core->endRelay();
        qApp->removeEventFilter(this);
        m_form.tmrUpdate->blockSignals(m_tickWasBlocked);
        m_form.m_constellation->blockSampling(m_sampleWasBlocked);
        m_form.m_boardStarting = false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || (widget != &m_form && !m_form.isAncestorOf(widget))) {
            return false;
        }
        switch (event->type()) {
            case QEvent::Close:
                if (widget != &m_form || m_form.m_startupCloses) {
                    return false;
                }
                m_form.m_closeWhileStarting = true;
                event->ignore();
                return true;
            case QEvent::Show:
                // The show handler runs once the board has started.
                return widget == &m_form;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            default:
                return false;
        }
    }

  private:
    TfrmMain& m_form;
    bool m_on;
    bool m_tickWasBlocked = false;
    bool m_sampleWasBlocked = false;
};

void TfrmMain::withBoardStarting(const std::function<void()>& steps) {
    BoardStartGuard guard(*this);
    steps();
}

void TfrmMain::startupSleep(std::uint32_t ms) {
    core->runAndWait([this, ms] { m_clock.sleepMs(ms); });
}

bool TfrmMain::startupStoppedBySignal() {
    if (m_closeWhileStarting) {
        // The user closed the window while the board started.
        hide();
    } else if (!exitSignalPending()) {
        return false;
    }
    // The window never shows: its close must not run the sequence a second time.
    m_eventsDetached = true;
    m_destroyDetached = true;
    exitSequence();
    m_terminateRequested = true;
    m_exitCode = 0;
    return true;
}

void TfrmMain::FormCreate() {
    frmMain = this;
    BoardStartGuard guard(*this);
    FormCreateSteps();
    if (m_terminateRequested || (m_closeWhileStarting && startupStoppedBySignal())) {
        return;
    }
    // Shown during the start-up: the show handler's turn now.
    if (isVisible() && !startup.FormShown && !m_eventsDetached) {
        FormShow();
        if (m_closeWhileStarting) {
            startupStoppedBySignal();
        }
    }
}

void TfrmMain::FormCreateSteps() {
    struct HintCloser {
        TfrmMain* form;
        ~HintCloser() {
            form->CloseSplashHint(form->m_hint);
            form->m_hint = nullptr;
        }
    } hintCloser{this};

    // 1. Settings file from the command line, and the debug panel when asked for: shown before
    // anything runs, so the window's size and every detail line follow it from the start.
    const StartupArguments arguments = startupArguments(m_environment.arguments);
    const SettingsFileChoice& choice = arguments.settings;
    startup.SettingsFileName = choice.fileName;
    if (arguments.debugPanel) {
        frames.PanelDebug->show();
    }
    if (choice.warning) {
        m_boxes.show(platform::BoxKind::Information, *choice.warning);
    }

    // 2. Window size from the panels.
    int height = frames.PanelDecodage->height() + frames.PanelInstruments->height() + 40;
    if (debugPanelVisible()) {
        height += frames.PanelDebug->height();
    }
    setGeometry(0, 0,
                frames.PanelCommandesTuner->width() + frames.PanelReglages->width() +
                    frames.PanelDecodage->width() + 16,
                height);

    // 3. Resets.
    initInterfaceColor();
    // Kept in its own case: on this system file names are case-sensitive.
    startup.ExeFolder =
        QDir::toNativeSeparators(QFileInfo(m_environment.executablePath).absolutePath()) +
        QDir::separator();

    // 4. The log.
    frames.PanelMemo1->clearLog();
    Log(repeated('x', 70));
    startup.UsbClosed = true;
    // With the core on its thread the board starts behind a window that paints.
    if (core->threaded()) {
        show();
    }

    // 5. Library check.
    const std::optional<std::uint32_t> libraryVersion =
        receiver::onCore(*core, [&u = usb] { return receiver::usbLibraryVersion(u); });
    if (libraryVersion) {
        Log(QStringLiteral("DLL version: ") + versionText(*libraryVersion));
        update();
    } else {
        setGeometry(x(), y(), 0, 0);
        hide();
        m_boxes.show(platform::BoxKind::Information,
                     QStringLiteral("Driver FTDI or DLL not found"));
        m_exitCode = 1;
        FormDestroy();
        // Nothing after this can work without the driver: stop the start-up here.
        m_eventsDetached = true;
        m_destroyDetached = true;
        m_terminateRequested = true;
        return;
    }

    // A signal from here on stops the start-up at the next step.
    if (startupStoppedBySignal()) {
        return;
    }

    // 6. Count the devices.
    Log(repeated('x', 70));
    Log(QString(20, QLatin1Char(' ')) + QStringLiteral("USB channels detection") +
        QString(32, QLatin1Char(' ')));
    Log(repeated('-', 70));
    startup.UsbDeviceCount =
        receiver::onCore(*core, [&u = usb] { return receiver::countUsbDevices(u); });
    startup.ChannelAAccepted = false;
    if (startup.UsbDeviceCount == 0) {
        Log(QStringLiteral("No USB device"));
        endStartup(QStringLiteral("No USB device"));
        return;
    }

    // 7. From here on driver failures are results, not boxes.
    usb.ShowFtErrors = false;
    Log(QStringLiteral("we have found ") + QString::number(startup.UsbDeviceCount) +
        QStringLiteral(" device(s)"));

    // 8. Which devices are channel A and channel B.
    deviceScan();
    if (!startup.ChannelAAccepted) {
        // A board this user may not open ends here too: say so, and how to allow it, first.
        const std::optional<d2xx::AccessDenied> denied =
            receiver::onCore(*core, [&u = usb] { return u.accessDenied(); });
        if (denied) {
            m_boxes.show(platform::BoxKind::Error, boardlink::accessDeniedText(*denied));
        }
        endStartup(QStringLiteral("Device already used, No Handle for the device, we quit"));
        return;
    }

    if (startupStoppedBySignal()) {
        return;
    }

    // 9. Driver version.
    const std::uint32_t driverVersion =
        receiver::onCore(*core, [&u = usb] { return receiver::channelADriverVersion(u); });
    Log(repeated('.', 44));
    Log(QStringLiteral("USB driver version: ") + versionText(driverVersion));
    if (receiver::usbDriverTooOld(driverVersion)) {
        m_boxes.show(platform::BoxKind::Information, QStringLiteral("FTDI USB driver too old!"));
    }
    update();

    // 10. The I2C master, tried twice.
    Log(repeated('x', 70));
    Log(QString(20, QLatin1Char(' ')) + QStringLiteral("I2C initialisation") +
        QString(32, QLatin1Char(' ')));
    Log(repeated('-', 70));
    const bool started = receiver::onCore(*core, [&master = i2c, &clock = m_clock] {
        return receiver::startI2cMaster(master, clock);
    });
    if (!started) {
        endStartup(QStringLiteral("I2C controler INIT FAILED"));
        return;
    }
    Log(QStringLiteral("I2C controler INIT success"));

    if (startupStoppedBySignal()) {
        return;
    }

    // 11. Nothing may be left in channel A's queue.
    const bool queueEmpty =
        receiver::onCore(*core, [&u = usb] { return receiver::channelAQueueEmpty(u); });
    Log(queueEmpty ? QStringLiteral("OK MPSSE is empty")
                   : QStringLiteral("ERROR _ MPSSE should be empty"));
    startupSleep(30);
    Log(QStringLiteral("Init MPSSE I2C done!"));
    Log(repeated('x', 70));

    // 12. Board model.
    decideBoard();

    if (startupStoppedBySignal()) {
        return;
    }

    // 13. Running copies of the program.
    Log(repeated('x', 70));
    startup.InstanceCount =
        platform::CountProcessesByName(QFileInfo(m_environment.executablePath).fileName());

    // 14. The NIM.
    m_link.changeReceiverState([](ReceiverState& s) { s.NimType = 0; });
    m_link.setNimProfile(NimProfile::forType(0));
    if (!m_nim->DetectDemodulateur()) {
        endStartup(QStringLiteral("NIM not detected, we quit"));
        return;
    }

    if (startupStoppedBySignal()) {
        return;
    }

    // 15. Labels and hint by NIM type.
    const NimLabels labels = nimLabelsFor(m_link.receiverState().NimType, m_link.receiverState());
    if (labels.incompatible) {
        Log(labels.log);
        m_startupCloses = true;
        close();
        m_startupCloses = false;
        m_eventsDetached = true;
        m_destroyDetached = true;
        m_boxes.show(platform::BoxKind::Information,
                     QStringLiteral("Hardware incompatible, we quit"));
        m_terminateRequested = true;
        m_exitCode = 1;
        return;
    }
    Log(labels.log);
    m_readouts->showNimName(labels.nimName);
    if (labels.boardName) {
        frames.KelvarionerNameTxt->setText(*labels.boardName);
    }
    if (labels.setR1) {
        m_link.changeReceiverState([](ReceiverState& s) { s.IsR1Board = true; });
    }
    if (labels.lnbChoiceEnabled) {
        m_lnb->setVoltageChoiceEnabled(*labels.lnbChoiceEnabled);
    }
    if (labels.toneChoiceEnabled) {
        m_lnb->setToneChoiceEnabled(*labels.toneChoiceEnabled);
    }
    m_hint = ShowSplashHint(QStringLiteral("\n\r") + labels.hint + QStringLiteral("\n\r"));

    // 16. Monitors.
    startup.MonitorCount = static_cast<int>(QGuiApplication::screens().size());
    Log(QStringLiteral("Monitor Number: ") + QString::number(startup.MonitorCount));

    // 17 to 24: the NIM road, settings, displays, outputs and threads.
    m_nim->NimRoad();
    if (startupStoppedBySignal()) {
        return;
    }
    m_views->startLogoAnimation();
    m_link.changeTuning([](TuningState& t) {
        t.SymbolRateSps = 4'000'000;
        t.SymbolRateKs = 4000;
    });
    if (debugPanelVisible()) {
        Log(repeated('x', 70));
        Log(QStringLiteral("lancement FULL INITIALISATION"));
    }
    FullInitialisation();
    if (startupStoppedBySignal()) {
        return;
    }
    m_station->ReadRFStationList();
    m_lockStatus->AfficheDemodMode();
    m_programs->TabloBtnStationCreate();
    m_displays->ExternalDisplays();
    m_streamOutputs->InitTS_UDP();
    m_streamOutputs->applyUdpSwitchSetting();
    m_station->SetUDPClientmulticast();
    if (startupStoppedBySignal()) {
        return;
    }
    // 22. The graph's codec defaults; the handlers stay idle until the show handler builds.
    m_playback->chooseDefaultCodecs();
    m_programs->requestAnalysisReset(true);
    m_programs->PidFromIni();
    // The constellation needs no thread of its own: the window thread draws it once after
    // each tick while its switch is on.
    m_renderer->AppVolumeChange();
    // 24. No photo before a picture flows.
    ClickPhoto->setEnabled(false);
}

void TfrmMain::deviceScan() {
    const receiver::DeviceScanParams p{startup, m_serialA, m_serialB};
    const receiver::DeviceScan r = receiver::onCore(
        *core, [&u = usb, &master = i2c, p] { return receiver::scanDevices(u, master, p); });
    startup = r.startup;
    m_serialA = r.serialA;
    m_serialB = r.serialB;
    for (const QString& line : r.log) {
        Log(line);
    }
}

void TfrmMain::decideBoard() {
    m_link.changeReceiverState([](ReceiverState& s) { s.clearBoardModel(); });
    const receiver::BoardModelParams p{startup.BoardDescription, startup.BoardUserAreaSize,
                                       m_link.receiverState()};
    const receiver::BoardModel r = receiver::onCore(
        *core, [&u = usb, &master = i2c, p] { return receiver::decideBoard(u, master, p); });
    startup.BoardUserAreaSize = r.userAreaSize;
    if (debugPanelVisible()) {
        frames.PanelDebug->showText(DebugReadout::MasterAC_GPIOtxt,
                                    platform::delphiFormat(QStringLiteral("$%.2x"), {r.gpioHigh}));
    }
    m_link.changeReceiverState(r.state);
    for (const QString& line : r.log) {
        Log(line);
    }
}

double TfrmMain::ReadEEpromAndDecodPPM() {
    const bool debugVisible = debugPanelVisible();
    // Run where it is called: the ReInit button calls it too, where a wait for the core would
    // let a second click in.
    const receiver::PpmCalibration r = receiver::readPpmCalibration(usb, debugVisible);
    for (const QString& line : r.log) {
        Log(line);
    }
    return r.ppm;
}

void TfrmMain::FormShow() {
    startup.FormShown = true;
    m_symbolRate->ApplyFirstSymbolRatePreset();
    registerPanel->chooseDerotatorAlgorithm(0);
    startup.MaxModulationIndex = m_link.nimProfile().isStv0910() ? 3 : 1;
    tmrUpdate->start();
    m_constellation->startConstellationSampler();
    m_views->SetAffichage();
    m_reader->StartGetTSThreadThen([this] { FormShowRest(); });
}

void TfrmMain::FormShowRest() {
    m_renderer->VLC_LibraryInit();
    // libVLC's failure ran the exit: nothing more to show.
    if (exiting()) {
        return;
    }
    m_renderer->AppMuteChkClick();
    // 9. The payload pie keeps its design radius of 75 pixels at the present scale.
    const QWidget* const chart = m_tsStatistics->payloadChart();
    const int chartSide = std::min(chart->width(), chart->height());
    if (chartSide > 0 && m_views->layoutScale() > 0) {
        m_tsStatistics->setPieSize(
            std::min(1.0, 2 * std::nearbyint(75 / m_views->layoutScale()) / chartSide));
    }
    // 11. The external panel beside the extra panel while debugging, else hidden at its place.
    if (debugPanelVisible()) {
        m_views->placeExternalPanelForDebug();
        frames.ExternalPanel->show();
    } else {
        frames.ExternalPanel->hide();
        frames.ExternalPanel->move(frames.PanelCommandesTuner->width() + frames.TracePanel->x() +
                                       frames.TracePanel->width() - frames.ExternalPanel->width(),
                                   frames.ExternalPanel->y());
    }
    // 12. The glass frame with its grey background, when the layout left it hidden.
    if (frames.VideoGlassPanel->isHidden()) {
        const QImage glass =
            WindowViews::ResizeBitmap(m_views->videoBackground(), frames.VideoGlassPanel->width(),
                                      0xA4A0A0, frames.VideoGlassPanel->height());
        if (!glass.isNull()) {
            QPalette palette = frames.VideoGlassPanel->palette();
            palette.setBrush(QPalette::Window, QBrush(glass));
            frames.VideoGlassPanel->setPalette(palette);
            frames.VideoGlassPanel->setAutoFillBackground(true);
        }
        frames.VideoGlassPanel->show();
        frames.VideoGlassPanel->lower();
    }
    // A "V" without libVLC falls back to the graph: its item is disabled then.
    const bool vlcRenderer = config.Renderer == QStringLiteral("V") && m_renderer->libraryLoaded();
    if (vlcRenderer) {
        m_lockStatus->setGraphPlaying(false);
        m_reader->playerFeed().GraphStarted = false;
        m_reader->playerFeed().FeedGraph = false;
        m_clock.sleepMs(200);
        if (m_reader->playerFeedState().GraphStartCount != 0) {
            m_playback->stopGraphForChange();
        }
        frames.ExtraPanel->setRenderer(1);
        frames.ExtraPanel->setRendererEnabled(false);
    } else {
        frames.ExtraPanel->setRenderer(0);
        m_playback->startGraphAtShow();
        if (config.Renderer == QStringLiteral("G")) {
            frames.ExtraPanel->setRendererEnabled(false);
        }
    }
    // The automatic-PID button from the settings.
    const bool autoPid = config.AutoPID != QStringLiteral("no");
    m_programs->setAutoPidPressed(autoPid);
    if (autoPid && debugPanelVisible()) {
        Log(QStringLiteral("autoPID mis en route"));
    }
    m_programs->ButtonGetPidSwitched();
    m_programs->focusAutoPid();
}

}  // namespace frontpanel
