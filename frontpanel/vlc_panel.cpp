// libVLC's side of the front panel: the library start-up, the player on Panel_video fed by the
// UDP output, its read-outs, the renderer choice between the graph and libVLC, and the
// application's mute and volume over the sound card's mixer.

#include <QGuiApplication>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "playback/graph_logic.h"

namespace frontpanel {

namespace {

// Longest the window thread waits for libVLC to report it stopped.
constexpr int kVlcStopWaitMs = 2000;
// How long takeSnapshot may wait for libVLC to write the file.
constexpr int kSnapshotWaitMs = 1000;

// Indexed by the codec combos' item index; QStringList::value falls back to the first name for an
// index out of range.
const QStringList kVideoCodecs{QStringLiteral("Mpeg2"), QStringLiteral("H264"),
                               QStringLiteral("H265")};
const QStringList kAudioCodecs{QStringLiteral("MPA"), QStringLiteral("AAC"), QStringLiteral("AC3")};

}  // namespace

void TfrmMain::buildVlcControls() {
    auto* mediaPlayer = new QFrame(this);
    mediaPlayer->setObjectName(QStringLiteral("MediaPlayerPanel"));
    mediaPlayer->hide();
    // Buttons are named by position, so MediaPlayerBtns must hold no more than these three.
    const char* const players[] = {"PlayBtn", "PauseBtn", "RewindBtn"};
    for (std::size_t i = 0; i < MediaPlayerBtns.size(); ++i) {
        MediaPlayerBtns[i] = new QPushButton(mediaPlayer);
        MediaPlayerBtns[i]->setObjectName(QString::fromLatin1(players[i]));
    }
    // The renderer, libVLC's state and the application's sound are seldom changed while
    // watching: they sit on the extra panel. libVLC's debug read-outs go right of the debug
    // panel's carrier panel.
    connect(ExtraPanel, &ExtraSettingsPanel::rendererChosen, this,
            [this] { RendererTypeRgClick(); });
    connect(ExtraPanel, &ExtraSettingsPanel::vlcMuteChosen, this,
            [this] { VLC_AudioMuteChkClick(); });
    connect(ExtraPanel, &ExtraSettingsPanel::vlcAspectRatioChosen, this,
            [this] { VLC_AspectRatioRgClick(); });
    connect(ExtraPanel, &ExtraSettingsPanel::appMuteChosen, this, [this] { AppMuteChkClick(); });
    connect(ExtraPanel, &ExtraSettingsPanel::appVolumeChosen, this, [this] { AppVolumeChange(); });

    // The caption is a child of Panel_video and fills it; VideoPanel's showCaption hides its
    // direct children while a picture is shown.
    auto* caption = new QLabel(QStringLiteral("VLC screen ----\r\nNo Video"), Panel_video);
    caption->setObjectName(QStringLiteral("Panel_videoCaption"));
    caption->setGeometry(0, 0, Panel_video->width(), Panel_video->height());
    caption->setAlignment(Qt::AlignCenter);
    // Light on the panel's near-black.
    setTextColour(caption, 0xFFFFFF);

    // The wave volume starts from its stored values; the track bar then writes its own.
    zcWaveVolume1.LeftVolume = 26213;
    zcWaveVolume1.RightVolume = 26213;
    // Each change to the stream volume is passed on to the libVLC player.
    zcWaveVolume1.OnStreamVolume = [this](int) { applyStreamVolume(); };
    AppMixer = new controls::TzcMMMixer(this);
    // An open failure is logged as "no mixer"; any other error is logged with its code.
    AppMixer->OnError = [this](controls::TzcMMMixer* mixer) {
        Log(mixer->LastError() == controls::zcMMOpenMixerError
                ? QStringLiteral("no mixer")
                : QStringLiteral("mixer error ") + QString::number(mixer->LastError()));
    };
    AppMixer->OpenMixer();
}

// Lines written while the debug panel is hidden are dropped, not queued.
void TfrmMain::vlcMemo(const QString& line) {
    if (debugPanelVisible()) {
        PanelDebug->appendVlcLog(line);
    }
}

// The playing state follows the instance count: any count above zero counts as playing.
void TfrmMain::showVlcInstanceCount() {
    ExtraPanel->showVlcInstances(VlcInstanceCount);
    setVlcPlaying(VlcInstanceCount > 0);
}

void TfrmMain::VLC_LibraryInit() {
    Log(QStringLiteral("************* VLC ****************"));
    // An unset variable gives an empty folder, which is still passed to load.
    const QString folder = qEnvironmentVariable(playback::kVlcDirVariable);
    if (!folder.isEmpty()) {
        Log(QStringLiteral("VLC folder from ") + QString::fromLatin1(playback::kVlcDirVariable) +
            QStringLiteral(": ") + folder);
    }
    const auto outcome = VlcLibrary.load(folder);
    if (outcome == playback::VlcLibrary::Outcome::LoadFailed) {
        Log(QStringLiteral("Load vlc library failed"));
        Log(VlcLibrary.loadError());
    } else {
        Log(QStringLiteral("Load vlc library succeeded"));
        if (outcome == playback::VlcLibrary::Outcome::NamesMissing) {
            Log(QStringLiteral("Some VLC functions failed to load : ") + QStringLiteral("\r\n") +
                VlcLibrary.missingNames().join(QStringLiteral("\r\n")));
        } else {
            Log(QStringLiteral("All functions succeeded to load"));
            Log(QStringLiteral("VLC Version: ") + VlcLibrary.version());
            Log(HardwareAcceleratorChk->isChecked()
                    ? QStringLiteral("Hardware acceleration is ON")
                    : QStringLiteral("Hardware acceleration is OFF"));
        }
    }
    // The libVLC renderer is withdrawn whenever loaded() is false, whichever outcome was logged
    // above.
    if (!VlcLibrary.loaded()) {
        // The receiver goes on with the graph alone.
        ExtraPanel->withdrawVlcRenderer();
        Log(QStringLiteral("libVLC playback is not available"));
    }
    Log(QString(33, QLatin1Char('*')));
}

void TfrmMain::VLC_openUDPMedia() {
    // At most one player exists; a second open request, or one made without the library, does
    // nothing.
    if (VlcPlayer || !VlcLibrary.loaded()) {
        return;
    }
    auto player = std::make_unique<playback::LibVlcPlayer>(VlcLibrary);
    vlcMemo(QString(32, QLatin1Char('*')));
    const QString address = (QStringLiteral("udp://@") + config.TsUdpAddress + QStringLiteral(":") +
                             config.TsUdpPortText)
                                .trimmed();
    player->setLocation(address);
    player->setHardwareAcceleration(HardwareAcceleratorChk->isChecked());
    player->setInstanceArguments(VlcInstanceArguments);
    player->setReportCallback([this](const QString& text) { Log(text); });
    // libVLC draws into an X11 window of its own only where Qt runs on X11.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // Set before WA_NativeWindow so that only this panel, not its ancestors, gets a native
        // window; winId() then creates it and gives libVLC its handle.
        Panel_video->setAttribute(Qt::WA_DontCreateNativeAncestors);
        Panel_video->setAttribute(Qt::WA_NativeWindow);
        player->setWindow(static_cast<std::uint32_t>(Panel_video->winId()));
    }
    QString error;
    // On a build failure the player is discarded: VlcPlayer stays empty and the instance count is
    // unchanged.
    if (!player->build(error)) {
        Log(error);
        return;
    }
    // The count rises only once a player has been built, and VlcPlayer is set after the count is
    // shown.
    ++VlcInstanceCount;
    showVlcInstanceCount();
    vlcMemo(QStringLiteral("VLC is ready to play UDP stream: ") + address);
    VlcPlayer = std::move(player);
}

