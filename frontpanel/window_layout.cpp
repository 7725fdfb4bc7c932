// The window's two views, the zoom and format selectors, the side panels and their shortcuts.

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "frontpanel/captions.h"
#include "frontpanel/layout_logic.h"
#include "frontpanel/logo.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "frontpanel/window_events.h"
#include "platform/win_color.h"

namespace frontpanel {

namespace {

constexpr std::uint32_t kVideoGrey = 0xA4A0A0;

QImage greyVideoBackground() {
    // The picture the glass frame shows around the video: a soft grey.
    QImage picture(320, 180, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(0xB8, 0xB4, 0xB4));
    gradient.setColorAt(1, QColor(0x90, 0x8C, 0x8C));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

}  // namespace

void TfrmMain::buildLayoutControls() {
    RgAffichage = new RadioGroup(
        QStringLiteral("RgAffichage"), QStringLiteral("Zoom"),
        {QStringLiteral("adapt"), QStringLiteral("x1"), QStringLiteral("maxi")}, PanelQuit, 1);
    RgAffichage->setGeometry(4, 2, 84, 72);
    RgAffichage->onClick = [this] { BtnAffichageChange(); };
    ExpertOnOff = new controls::PictureButton(QStringLiteral("ExpertOnOff"),
                                              controls::PictureButton::Pictures::Orange,
                                              QStringLiteral("Expert"), PanelQuit);
    ExpertOnOff->setGeometry(92, 4, 84, 26);
    connect(ExpertOnOff, &controls::PictureButton::clicked, this, &TfrmMain::ExpertOnOffClick);
    CheckInfo = panelCheck(PanelQuit, "CheckInfo", "info", 92, 32);
    CheckInfo->setGeometry(92, 32, 84, 20);
    connect(CheckInfo, &QCheckBox::clicked, this, &TfrmMain::VoirInfos);
    KaffichageTxt = panelLabel(PanelQuit, "KaffichageTxt", 92, 54, 40);
    ChangeTransparenceBtn = panelButton(PanelQuit, "ChangeTransparenceBtn", "T", 136, 54);
    ChangeTransparenceBtn->setGeometry(136, 54, 40, 18);
    connect(ChangeTransparenceBtn, &QPushButton::clicked, this,
            &TfrmMain::ChangeTransparenceBtnClick);
    ShowExtraPanelChk = panelCheck(PanelQuit, "ShowExtraPanelChk", "Show Extra Panel", 4, 76);
    ShowExtraPanelChk->setGeometry(4, 76, 172, 20);
    connect(ShowExtraPanelChk, &QCheckBox::clicked, this, &TfrmMain::ShowExtraPanelChkClick);
    ShowExternalPanelChk =
        panelCheck(PanelQuit, "ShowExternalPanelChk", "Show Dialog Setup", 4, 98);
    ShowExternalPanelChk->setGeometry(4, 98, 172, 20);
    connect(ShowExternalPanelChk, &QCheckBox::clicked, this, &TfrmMain::ShowExternalPanelChkClick);
    BtnQuitter->setGeometry(40, 124, 100, 36);
    Logo = new LogoPicture(PanelQuit);
    Logo->setGeometry(2, 125, 34, 34);

    connect(m_playback, &PlaybackPanel::formatClicked, this, &TfrmMain::PresetAffichage);
    // A click on the video runs the zoom cycle.
    VideoGlassPanel->installEventFilter(this);
    Panel_video->installEventFilter(this);
    pnlVideo->installEventFilter(this);

    VideoBackground = greyVideoBackground();

    // Esc and the Ctrl keys act whatever control has the focus: an entry or the log would
    // otherwise keep Ctrl+A and Esc for themselves.
    new WindowKeys(this, [this](const QKeyEvent& key) {
        FormKeyPress(key.key() == Qt::Key_Escape ? 27 : key.key());
        FormKeyDown(key.key(), key.modifiers());
    });
    // X11 window managers move the window without reporting the title-bar press: the moves
    // themselves pause the timers, which restart once the window stays still.
    m_movePause = new WindowMovePause(this, {[this] {
                                                 if (tmrUpdate->isActive()) {
                                                     pauseForTitleBar();
                                                 }
                                             },
                                             [this] { resumeAfterTitleBar(); }});
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == VideoGlassPanel || watched == Panel_video || watched == pnlVideo)) {
        ChangeFormatAffichage();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::getHVdefinition() {
    const auto def =
        videoDefinition(static_cast<FormatItem>(std::max(0, m_playback->formatItem())),
                        m_readouts->shown().VideoWidth, m_readouts->shown().VideoHeight);
    VideoDefWidth = def.width;
    VideoDefHeight = def.height;
}

QImage TfrmMain::ResizeBitmap(const QImage& picture, int width, std::uint32_t colour, int height) {
    if (picture.isNull() || width <= 0 || height <= 0) {
        return picture;
    }
    QImage fitted(width, height, QImage::Format_RGB32);
    fitted.fill(platform::winColor(colour));
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitPicture(picture.size(), {width, height}), picture);
    return fitted;
}

void TfrmMain::SetAffichage() {
    // 1-2.
    ++LayoutCount;
    KaffichageTxt->setText(QString::number(LayoutCount));
    if (y() < 0) {
        move(x(), 0);
    }
    getHVdefinition();
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);

