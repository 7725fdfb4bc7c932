/*
 * Owns the view controls on the quit panel (the zoom selector, the expert button, the info box,
 * the transparency button and the side-panel boxes) and arranges every panel of the main window
 * around the video. SetAffichage is the central step: it gathers zoom, expert and debug state,
 * panel geometry and screen sizes into a LayoutInput, passes it to computeLayout, and applies the
 * result. It grows the window before moving panels outwards and shrinks it after moving them
 * inwards. Clicks, video presses and the Esc and Ctrl keys change ZoomState, ExpertOnOffTag or
 * panel visibility, then call SetAffichage or applyGlassRule, which hides the glass frame while a
 * side panel shows. Settings come in through applyExpertSetting, applyZoomSetting and
 * placeWindowFromSettings and go back out through keepWindowPlace. Title-bar drags stop the tick
 * timer and the constellation sampler until resumeAfterTitleBar restarts them.
 */
#include "frontpanel/window_views.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "controls/picture_button.h"
#include "controls/radio_group.h"
#include "frontpanel/constellation_panel.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/external_setup_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/info_panel.h"
#include "frontpanel/layout_logic.h"
#include "frontpanel/logo.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/video_panel.h"
#include "frontpanel/window_events.h"
#include "frontpanel/window_frames.h"
#include "platform/win_color.h"