void TfrmMain::VLC_btnPlayClick() {
    vlcMemo(QStringLiteral("VLC_btnPlayClick asked"));
    ++VlcPlayRequests;
    PanelDebug->showText(DebugReadout::NBVLCPlayClickTxt, QString::number(VlcPlayRequests));
    if (!VlcPlayer) {
        // The first request only opens; the next one plays.
        VLC_openUDPMedia();
        platform::delayMicroseconds(m_clock, 10000);
        if (!VlcPlayer) {
            vlcMemo(QStringLiteral("VLC can't play: no media file"));
        }
        return;
    }
    showVlcInstanceCount();
    VlcPlayer->play();
    // Track -1 is ignored, and the read-outs change only when a track changes.
    if (const int track = VlcPlayer->videoTrack(); track != VlcVideoTrack && track != -1) {
        VlcVideoTrack = track;
        PanelDebug->showText(DebugReadout::VLC_PIDvideoTxt, QString::number(track));
    }
    if (const int track = VlcPlayer->audioTrack(); track != VlcAudioTrack && track != -1) {
        VlcAudioTrack = track;
        PanelDebug->showText(DebugReadout::VLC_PIDaudioTxt, QString::number(track));
    }
    // The video size is asked for on each play until it is known.
    if (!VideoSizeKnown) {
        VLC_GetSizeBtnClick();
    }
    ExtraPanel->setVlcMuteEnabled(true);
    ExtraPanel->setVlcAspectEnabled(true);
    VlcAspectRatio = VlcPlayer->aspectRatio();
    if (VlcAspectRatio.isEmpty()) {
        VlcAspectRatio = QStringLiteral("?");
    }
    showVideoFormat(VlcAspectRatio);
    vlcMemo(QStringLiteral("Aspect ratio lu réglé à : ") + VlcAspectRatio);
    // The mute state and aspect ratio chosen on the extra panel are applied to the new playback,
    // mouse input is turned off, and the volume is applied last.
    VLC_SetMuteState();
    VLC_AspectRatioRgClick();
    VlcPlayer->setMouseInput(false);
    applyStreamVolume();
}

