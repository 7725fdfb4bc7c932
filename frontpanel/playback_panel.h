#pragma once
// The playback graph's side of the front panel: building and freeing the graph on the video
// panel, the codec choices, the graph LED and counter, the picture probe and automatic format.
// libVLC and the status read-outs stay elsewhere: what they must do follows the signals below.

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "playback/graph_logic.h"
#include "receiver/ts/pid_detection.h"
#include "stream/psi_analysis.h"

class QFrame;
class QLabel;

namespace controls {
class PictureLed;
class RadioGroup;
class TzCompCanvas;
class TzGradBtn;
class TzcCheckBox;
}  // namespace controls

namespace platform {
class DelayClock;
class MessageBoxes;
}  // namespace platform

namespace playback {
class Player;
}

namespace receiver {
struct Readouts;
}

namespace stream {
class PlayerFeed;
class ReaderMailbox;
struct TsReaderState;
}  // namespace stream

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class PanelHost;
class PlayerTsFeed;
class VideoPanel;

class PlaybackPanel : public QObject {
    Q_OBJECT

  public:
    // The frames the panel's controls go on and the video panel the graph draws into;
    // `graphCanvas` and `vlcCanvas` are the two renderers' pictures the probe reads.
    struct Frames {
        QFrame* decodage;
        QFrame* instruments;
        VideoPanel* video;
        controls::TzCompCanvas* graphCanvas;
        controls::TzCompCanvas* vlcCanvas;
        ExtraSettingsPanel* extra;
        DebugPanel* debug;
    };

    // The codec read-outs and choices and the format choice are built here; the graph's LED,
    // counter and buttons with buildGraphControls, where the window builds them.
    PlaybackPanel(PanelHost& panelHost, platform::DelayClock& clock, platform::MessageBoxes& boxes,
                  stream::PlayerFeed& feed, stream::ReaderMailbox& mail,
                  const stream::TsReaderState& tsState, const stream::ProgramTable& programs,
                  const receiver::Readouts& readouts, Frames frames, QObject* parent);
    ~PlaybackPanel() override;

    void buildGraphControls();

    // The player and what it plays; null while none is built.
    const playback::Player* playbackGraph() const { return PlaybackGraph.get(); }
    std::uint16_t graphVideoPid() const { return GraphVideoPid; }
    const QString& videoCodecText() const { return VideoCodecText; }
    const QString& audioCodecText() const { return AudioCodecText; }
    int videoAspectPercent() const { return VideoAspectPercent; }
    QImage graphLastFrame() const;
    bool hardwareAcceleration() const;
    // The codecs this program's entry needs, and those of the graph built now (none without one).
    receiver::CodecIds programCodecIds(int program) const;
    std::optional<receiver::CodecIds> graphCodecIds() const;
    // The selectors' items.
    int videoCodecItem() const;
    int audioCodecItem() const;
    int formatItem() const;
    QString formatText() const;
    bool isGraphLed(const controls::PictureLed* led) const { return led == LedGraphe; }
    controls::PictureLed* graphLed() const { return LedGraphe; }

    // The graph file the next build makes, as a codec change names it; its starts are counted
    // again from none, as when the window shows.
    void nameGraphFile(const QString& file) { GraphFileName = file; }
    void restartGraphStartCount();
    // The built graph plays these PIDs and the reader feeds it.
    void feedGraph(std::uint16_t videoPid, std::uint16_t audioPid);

    // Builds the graph from GraphFileName; a non-empty error text is shown in one box.
    bool BuildPlaybackGraph();
    // Whether the video window shows a picture.
    bool PictureProbe();