namespace frontpanel {

namespace {

// The fill colour ResizeBitmap paints around the fitted glass picture, in the form
// platform::winColor takes.
constexpr std::uint32_t kVideoGrey = 0xA4A0A0;

// A 320 by 180 picture with a vertical gradient, which each layout rescales to the glass frame's
// size.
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

// Builds the quit-panel controls at fixed positions, wires their signals and hooks the video, the
// keys and window moves. Every reference passed in is kept, so those objects must outlive this
// one.
WindowViews::WindowViews(PanelHost& host, QMainWindow& window, WindowFrames& frames,
                         PlaybackPanel& playback, ConstellationPanel& constellation, QTimer& tick,
                         QObject* parent)
    : QObject(parent),
      m_host(host),
      m_window(window),
      m_frames(frames),
      m_playback(playback),
      m_constellation(constellation),
      m_tick(tick) {
    setObjectName(QStringLiteral("WindowViews"));
    RgAffichage = new controls::RadioGroup(
        QStringLiteral("RgAffichage"), QStringLiteral("Zoom"),
        {QStringLiteral("adapt"), QStringLiteral("x1"), QStringLiteral("maxi")}, m_frames.PanelQuit,
        1);
    RgAffichage->setGeometry(4, 2, 84, 72);
    // ChangeFormatAffichage swaps this handler out while it sets the index, so that the layout
    // does not run twice.
    RgAffichage->onClick = [this] { BtnAffichageChange(); };
    ExpertOnOff = new controls::PictureButton(QStringLiteral("ExpertOnOff"),
                                              controls::PictureButton::Pictures::Orange,
                                              QStringLiteral("Expert"), m_frames.PanelQuit);
    ExpertOnOff->setGeometry(92, 4, 84, 26);
    connect(ExpertOnOff, &controls::PictureButton::clicked, this, &WindowViews::ExpertOnOffClick);
    CheckInfo = panelCheck(m_frames.PanelQuit, "CheckInfo", "info", 92, 32);
    CheckInfo->setGeometry(92, 32, 84, 20);
    connect(CheckInfo, &QCheckBox::clicked, this, &WindowViews::VoirInfos);
    KaffichageTxt = panelLabel(m_frames.PanelQuit, "KaffichageTxt", 92, 54, 40);
    ChangeTransparenceBtn = panelButton(m_frames.PanelQuit, "ChangeTransparenceBtn", "T", 136, 54);
    ChangeTransparenceBtn->setGeometry(136, 54, 40, 18);
    connect(ChangeTransparenceBtn, &QPushButton::clicked, this,
            &WindowViews::ChangeTransparenceBtnClick);
    ShowExtraPanelChk =
        panelCheck(m_frames.PanelQuit, "ShowExtraPanelChk", "Show Extra Panel", 4, 76);
    ShowExtraPanelChk->setGeometry(4, 76, 172, 20);
    connect(ShowExtraPanelChk, &QCheckBox::clicked, this, &WindowViews::ShowExtraPanelChkClick);
    ShowExternalPanelChk =
        panelCheck(m_frames.PanelQuit, "ShowExternalPanelChk", "Show Dialog Setup", 4, 98);
    ShowExternalPanelChk->setGeometry(4, 98, 172, 20);
    connect(ShowExternalPanelChk, &QCheckBox::clicked, this,
            &WindowViews::ShowExternalPanelChkClick);
    m_frames.BtnQuitter->setGeometry(40, 124, 100, 36);
    m_frames.Logo = new LogoPicture(m_frames.PanelQuit);
    m_frames.Logo->setGeometry(2, 125, 34, 34);

    // Picking a picture format in the playback panel re-runs the layout through PresetAffichage.
    connect(&m_playback, &PlaybackPanel::formatClicked, this, &WindowViews::PresetAffichage);
    // A click on the video runs the zoom cycle.
    m_frames.VideoGlassPanel->installEventFilter(&m_window);
    m_frames.Panel_video->installEventFilter(&m_window);
    m_frames.pnlVideo->installEventFilter(&m_window);

    // The original picture is kept so that each layout rescales from it, never from an already
    // rescaled copy.
    VideoBackground = greyVideoBackground();

    // Esc and the Ctrl keys act whatever control has the focus: an entry or the log would
    // otherwise keep Ctrl+A and Esc for themselves.
    new WindowKeys(&m_window, [this](const QKeyEvent& key) {
        // Esc is passed as 27, the only value FormKeyPress acts on. Every key also goes to
        // FormKeyDown, which ignores keys pressed without Ctrl.
        FormKeyPress(key.key() == Qt::Key_Escape ? 27 : key.key());
        FormKeyDown(key.key(), key.modifiers());
    });
    // X11 window managers move the window without reporting the title-bar press: the moves
    // themselves pause the timers, which restart once the window stays still.
    m_movePause = new WindowMovePause(&m_window, {[this] {
                                                      // Pausing only while the tick runs keeps
                                                      // TitleBarPaused unset when the timers were stopped
                                                      // for another reason, so resumeAfterTitleBar will
                                                      // not restart them.
                                                      if (m_tick.isActive()) {
                                                          pauseForTitleBar();
                                                      }
                                                  },
                                                  [this] { resumeAfterTitleBar(); }});

    // Closing the info panel unticks its box first, so that VoirInfos takes its hiding branch.
    connect(m_frames.PanelMemo1, &InfoPanel::closeRequested, this, [this] {
        CheckInfo->setChecked(false);
        VoirInfos();
    });
    connect(m_frames.ExtraPanel, &ExtraSettingsPanel::closed, this, &WindowViews::ExtraPanelClosed);
    // Closing the external panel only unticks the box and re-checks the glass frame; it does not
    // move the panel.
    connect(m_frames.ExternalPanel, &ExternalSetupPanel::closed, this, [this] {
        ShowExternalPanelChk->setChecked(false);
        applyGlassRule();
    });
}

// A press on any of the three video widgets is consumed and advances the zoom cycle. Every other
// event returns false and goes on to its normal handling.
bool WindowViews::videoPressed(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == m_frames.VideoGlassPanel || watched == m_frames.Panel_video ||
         watched == m_frames.pnlVideo)) {
        ChangeFormatAffichage();
        return true;
    }
    return false;
}

bool WindowViews::infoChecked() const {
    return CheckInfo->isChecked();
}

bool WindowViews::debugPanelVisible() const {
    return m_frames.PanelDebug->shown();
}