void TfrmMain::VLC_btnStopClick() {
    if (!VlcPlayer) {
        PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("No media"));
        return;
    }
    vlcMemo(QStringLiteral("We stop the player"));
    // Waits up to kVlcStopWaitMs for libVLC to stop, sleeping through the window's clock between
    // checks.
    VlcPlayer->stop(kVlcStopWaitMs,
                    [this](int ms) { m_clock.sleepMs(static_cast<std::uint32_t>(ms)); });
    ExtraPanel->setVlcMuteEnabled(false);
    ExtraPanel->setVlcAspectEnabled(false);
    // Player, media and instance go together.
    VlcPlayer.reset();
    forgetVlcPicture();
    // The count falls only after the player is gone, and the video track is forgotten so the next
    // play shows it again.
    --VlcInstanceCount;
    showVlcInstanceCount();
    VlcVideoTrack = -1;
    for (QPushButton* button : MediaPlayerBtns) {
        button->setEnabled(false);
    }
}

// The player only stops: it and its instance are kept, the count is unchanged, and the aspect
// control stays as it was.
void TfrmMain::stopVlcForUdpSwitch() {
    if (!VlcPlayer) {
        return;
    }
    VlcPlayer->stop(kVlcStopWaitMs,
                    [this](int ms) { m_clock.sleepMs(static_cast<std::uint32_t>(ms)); });
    forgetVlcPicture();
    ExtraPanel->setVlcMuteEnabled(false);
}

void TfrmMain::forgetVlcPicture() {
    // libVLC drew into the panel's window behind Qt's back, and its last picture stays there
    // until the panel paints itself again: at once, so the empty panel shows.
    Panel_video->repaint();
}

void TfrmMain::vlcPlayRequestStep() {
    // Acts only with UDP on (Tag 1) and a renderer other than 0. It repeats while the mute control
    // is disabled or the size is unknown, so repeated steps first open the player, then play it,
    // then retry until the size is known.
    if (UDPOnOff->Tag == 1 && ExtraPanel->renderer() != 0 &&
        (!ExtraPanel->vlcMuteEnabled() || !VideoSizeKnown)) {
        VLC_btnPlayClick();
    }
}