    LayoutInput in;
    in.expert = ExpertOnOffTag != 0;
    in.zoomState = ZoomState;
    in.zoom = static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2));
    in.libVlc = ExtraPanel->renderer() == 1;
    in.oscarShown = OscarPanel2->tag() == 1;
    in.debugVisible = debugPanelVisible();
    in.definition = {VideoDefWidth, VideoDefHeight};
    in.tuner = PanelCommandesTuner->geometry();
    in.settings = PanelReglages->geometry();
    in.decoding = PanelDecodage->geometry();
    in.instruments = PanelInstruments->geometry();
    in.quit = PanelQuit->geometry();
    in.debug = PanelDebug->geometry();
    // The carrier panel's full size: the last layout may have cut it to a smaller screen.
    in.debugCarrier.moveTopLeft(PanelDebug->carrierGeometry().topLeft());
    in.graphVideo = pnlVideo->geometry();
    in.client = centralWidget()->size();
    in.frame = frameGeometry().size();
    in.windowPos = pos();
    in.savedPos = {WindowLeftSaved, WindowTopSaved};
    in.lastClient = {LastClientWidth, LastClientHeight};
    QScreen* here = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = here ? here->geometry() : QRect(0, 0, 1920, 1080);
    in.screenWidth = ScreenWidth > 0 ? ScreenWidth : screenRect.width();
    in.screenHeight = ScreenHeight > 0 ? ScreenHeight : screenRect.height();
    for (QScreen* s : QGuiApplication::screens()) {
        in.monitors.push_back(s->geometry());
    }

    const LayoutResult out = computeLayout(in);
    LayoutScale = out.layoutScale;
    ScreenWidth = out.screenWidth;
    ScreenHeight = out.screenHeight;
    if (out.monitorIndex) {
        MonitorIndex = *out.monitorIndex;
    }
    if (out.border != Border::Unchanged) {
        const bool frameless = out.border == Border::None;
        if (windowFlags().testFlag(Qt::FramelessWindowHint) != frameless) {
            setWindowFlag(Qt::FramelessWindowHint, frameless);
            show();
        }
    }
    if (out.windowPos) {
        move(*out.windowPos);
    }
    const auto show = [](QWidget* widget, const std::optional<bool>& shown) {
        if (shown) {
            widget->setVisible(*shown);
        }
    };
    // Grow the window before moving panels outwards, shrink it after moving them inwards.
    const bool grows = out.client.width() > width() || out.client.height() > height();
    if (grows) {
        resize(out.client);
    }
    PanelDecodage->setGeometry(out.decoding);
    PanelInstruments->setGeometry(out.instruments);
    PanelQuit->setGeometry(out.quit);
    PanelDebug->move(PanelDebug->x(), out.debugTop);
    PanelDebug->setCarrierGeometry(out.debugCarrier);
    show(PanelCommandesTuner, out.tunerShown);
    show(PanelReglages, out.settingsShown);
    show(PanelDecodage, out.decodingShown);
    show(PanelInstruments, out.instrumentsShown);
    show(PanelQuit, out.quitShown);
    show(OscarPanel2, out.oscarShown);
    show(TracePanel, out.traceShown);
    pnlVideo->setGeometry(out.graphVideo);
    if (out.vlcVideo) {
        Panel_video->setGeometry(*out.vlcVideo);
    }
    show(pnlVideo, out.graphVideoShown);
    show(Panel_video, out.vlcVideoShown);
    VideoGlassPanel->setGeometry(out.glass);
    GlassBevel = out.glassBevel;
    const QImage glass =
        ResizeBitmap(VideoBackground, out.glass.width(), kVideoGrey, out.glass.height());
    if (!glass.isNull()) {
        QPalette palette = VideoGlassPanel->palette();
        palette.setBrush(QPalette::Window,
                         GlassTransparent ? QBrush(Qt::transparent) : QBrush(glass));
        VideoGlassPanel->setPalette(palette);
        VideoGlassPanel->setAutoFillBackground(true);
    }
    show(VideoGlassPanel, out.glassShown);
    if (VideoGlassPanel->isVisible()) {
        VideoGlassPanel->lower();
    }
    if (!grows) {
        resize(out.client);
    }
    LastClientWidth = out.lastClient.width();
    LastClientHeight = out.lastClient.height();
    if (out.savedPos) {
        WindowLeftSaved = static_cast<std::uint16_t>(out.savedPos->x());
        WindowTopSaved = static_cast<std::uint16_t>(out.savedPos->y());
    }
    if (in.expert && PanelReglages->isVisible()) {
        m_constellation->dessineTraceDerot();
    }
    // While debugging the side panels open beside the decoding column: they follow it.
    if (in.debugVisible) {
        placeExtraPanelForDebug();
        placeExternalPanelForDebug();
    }

    // Common end.
    const QRgb corner = pnlVideo->pixelAt(QPoint(3, 3));
    PanelDebug->showText(
        DebugReadout::couleurTxt,
        QString::number((qBlue(corner) << 16) | (qGreen(corner) << 8) | qRed(corner)));
    if (m_playback->formatItem() >= 0 && m_playback->formatItem() <= 2) {
        m_readouts->showVideoFormat(m_playback->formatText());
        m_playback->keepShownFormat();
    } else {
        m_readouts->showVideoFormat(QStringLiteral("?"));
    }
}