// A negative format item, as when no format is chosen, is clamped to 0 before videoDefinition
// combines it with the shown video size.
void WindowViews::getHVdefinition() {
    const auto def =
        videoDefinition(static_cast<FormatItem>(std::max(0, m_playback.formatItem())),
                        m_host.shownReadouts().VideoWidth, m_host.shownReadouts().VideoHeight);
    VideoDefWidth = def.width;
    VideoDefHeight = def.height;
}

// A null picture or a non-positive size returns the input unchanged. Otherwise the picture is
// drawn into the rectangle fitPicture gives inside a width by height canvas filled with the
// colour. Note the parameter order: width, colour, height.
QImage WindowViews::ResizeBitmap(const QImage& picture, int width, std::uint32_t colour,
                                 int height) {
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

void WindowViews::SetAffichage() {
    // 1-2.
    ++LayoutCount;
    // The label counts layout runs since the last resetZoomAndCount.
    KaffichageTxt->setText(QString::number(LayoutCount));
    // A window whose top lies above the screen is pulled down to y 0 before the layout reads its
    // position.
    if (m_window.y() < 0) {
        m_window.move(m_window.x(), 0);
    }
    getHVdefinition();
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);

    LayoutInput in;
    in.expert = ExpertOnOffTag != 0;
    in.zoomState = ZoomState;
    // Any index outside 0..2 is clamped; for example -1, with nothing selected, reads as item 0.
    in.zoom = static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2));
    in.libVlc = m_frames.ExtraPanel->renderer() == 1;
    in.oscarShown = m_frames.OscarPanel2->tag() == 1;
    in.debugVisible = debugPanelVisible();
    in.definition = {VideoDefWidth, VideoDefHeight};
    in.tuner = m_frames.PanelCommandesTuner->geometry();
    in.settings = m_frames.PanelReglages->geometry();
    in.decoding = m_frames.PanelDecodage->geometry();
    in.instruments = m_frames.PanelInstruments->geometry();
    in.quit = m_frames.PanelQuit->geometry();
    in.debug = m_frames.PanelDebug->geometry();
    // The carrier panel's full size: the last layout may have cut it to a smaller screen.
    in.debugCarrier.moveTopLeft(m_frames.PanelDebug->carrierGeometry().topLeft());
    in.graphVideo = m_frames.pnlVideo->geometry();
    in.client = m_window.centralWidget()->size();
    in.frame = m_window.frameGeometry().size();
    in.windowPos = m_window.pos();
    in.savedPos = {WindowLeftSaved, WindowTopSaved};
    in.lastClient = {LastClientWidth, LastClientHeight};
    // The screen falls back from the window's own screen to the primary screen, and then to a 1920
    // by 1080 rectangle.
    QScreen* here = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = here ? here->geometry() : QRect(0, 0, 1920, 1080);
    // Sizes stored by an earlier layout or by placeWindowFromSettings win over the current
    // screen's size once they are positive.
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
        // Qt hides a visible window when its flags change, hence the show(). The comparison skips
        // that hide and show when the border already matches.
        if (m_window.windowFlags().testFlag(Qt::FramelessWindowHint) != frameless) {
            m_window.setWindowFlag(Qt::FramelessWindowHint, frameless);
            m_window.show();
        }
    }
    if (out.windowPos) {
        m_window.move(*out.windowPos);
    }
    // An empty optional leaves the widget's visibility as it is.
    const auto show = [](QWidget* widget, const std::optional<bool>& shown) {
        if (shown) {
            widget->setVisible(*shown);
        }
    };
    // Grow the window before moving panels outwards, shrink it after moving them inwards.
    const bool grows =
        out.client.width() > m_window.width() || out.client.height() > m_window.height();
    if (grows) {
        m_window.resize(out.client);
    }
    m_frames.PanelDecodage->setGeometry(out.decoding);
    m_frames.PanelInstruments->setGeometry(out.instruments);
    m_frames.PanelQuit->setGeometry(out.quit);
    // The debug panel keeps its x; the layout only sets its top.
    m_frames.PanelDebug->move(m_frames.PanelDebug->x(), out.debugTop);
    m_frames.PanelDebug->setCarrierGeometry(out.debugCarrier);
    show(m_frames.PanelCommandesTuner, out.tunerShown);
    show(m_frames.PanelReglages, out.settingsShown);
    show(m_frames.PanelDecodage, out.decodingShown);
    show(m_frames.PanelInstruments, out.instrumentsShown);
    show(m_frames.PanelQuit, out.quitShown);
    show(m_frames.OscarPanel2, out.oscarShown);
    show(m_frames.TracePanel, out.traceShown);
    m_frames.pnlVideo->setGeometry(out.graphVideo);
    if (out.vlcVideo) {
        m_frames.Panel_video->setGeometry(*out.vlcVideo);
    }
    show(m_frames.pnlVideo, out.graphVideoShown);
    show(m_frames.Panel_video, out.vlcVideoShown);
    m_frames.VideoGlassPanel->setGeometry(out.glass);
    GlassBevel = out.glassBevel;
    // For a zero-sized glass rectangle ResizeBitmap returns the picture unchanged, which is never
    // null, so the palette is still set.
    const QImage glass =
        ResizeBitmap(VideoBackground, out.glass.width(), kVideoGrey, out.glass.height());
    if (!glass.isNull()) {
        QPalette palette = m_frames.VideoGlassPanel->palette();
        palette.setBrush(QPalette::Window,
                         GlassTransparent ? QBrush(Qt::transparent) : QBrush(glass));
        m_frames.VideoGlassPanel->setPalette(palette);
        m_frames.VideoGlassPanel->setAutoFillBackground(true);
    }
    show(m_frames.VideoGlassPanel, out.glassShown);
    if (m_frames.VideoGlassPanel->isVisible()) {
        // Lowering keeps the glass frame beneath the video panels it surrounds.
        m_frames.VideoGlassPanel->lower();
    }
    if (!grows) {
        m_window.resize(out.client);
    }
    LastClientWidth = out.lastClient.width();
    LastClientHeight = out.lastClient.height();
    if (out.savedPos) {
        WindowLeftSaved = static_cast<std::uint16_t>(out.savedPos->x());
        WindowTopSaved = static_cast<std::uint16_t>(out.savedPos->y());
    }
    // In expert mode, with the settings panel shown, the derotator trace is redrawn at its new
    // place.
    if (in.expert && m_frames.PanelReglages->isVisible()) {
        m_constellation.dessineTraceDerot();
    }
    // While debugging the side panels open beside the decoding column: they follow it.
    if (in.debugVisible) {
        placeExtraPanelForDebug();
        placeExternalPanelForDebug();
    }

    // Common end.
    const QRgb corner = m_frames.pnlVideo->pixelAt(QPoint(3, 3));
    m_frames.PanelDebug->showText(
        DebugReadout::couleurTxt,
        QString::number((qBlue(corner) << 16) | (qGreen(corner) << 8) | qRed(corner)));
    // Only items 0 to 2 have a format text to show and keep; any other item shows "?".
    if (m_playback.formatItem() >= 0 && m_playback.formatItem() <= 2) {
        emit videoFormatShown(m_playback.formatText());
        m_playback.keepShownFormat();
    } else {
        emit videoFormatShown(QStringLiteral("?"));
    }
}