void TfrmMain::VLC_GetSizeBtnClick() {
    if (!VlcPlayer) {
        PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("No media"));
        return;
    }
    const QSize size = VlcPlayer->videoSize();
    const int width = size.width();
    const int height = size.height();
    // The size counts as known only when the product taken in 32 bits is not zero; 720 by 576
    // gives 414720.
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(width) *
                                  static_cast<std::uint32_t>(height)) != 0) {
        VideoSizeKnown = true;
        showVideoWidth(QString::number(width));
        showVideoHeight(QString::number(height));
    }
    // The format is chosen from the size only while item 3 is selected, and a zero height never
    // reaches the division.
    if (RgFormat->itemIndex() != 3 || height <= 0) {
        return;
    }
    // 720 by 576 gives 125, within 120 to 150, so 4/3; 1920 by 1080 gives 178, so 16/9. A value
    // such as 160 matches neither range.
    VideoAspectPercent = static_cast<int>(std::nearbyint(width * 100.0 / height));
    const auto choose = [this](const char* text, int item) {
        showVideoFormat(QString::fromLatin1(text));
        VideoFormatText = readouts.VideoFormat;
        RgFormat->setItemIndex(item);
        VideoFormatIndex = item;
    };
    if (VideoAspectPercent >= 120 && VideoAspectPercent <= 150) {
        choose("4/3", 0);
    } else if (VideoAspectPercent >= 170) {
        choose("16/9", 1);
    }
    // When the format read-out still shows "?" after the ranges, 1/1 is chosen.
    if (readouts.VideoFormat == QStringLiteral("?")) {
        choose("1/1", 2);
    }
}

void TfrmMain::VLC_GetStatsBtnClick() {
    if (!VlcPlayer) {
        PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("No media"));
        setVlcPlaying(false);
        return;
    }
    PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("media present"));
    // Statistics are read when the player plays or an instance exists.
    if (!VlcPlayer->isPlaying() && VlcInstanceCount <= 0) {
        return;
    }
    const auto stats = VlcPlayer->stats();
    if (!stats) {
        return;
    }
    // Scaled by 8000 and stored, then shown with one decimal as kb/s.
    VlcInputBitrate = stats->InputBitrate * 8000.0;
    showInputBitrate(platform::delphiFormat(QStringLiteral("%.1nkb/s"), {VlcInputBitrate}));
    if (debugPanelVisible()) {
        PanelDebug->showText(
            DebugReadout::demux_bitrateTxt,
            platform::delphiFormat(QStringLiteral("%.0n kb/s"), {stats->DemuxBitrate * 8000.0}));
    }
}

void TfrmMain::VLC_AspectRatioRgClick() {
    if (!VlcPlayer) {
        return;
    }
    // Choice 0 sets 4:3 and choice 1 sets 16:9; any other choice leaves libVLC's ratio as it is,
    // and the ratio is read back either way.
    if (ExtraPanel->vlcAspectRatio() == 0) {
        VlcPlayer->setAspectRatio("4:3");
    } else if (ExtraPanel->vlcAspectRatio() == 1) {
        VlcPlayer->setAspectRatio("16:9");
    }
    VlcAspectRatio = VlcPlayer->aspectRatio();
    if (VlcAspectRatio.isEmpty()) {
        VlcAspectRatio = QStringLiteral("?");
    }
    showVideoFormat(VlcAspectRatio);
    vlcMemo(QStringLiteral("Aspect set : ") + VlcAspectRatio);
}

void TfrmMain::VLC_AudioMuteChkClick() {
    if (!VlcPlayer) {
        return;
    }
    VLC_SetMuteState();
    UDPOnOff->setFocus();
}

void TfrmMain::VLC_SetMuteState() {
    if (!VlcPlayer) {
        return;
    }
    VlcPlayer->setMute(ExtraPanel->vlcMuted());
    VLC_GetMuteState();
}

void TfrmMain::VLC_GetMuteState() {
    if (!VlcPlayer) {
        return;
    }
    const int mute = VlcPlayer->mute();
    // Only 0 or 1 updates the check box; any other value leaves it as it was.
    if (mute == 0 || mute == 1) {
        ExtraPanel->showVlcMuted(mute == 1);
    }
}

bool TfrmMain::VLC_TakeSnapshot(const QString& file) {
    if (!VlcPlayer) {
        return false;
    }
    return VlcPlayer->takeSnapshot(file, static_cast<unsigned>(Panel_video->width()),
                                   static_cast<unsigned>(Panel_video->height()), kSnapshotWaitMs);
}