void TfrmMain::BtnAffichageChange() {
    ZoomState = zoomStateForItem(static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2)),
                                 ZoomState);
    SetAffichage();
}

void TfrmMain::ChangeFormatAffichage() {
    const auto next = nextZoom({ExpertOnOffTag != 0, ZoomState,
                                static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2))},
                               debugPanelVisible());
    if (!next) {
        return;
    }
    const bool enteringExpert = next->expert && ExpertOnOffTag == 0;
    ExpertOnOffTag = next->expert ? 1 : 0;
    ExpertOnOff->setPressed(next->expert);
    ZoomState = next->zoomState;
    // The selector only shows the new zoom: the layout below runs once.
    const auto handler = std::exchange(RgAffichage->onClick, nullptr);
    RgAffichage->setItemIndex(static_cast<int>(next->zoom));
    RgAffichage->onClick = handler;
    SetAffichage();
    if (enteringExpert) {
        m_constellation->dessineTraceDerot();
    }
}

void TfrmMain::FormKeyPress(int key) {
    if (key == 27) {
        ChangeFormatAffichage();
    }
}

void TfrmMain::ExpertOnOffClick() {
    ExpertOnOffTag = ExpertOnOffTag != 0 ? 0 : 1;
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);
    SetAffichage();
    m_constellation->dessineTraceDerot();
}