void WindowViews::BtnAffichageChange() {
    // The new zoom state depends both on the chosen item and on the previous state.
    ZoomState = zoomStateForItem(static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2)),
                                 ZoomState);
    SetAffichage();
}

void WindowViews::ChangeFormatAffichage() {
    // nextZoom decides the next step from the expert flag, the zoom state, the selected item and
    // whether debugging is on. An empty result leaves everything unchanged.
    const auto next = nextZoom({ExpertOnOffTag != 0, ZoomState,
                                static_cast<ZoomItem>(std::clamp(RgAffichage->itemIndex(), 0, 2))},
                               debugPanelVisible());
    if (!next) {
        return;
    }
    // This is read before the tag is overwritten, so it is true only on a change from off to on.
    const bool enteringExpert = next->expert && ExpertOnOffTag == 0;
    ExpertOnOffTag = next->expert ? 1 : 0;
    ExpertOnOff->setPressed(next->expert);
    ZoomState = next->zoomState;
    // The selector only shows the new zoom: the layout below runs once.
    const auto handler = std::exchange(RgAffichage->onClick, nullptr);
    RgAffichage->setItemIndex(static_cast<int>(next->zoom));
    RgAffichage->onClick = handler;
    SetAffichage();
    // The trace is drawn after the layout, once the panels hold their expert places.
    if (enteringExpert) {
        m_constellation.dessineTraceDerot();
    }
}