void TfrmMain::RendererTypeRgClick() {
    // Renderer 0 is the graph: feeding stops, and after 200 ms any libVLC player is stopped and
    // the video size forgotten. A graph is built only when none plays and none has been started,
    // and the feed resumes after the PIDs are set.
    if (ExtraPanel->renderer() == 0) {
        playerFeed.FeedGraph = false;
        m_clock.sleepMs(200);
        if (VlcInstanceCount > 0 && VlcPlayer) {
            VLC_btnStopClick();
            VideoSizeKnown = false;
        }
        Panel_video->hide();
        VideoCodecText = kVideoCodecs.value(ChoixCodecVideo->itemIndex(), kVideoCodecs[0]);
        AudioCodecText = kAudioCodecs.value(ChoixCodecAudio->itemIndex(), kAudioCodecs[0]);
        GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
        if (!levels.GraphPlaying && playerFeed.GraphStartCount == 0) {
            if (BuildPlaybackGraph()) {
                graphBuilt();
                V_CodecTxt->setText(QStringLiteral("V_") + VideoCodecText);
                A_CodecTxt->setText(AudioCodecText);
                PanelDebug->showText(DebugReadout::AudioDecoderCodectxt,
                                     PlaybackGraph->audioDecoderName());
                PanelDebug->showText(DebugReadout::VideoDecoderCodectxt,
                                     PlaybackGraph->videoDecoderName());
            } else {
                setGraphPlaying(false);
                playerFeed.GraphStarted = false;
            }
        }
        m_clock.sleepMs(200);
        PlaybackGraph->setPids(tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
        playerFeed.FeedGraph = true;
        SetAffichage();
        pnlVideo->show();
    } else {
        // For libVLC the graph is stopped first, UDP is switched on if it is off, and play is
        // asked only when an instance already exists.
        if (levels.GraphPlaying || playerFeed.GraphStartCount != 0) {
            playerFeed.FeedGraph = false;
            m_clock.sleepMs(200);
            stopGraphForChange();
        }
        if (UDPOnOff->Tag == 0) {
            UDPswitch();
        }
        if (VlcInstanceCount > 0 && VlcPlayer) {
            VLC_btnPlayClick();
        }
        // The libVLC panel takes the graph panel's place and size.
        Panel_video->setGeometry(pnlVideo->geometry());
        Panel_video->show();
        pnlVideo->hide();
        PanelDebug->showText(DebugReadout::AudioDecoderCodectxt,
                             QStringLiteral("VLC audio decoder"));
        PanelDebug->showText(DebugReadout::VideoDecoderCodectxt,
                             QStringLiteral("VLC video decoder"));
        SetAffichage();
    }
    // Unless AutoPID is configured as "no", the automatic PID choice is armed again after each
    // renderer change.
    if (config.AutoPID != QStringLiteral("no") && !m_programs->autoPidArmed()) {
        m_programs->setAutoPid(true);
    }
}

void TfrmMain::applyStreamVolume() {
    if (!VlcPlayer || !zcWaveVolume1.usesStreamVolume()) {
        return;
    }
    // The stream is silenced only when the mixer cannot mute the wave output itself; otherwise the
    // mixer's mute does the work.
    const bool muted =
        ExtraPanel->appMuted() && !AppMixer->IsSupportedMute(controls::zc_SRC_WAVEOUT);
    VlcPlayer->setVolume(muted ? 0 : zcWaveVolume1.streamPercent());
}

void TfrmMain::AppMuteChkClick() {
    if (AppMixer->IsSupportedMute(controls::zc_SRC_WAVEOUT)) {
        AppMixer->SetMute(controls::zc_SRC_WAVEOUT, ExtraPanel->appMuted());
        return;
    }
    Log(QStringLiteral("Mute not supported"));
    // Without a mixer mute the players' streams are silenced instead.
    applyStreamVolume();
}

void TfrmMain::AppVolumeChange() {
    // The track bar's position is cut to 16 bits and written to both channels before SetData
    // applies it.
    const auto position = static_cast<std::uint16_t>(ExtraPanel->appVolume());
    zcWaveVolume1.LeftVolume = position;
    zcWaveVolume1.RightVolume = position;
    if (!zcWaveVolume1.SetData()) {
        Log(QStringLiteral("volume not set"));
    }
}

}  // namespace frontpanel