  public slots:
    void FreePlaybackGraph();
    void ChangeAudioCodec();
    void ChangeVideoCodec();
    void ChoixCodecAudioClick();
    void ResetGraphBtnClick();
    void Button1Click();
    void AutomaticVideoFormat();
    // The free and the build of a codec change.
    void stopGraphForChange();
    // The show handler's build.
    void startGraphAtShow();
    // The graph renders from now on: it is built and fed.
    void startGraphRenderer();
    // The picture format of the size libVLC read.
    void chooseFormatOfVlcSize(int width, int height);
    void reselectVideoCodec();
    void showGraphLed(bool on);
    void placeCodecReadouts(int top, int height);
    // The format the layout showed is the one chosen.
    void keepShownFormat();
    void setVideoCodecItem(int item);
    void setAudioCodecItem(int item);
    void setFormatItem(int item);
    void setHardwareAcceleration(bool on);
    // The codec defaults before the first build; the handlers stay idle until it.
    void chooseDefaultCodecs();
    // The video codec is chosen again at the next change.
    void forgetVideoCodec() { VideoCodecText.clear(); }
    // The report's video codec, as its selector shows it.
    void takeVideoCodecOfItem();
    // The PIDs no longer go to a graph.
    void forgetGraphPids();
    // The selected PIDs changed: a playing graph plays them, the format is found again.
    void followPidChange(std::uint16_t videoPid, std::uint16_t audioPid);
    // A program's codecs: read-outs, selectors and one rebuild.
    void chooseProgramCodecs(const QString& videoText, const QString& audioText,
                             const QString& videoLabel, const QString& audioLabel, int videoItem,
                             int audioItem);

  signals:
    // The graph plays, or no longer.
    void graphPlayingChanged(bool on);
    // The reset button asks program 1 again, or libVLC's player again.
    void programRestartNeeded();
    void vlcRestartNeeded();
    // No graph plays: libVLC reads the picture's size.
    void vlcSizeNeeded();
    // Read-outs of the picture for the status display.
    void videoFormatRead(const QString& text);
    void videoWidthRead(const QString& text);
    void videoHeightRead(const QString& text);
    // The format selector was clicked.
    void formatClicked();

  private:
    void showGraphStartCount();
    void graphBuilt();
    void startGraphForChange(bool showDecoders, int videoPid, int audioPid);

    PanelHost& m_host;
    platform::DelayClock& m_clock;
    platform::MessageBoxes& m_boxes;
    stream::PlayerFeed& playerFeed;
    stream::ReaderMailbox& readerMail;
    const stream::TsReaderState& tsState;
    const stream::ProgramTable& programTable;
    const receiver::Readouts& readouts;
    QFrame* PanelDecodage;
    VideoPanel* pnlVideo;
    controls::TzCompCanvas* zCompCanvas3;
    controls::TzCompCanvas* zCompCanvas2;
    ExtraSettingsPanel* ExtraPanel;
    DebugPanel* PanelDebug;

    // The PIDs last given to the graph's demultiplexer, and the graph's codec choice.
    std::uint16_t GraphVideoPid = stream::NoPid;
    std::uint16_t GraphAudioPid = stream::NoPid;
    QString VideoCodecText;
    QString AudioCodecText;
    bool CodecChangeInProgress = false;
    bool AudioCodecChanging = false;
    // The playback graph on pnlVideo, and its state on the front panel.
    std::unique_ptr<playback::Player> PlaybackGraph;
    std::unique_ptr<PlayerTsFeed> m_graphFeed;
    QString GraphFileName;
    QString GraphErrorText;
    int VideoAspectPercent = 0;
    QString VideoFormatText;
    int VideoFormatIndex = 3;
    // The last build failed: the next codec change or retune builds again.
    bool m_graphBuildFailed = false;
    // The codecs of the graph built now, none while there is none.
    std::optional<playback::GraphCodecs> m_graphCodecs;

    QLabel* V_CodecTxt;
    QLabel* A_CodecTxt;
    controls::RadioGroup* ChoixCodecVideo;
    controls::RadioGroup* ChoixCodecAudio;
    controls::RadioGroup* RgFormat;
    controls::PictureLed* LedGraphe = nullptr;
    QLabel* NbGraphStartTxt = nullptr;
    controls::TzGradBtn* ResetGraphBtn = nullptr;
    controls::TzcCheckBox* HardwareAcceleratorChk = nullptr;
};

}  // namespace frontpanel