void WindowViews::FormKeyPress(int key) {
    if (key == 27) {
        ChangeFormatAffichage();
    }
}

void WindowViews::ExpertOnOffClick() {
    // Any non-zero tag counts as on and becomes 0; 0 becomes 1.
    ExpertOnOffTag = ExpertOnOffTag != 0 ? 0 : 1;
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);
    SetAffichage();
    m_constellation.dessineTraceDerot();
}

void WindowViews::PresetAffichage() {
    // Item 3 shows "?" right away; SetAffichage below shows it again.
    if (m_playback.formatItem() == 3) {
        emit videoFormatShown(QStringLiteral("?"));
    }
    // 4/3, 16/9, and the default for the others.
    m_frames.ExtraPanel->setVlcAspectRatio(std::clamp(m_playback.formatItem(), 0, 2));
    getHVdefinition();
    SetAffichage();
}

// The glass frame is hidden while a side panel lies over it.
void WindowViews::applyGlassRule() {
    // The first visible panel found hides the frame; it shows again only when none of the three is
    // visible.
    const QWidget* const sidePanels[] = {m_frames.ExtraPanel, m_frames.ExternalPanel,
                                         m_frames.PanelMemo1};
    for (const QWidget* panel : sidePanels) {
        if (panel->isVisible()) {
            m_frames.VideoGlassPanel->hide();
            return;
        }
    }
    m_frames.VideoGlassPanel->show();
    m_frames.VideoGlassPanel->lower();
}

void WindowViews::VoirInfos() {
    if (CheckInfo->isChecked()) {
        // The info panel opens 1 pixel left of the decoding column and 71 pixels below its top,
        // and it hides the glass frame it would cover.
        m_frames.PanelMemo1->move(m_frames.PanelDecodage->x() - m_frames.PanelMemo1->width() - 1,
                                  m_frames.PanelDecodage->y() + 71);
        m_frames.VideoGlassPanel->hide();
        m_frames.PanelMemo1->show();
        m_frames.PanelMemo1->raise();
    } else {
        m_frames.PanelMemo1->hide();
        m_frames.PanelMemo1->hideTerms();
        applyGlassRule();
        // Outside expert mode the trace is reset and redrawn once the info panel has gone.
        if (ExpertOnOffTag == 0) {
            m_constellation.InitTraceDerot();
            m_constellation.dessineTraceDerot();
        }
    }
}

void WindowViews::ShowExtraPanelChkClick() {
    // While debugging the box is ignored: the panel is always shown, at its debug place.
    if (debugPanelVisible()) {
        placeExtraPanelForDebug();
        m_frames.ExtraPanel->show();
        m_frames.ExtraPanel->raise();
        return;
    }
    if (ShowExtraPanelChk->isChecked()) {
        // When shown, the panel sits flush left of the decoding column and 3 pixels below the
        // trace panel's top.
        m_frames.ExtraPanel->move(m_frames.PanelDecodage->x() - m_frames.ExtraPanel->width(),
                                  m_frames.TracePanel->y() + 3);
    }
    m_frames.ExtraPanel->setVisible(ShowExtraPanelChk->isChecked());
    if (m_frames.ExtraPanel->isVisible()) {
        m_frames.ExtraPanel->raise();
    }
    applyGlassRule();
}