void TfrmMain::PresetAffichage() {
    if (m_playback->formatItem() == 3) {
        m_readouts->showVideoFormat(QStringLiteral("?"));
    }
    // 4/3, 16/9, and the default for the others.
    ExtraPanel->setVlcAspectRatio(std::clamp(m_playback->formatItem(), 0, 2));
    getHVdefinition();
    SetAffichage();
}

// The glass frame is hidden while a side panel lies over it.
void TfrmMain::applyGlassRule() {
    const QWidget* const sidePanels[] = {ExtraPanel, ExternalPanel, PanelMemo1};
    for (const QWidget* panel : sidePanels) {
        if (panel->isVisible()) {
            VideoGlassPanel->hide();
            return;
        }
    }
    VideoGlassPanel->show();
    VideoGlassPanel->lower();
}

void TfrmMain::VoirInfos() {
    if (CheckInfo->isChecked()) {
        PanelMemo1->move(PanelDecodage->x() - PanelMemo1->width() - 1, PanelDecodage->y() + 71);
        VideoGlassPanel->hide();
        PanelMemo1->show();
        PanelMemo1->raise();
    } else {
        PanelMemo1->hide();
        PanelMemo1->hideTerms();
        applyGlassRule();
        if (ExpertOnOffTag == 0) {
            m_constellation->InitTraceDerot();
            m_constellation->dessineTraceDerot();
        }
    }
}

void TfrmMain::ShowExtraPanelChkClick() {
    if (debugPanelVisible()) {
        placeExtraPanelForDebug();
        ExtraPanel->show();
        ExtraPanel->raise();
        return;
    }
    if (ShowExtraPanelChk->isChecked()) {
        ExtraPanel->move(PanelDecodage->x() - ExtraPanel->width(), TracePanel->y() + 3);
    }
    ExtraPanel->setVisible(ShowExtraPanelChk->isChecked());
    if (ExtraPanel->isVisible()) {
        ExtraPanel->raise();
    }
    applyGlassRule();
}

void TfrmMain::ExtraPanelClosed() {
    if (ShowExtraPanelChk->isChecked()) {
        ShowExtraPanelChk->setChecked(false);
        // While debugging the box's handler opens the panel whatever the box says: the close
        // button would then reopen the panel it has just closed.
        if (!debugPanelVisible()) {
            ShowExtraPanelChkClick();
        }
    }
    applyGlassRule();
}

namespace {

// The panel moved left or up as far as it takes to lie whole within the window.
QPoint within(QPoint at, QSize panel, QSize window) {
    return {std::max(0, std::min(at.x(), window.width() - panel.width())),
            std::max(0, std::min(at.y(), window.height() - panel.height()))};
}

}  // namespace

void TfrmMain::placeExtraPanelForDebug() {
    // Beside the decoding column, unless that puts it past the window's edge: the debug panels
    // make the window as wide as the screen, and the panel must stay within reach.
    ExtraPanel->move(
        within(PanelDecodage->geometry().topRight() + QPoint(1, 0), ExtraPanel->size(), size()));
}

void TfrmMain::placeExternalPanelForDebug() {
    // A hidden extra panel waits where it opens while debugging, beside the decoding column, so
    // that the external panel next to it stays clear of the video.
    if (ExtraPanel->isHidden()) {
        placeExtraPanelForDebug();
    }
    // Right of the extra panel where the window has room for it, else under it.
    const QRect extra = ExtraPanel->geometry();
    const QSize window = size();
    const QPoint right(extra.x() + extra.width(), ExternalPanel->y());
    const bool roomRight = right.x() + ExternalPanel->width() <= window.width();
    ExternalPanel->move(roomRight ? within(right, ExternalPanel->size(), window)
                                  : within(QPoint(extra.x(), extra.y() + extra.height()),
                                           ExternalPanel->size(), window));
}

