#pragma once
// libVLC's side of the front panel: the library start-up, the player on Panel_video fed by the
// UDP output, its read-outs, the renderer choice between the graph and libVLC, and the
// application's mute and volume over the sound card's mixer. The graph and the UDP output stay
// the window's: what they must do follows the signals below.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "controls/zmm.h"
#include "playback/vlc_library.h"

class QFrame;
class QPushButton;
class QWidget;

namespace platform {
class DelayClock;
}

namespace playback {
class LibVlcPlayer;
}

namespace receiver {
struct ConfigSetup;
}

namespace stream {
class PlayerFeed;
}

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class PanelHost;
class VideoPanel;

class RendererPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel asks of the window's other controls.
    struct Queries {
        // The graph's hardware-acceleration box is checked.
        std::function<bool()> hardwareAcceleration;
        // The UDP switch's tag: 1 while the output is on.
        std::function<int()> udpSwitchTag;
    };

    // The player draws into `playerFrame`; the graph's `graphFrame` takes its place when the
    // graph renders. The hidden media player buttons go on `window`.
    RendererPanel(PanelHost& panelHost, platform::DelayClock& clock,
                  const receiver::ConfigSetup& settings, stream::PlayerFeed& feed, Queries queries,
                  QWidget* window, QFrame* playerFrame, VideoPanel* graphFrame,
                  ExtraSettingsPanel* extra, DebugPanel* debug);
    ~RendererPanel() override;

    const playback::LibVlcPlayer* vlcPlayer() const { return VlcPlayer.get(); }
    int vlcInstanceCount() const { return VlcInstanceCount; }
    double vlcInputBitrate() const { return VlcInputBitrate; }
    bool videoSizeKnown() const { return VideoSizeKnown; }
    const controls::TzcWaveVolume& waveVolume() const { return zcWaveVolume1; }
    bool libraryLoaded() const { return VlcLibrary.loaded(); }
    // Options of each new libVLC instance.
    void useVlcOptions(const QStringList& options) { VlcInstanceArguments = options; }

    // A PNG of libVLC's picture, as large as Panel_video, in `file`; false when libVLC does not
    // play or no complete file came within a second.
    bool VLC_TakeSnapshot(const QString& file);

  public slots:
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
    // The UDP switch's stop: the player stops but stays.
    void stopVlcForUdpSwitch();
    // The play request of each TS-locked tick until libVLC's playback is confirmed.
    void vlcPlayRequestStep();
    // The next play reads the picture's size again.
    void forgetVideoSize() { VideoSizeKnown = false; }
    // The bitrate read last is no longer the stream's.
    void forgetInputBitrate() { VlcInputBitrate = 0; }
    // The tracks read last are no longer the stream's.
    void forgetTracks();
    // The exit releases libVLC's slots.
    void unloadLibrary();

  signals:
    // libVLC has an instance playing, or none any more.
    void playingChanged(bool on);
    // Read-outs of the picture and the stream for the status display.
    void videoFormatRead(const QString& text);
    void videoWidthRead(const QString& text);
    void videoHeightRead(const QString& text);
    void inputBitrateRead(const QString& text);
    // libVLC gave the picture's size: the format may follow it.
    void videoSizeRead(int width, int height);
    // The mute was applied: the focus goes back to the UDP switch.
    void muteApplied();
    // The graph renders from now on: it is built and fed (the reader's feed is off meanwhile).
    void graphRendererChosen();
    // libVLC renders from now on: a graph built is stopped.
    void graphStopNeeded();
    // libVLC reads the UDP output, which is off.
    void udpOutputNeeded();
    // The video panels changed: the layout follows.
    void layoutNeeded();
    // The renderer changed: the automatic PIDs follow.
    void rendererChanged();

  private:
    void vlcMemo(const QString& line);
    void showVlcInstanceCount();
    // The volume and mute of the players' streams, when no mixer control carries them.
    void applyStreamVolume();
    // The video panel shows itself again once libVLC no longer draws on it.
    void forgetVlcPicture();

    PanelHost& m_host;
    platform::DelayClock& m_clock;
    const receiver::ConfigSetup& config;
    stream::PlayerFeed& playerFeed;
    Queries m_queries;
    QFrame* Panel_video;
    VideoPanel* pnlVideo;
    ExtraSettingsPanel* ExtraPanel;
    DebugPanel* PanelDebug;

    playback::VlcLibrary VlcLibrary;
    std::unique_ptr<playback::LibVlcPlayer> VlcPlayer;
    // Options of each new libVLC instance (none in the receiver; tests choose dummy outputs).
    QStringList VlcInstanceArguments;
    bool VideoSizeKnown = false;
    QString VlcAspectRatio = QStringLiteral("?");
    int VlcPlayRequests = 0;
    int VlcVideoTrack = -1;
    int VlcAudioTrack = -1;
    int VlcInstanceCount = 0;
    double VlcInputBitrate = 0;
    controls::TzcWaveVolume zcWaveVolume1;
    // The hidden media-player panel's PlayBtn, PauseBtn and RewindBtn; a stop disables them.
    std::array<QPushButton*, 3> MediaPlayerBtns{};
    controls::TzcMMMixer* AppMixer;
};

}  // namespace frontpanel