void WindowViews::ExtraPanelClosed() {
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
    // For example, at (500, 40), a 300 by 200 panel in a 700 by 600 window goes to (400, 40). A
    // panel wider than the window gets x 0.
    return {std::max(0, std::min(at.x(), window.width() - panel.width())),
            std::max(0, std::min(at.y(), window.height() - panel.height()))};
}

}  // namespace

void WindowViews::placeExtraPanelForDebug() {
    // Beside the decoding column, unless that puts it past the window's edge: the debug panels
    // make the window as wide as the screen, and the panel must stay within reach.
    m_frames.ExtraPanel->move(within(m_frames.PanelDecodage->geometry().topRight() + QPoint(1, 0),
                                     m_frames.ExtraPanel->size(), m_window.size()));
}

void WindowViews::placeExternalPanelForDebug() {
    // A hidden extra panel waits where it opens while debugging, beside the decoding column, so
    // that the external panel next to it stays clear of the video.
    if (m_frames.ExtraPanel->isHidden()) {
        placeExtraPanelForDebug();
    }
    // Right of the extra panel where the window has room for it, else under it.
    const QRect extra = m_frames.ExtraPanel->geometry();
    const QSize window = m_window.size();
    // The external panel keeps its current top.
    const QPoint right(extra.x() + extra.width(), m_frames.ExternalPanel->y());
    // Room is judged before clamping. Without room the panel goes under the extra panel, aligned
    // to its left edge.
    const bool roomRight = right.x() + m_frames.ExternalPanel->width() <= window.width();
    m_frames.ExternalPanel->move(roomRight ? within(right, m_frames.ExternalPanel->size(), window)
                                           : within(QPoint(extra.x(), extra.y() + extra.height()),
                                                    m_frames.ExternalPanel->size(), window));
}

void WindowViews::ShowExternalPanelChkClick() {
    if (debugPanelVisible()) {
        placeExternalPanelForDebug();
        m_frames.ExternalPanel->show();
        m_frames.ExternalPanel->raise();
        return;
    }
    // Outside debugging the panel's right edge is aligned to the tuner panel's width plus the
    // trace panel's right edge, and its top stays as it is.
    m_frames.ExternalPanel->move(m_frames.PanelCommandesTuner->width() + m_frames.TracePanel->x() +
                                     m_frames.TracePanel->width() - m_frames.ExternalPanel->width(),
                                 m_frames.ExternalPanel->y());
    m_frames.ExternalPanel->setVisible(ShowExternalPanelChk->isChecked());
    if (m_frames.ExternalPanel->isVisible()) {
        m_frames.ExternalPanel->raise();
    }
    applyGlassRule();
}

void WindowViews::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    // Ctrl+A and Ctrl+E flip their box and run its handler outside debugging; while debugging they
    // only reopen the panel. Ctrl+Q toggles the oscar panel without a layout.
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
            m_frames.OscarPanel2->toggleTagAndVisibility();
            break;
        }
        case Qt::Key_D:
            // The debug panel: the layout sizes the window to it, or back without it.
            if (!debugPanelVisible()) {
                // The external panel's top is remembered before debugging starts, so that it can
                // be restored when debugging ends.
                ExternalTopOutsideDebug = m_frames.ExternalPanel->y();
            }
            m_frames.PanelDebug->setVisible(!debugPanelVisible());
            SetAffichage();
            // Back from debugging, the side panels go where their boxes say: the debug view
            // placed them beyond the window the layout has just shrunk.
            if (!debugPanelVisible()) {
                m_frames.ExternalPanel->move(m_frames.ExternalPanel->x(), ExternalTopOutsideDebug);
                ShowExtraPanelChkClick();
                ShowExternalPanelChkClick();
            }
            break;
        default:
            break;
    }
}

void WindowViews::resetZoomAndCount() {
    // Zoom state 0 and a count of 0 are where the layout starts; the selector item is left as it
    // is.
    ZoomState = 0;
    LayoutCount = 0;
}