void TfrmMain::ShowExternalPanelChkClick() {
    if (debugPanelVisible()) {
        placeExternalPanelForDebug();
        ExternalPanel->show();
        ExternalPanel->raise();
        return;
    }
    ExternalPanel->move(PanelCommandesTuner->width() + TracePanel->x() + TracePanel->width() -
                            ExternalPanel->width(),
                        ExternalPanel->y());
    ExternalPanel->setVisible(ShowExternalPanelChk->isChecked());
    if (ExternalPanel->isVisible()) {
        ExternalPanel->raise();
    }
    applyGlassRule();
}

void TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    switch (key) {
        case Qt::Key_A:
            if (debugPanelVisible()) {
                ShowExtraPanelChkClick();
            } else {
                ShowExtraPanelChk->setChecked(!ShowExtraPanelChk->isChecked());
                ShowExtraPanelChkClick();
            }
            break;
        case Qt::Key_E:
            if (debugPanelVisible()) {
                ShowExternalPanelChkClick();
            } else {
                ShowExternalPanelChk->setChecked(!ShowExternalPanelChk->isChecked());
                ShowExternalPanelChkClick();
            }
            break;
        case Qt::Key_Q: {
            OscarPanel2->toggleTagAndVisibility();
            break;
        }
        case Qt::Key_D:
            // The debug panel: the layout sizes the window to it, or back without it.
            if (!debugPanelVisible()) {
                ExternalTopOutsideDebug = ExternalPanel->y();
            }
            PanelDebug->setVisible(!debugPanelVisible());
            SetAffichage();
            // Back from debugging, the side panels go where their boxes say: the debug view
            // placed them beyond the window the layout has just shrunk.
            if (!debugPanelVisible()) {
                ExternalPanel->move(ExternalPanel->x(), ExternalTopOutsideDebug);
                ShowExtraPanelChkClick();
                ShowExternalPanelChkClick();
            }
            break;
        default:
            break;
    }
}

void TfrmMain::startLogoAnimation() {
    Logo->setAnimated(true);
}

void TfrmMain::ChangeTransparenceBtnClick() {
    GlassTransparent = !GlassTransparent;
    SetAffichage();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    FormKeyPress(event->key() == Qt::Key_Escape ? 27 : event->key());
    FormKeyDown(event->key(), event->modifiers());
    QMainWindow::keyPressEvent(event);
}

void TfrmMain::pauseForTitleBar() {
    tmrUpdate->stop();
    m_constellation->stopConstellationSampler();
    TitleBarPaused = true;
}

void TfrmMain::resumeAfterTitleBar() {
    // The timers never restart once the exit sequence has begun.
    if (!TitleBarPaused || m_exitSequenceRuns != 0) {
        return;
    }
    TitleBarPaused = false;
    tmrUpdate->start();
    if (m_constellation->switchedOn()) {
        m_constellation->startConstellationSampler();
    }
}

bool TfrmMain::event(QEvent* event) {
    // Dragging the window by its title bar pauses the measurement and constellation timers
    // until the drag ends. Where the window system reports the press on the title bar, it and
    // the release mark the drag; elsewhere the window's moves do (see buildLayoutControls).
    if (isVisible()) {
        if (event->type() == QEvent::NonClientAreaMouseButtonPress) {
            pauseForTitleBar();
        } else if (!m_movePause->moving() &&
                   (event->type() == QEvent::NonClientAreaMouseButtonRelease ||
                    event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Enter ||
                    event->type() == QEvent::WindowActivate)) {
            resumeAfterTitleBar();
        }
    }
    return QMainWindow::event(event);
}

}  // namespace frontpanel