void WindowViews::applyExpertSetting(int tag) {
    // The layout reads the expert button's state.
    ExpertOnOffTag = tag;
    ExpertOnOff->setPressed(ExpertOnOffTag != 0);
}

// Missing values keep the current saved position. With one screen or none the saved values are
// absolute coordinates.
void WindowViews::placeWindowFromSettings(std::optional<std::uint16_t> left,
                                          std::optional<std::uint16_t> top) {
    if (left) {
        WindowLeftSaved = *left;
    }
    if (top) {
        WindowTopSaved = *top;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() <= 1) {
        m_window.move(WindowLeftSaved, WindowTopSaved);
        // With an empty screen list the stored screen sizes stay unchanged.
        if (const QScreen* only = screens.isEmpty() ? nullptr : screens.front()) {
            ScreenWidth = only->geometry().width();
            ScreenHeight = only->geometry().height();
        }
        return;
    }
    // The monitor that holds most of the window, or the nearest one.
    std::vector<QRect> monitors;
    for (const QScreen* screen : screens) {
        monitors.push_back(screen->geometry());
    }
    const int best = nearestMonitor(monitors, m_window.frameGeometry());
    MonitorIndex = best;
    const QRect monitor = screens[best]->geometry();
    // With several screens the saved values are offsets from the chosen monitor's corner. For
    // example, a monitor at (1920, 0) and a saved (100, 50) move the window to (2020, 50).
    m_window.move(monitor.left() + WindowLeftSaved, monitor.top() + WindowTopSaved);
    ScreenWidth = monitor.width();
    ScreenHeight = monitor.height();
}

void WindowViews::applyZoomSetting(int item, std::uint8_t zoomState) {
    RgAffichage->setItemIndex(item);
    ZoomState = zoomState;
}

void WindowViews::keepWindowPlace() {
    // The position is saved only in zoom states 0 and 4, or when the expert tag is exactly 1;
    // every other state leaves the saved values alone.
    if (ZoomState == 0 || ZoomState == 4 || ExpertOnOffTag == 1) {
        WindowTopSaved = static_cast<std::uint16_t>(m_window.y());
        WindowLeftSaved = static_cast<std::uint16_t>(m_window.x());
    }
}

void WindowViews::startLogoAnimation() {
    m_frames.Logo->setAnimated(true);
}

void WindowViews::ChangeTransparenceBtnClick() {
    // The layout repaints the glass brush from the new flag.
    GlassTransparent = !GlassTransparent;
    SetAffichage();
}

void WindowViews::pauseForTitleBar() {
    m_tick.stop();
    m_constellation.stopConstellationSampler();
    // The flag marks that this pause stopped the timers, and only then does resumeAfterTitleBar
    // restart them.
    TitleBarPaused = true;
}

void WindowViews::resumeAfterTitleBar() {
    // The timers never restart once the exit sequence has begun.
    if (!TitleBarPaused || m_host.exiting()) {
        return;
    }
    TitleBarPaused = false;
    m_tick.start();
    // The sampler restarts only when the constellation is switched on.
    if (m_constellation.switchedOn()) {
        m_constellation.startConstellationSampler();
    }
}

void WindowViews::followTitleBar(const QEvent& event) {
    // Dragging the window by its title bar pauses the measurement and constellation timers
    // until the drag ends. Where the window system reports the press on the title bar, it and
    // the release mark the drag; elsewhere the window's moves do (see the constructor).
    if (m_window.isVisible()) {
        // A title-bar press pauses even when the tick is already stopped, unlike the move hook.
        // The release, a client-area press, Enter or activation resumes unless the move hook still
        // reports a move.
        if (event.type() == QEvent::NonClientAreaMouseButtonPress) {
            pauseForTitleBar();
        } else if (!m_movePause->moving() &&
                   (event.type() == QEvent::NonClientAreaMouseButtonRelease ||
                    event.type() == QEvent::MouseButtonPress || event.type() == QEvent::Enter ||
                    event.type() == QEvent::WindowActivate)) {
            resumeAfterTitleBar();
        }
    }
}

}  // namespace frontpanel
