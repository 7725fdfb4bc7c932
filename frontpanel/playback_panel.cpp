// The playback graph's side of the front panel: building and freeing the graph on the video
// panel, the codec choices, the graph LED and counter, the picture probe and automatic format.

#include "frontpanel/playback_panel.h"

#include <QCheckBox>
#include <cmath>
#include <optional>

#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "controls/toolkit.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/player_ts_feed.h"
#include "frontpanel/video_panel.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "playback/playback_graph.h"
#include "stream/player_feed.h"
#include "stream/reader_mail.h"
#include "stream/ts_reader.h"

namespace frontpanel {

using controls::RadioGroup;

namespace {

// The order matches the radio items, so itemIndex() indexes these lists directly; value() gives an
// empty string for -1 or any other index out of range.
const QStringList kVideoCodecs{QStringLiteral("Mpeg2"), QStringLiteral("H264"),
                               QStringLiteral("H265")};
const QStringList kAudioCodecs{QStringLiteral("MPA"), QStringLiteral("AAC"), QStringLiteral("AC3")};

// The empty video background, 0x00BBGGRR.
constexpr std::uint32_t kVideoGrey = 0xA4A0A0;
// libVLC's window before libVLC draws into it.
constexpr std::uint32_t kVlcEmpty = 0x000113;

// Repacks the pixel as 0x00BBGGRR so it compares with the colour constants above and matches the
// debug readout.
std::uint32_t bbggrrOf(QRgb rgb) {
    return (static_cast<std::uint32_t>(qBlue(rgb)) << 16) |
           (static_cast<std::uint32_t>(qGreen(rgb)) << 8) | static_cast<std::uint32_t>(qRed(rgb));
}

}  // namespace

PlaybackPanel::PlaybackPanel(PanelHost& panelHost, platform::DelayClock& clock,
                             platform::MessageBoxes& boxes, stream::PlayerFeed& feed,
                             stream::ReaderMailbox& mail, const stream::TsReaderState& reader,
                             const stream::ProgramTable& programs, const receiver::Readouts& shown,
                             Frames frames, QObject* parent)
    : QObject(parent),
      m_host(panelHost),
      m_clock(clock),
      m_boxes(boxes),
      playerFeed(feed),
      readerMail(mail),
      tsState(reader),
      programTable(programs),
      readouts(shown),
      PanelDecodage(frames.decodage),
      pnlVideo(frames.video),
      zCompCanvas3(frames.graphCanvas),
      zCompCanvas2(frames.vlcCanvas),
      ExtraPanel(frames.extra),
      PanelDebug(frames.debug) {
    setObjectName(QStringLiteral("PlaybackPanel"));
    V_CodecTxt = panelLabel(PanelDecodage, "V_CodecTxt", 8, 63, 80);
    A_CodecTxt = panelLabel(PanelDecodage, "A_CodecTxt", 92, 63, 80);
    ChoixCodecVideo = new RadioGroup(QStringLiteral("ChoixCodecVideo"), QStringLiteral("Video"),
                                     {"Mpeg2", "H264", "H265"}, PanelDecodage, 0);
    ChoixCodecVideo->setGeometry(8, 440, 80, 68);
    ChoixCodecVideo->onClick = [this] { ChangeVideoCodec(); };
    ChoixCodecAudio = new RadioGroup(QStringLiteral("ChoixCodecAudio"), QStringLiteral("Audio"),
                                     {"MPA", "AAC", "AC3"}, PanelDecodage, 0);
    ChoixCodecAudio->setGeometry(92, 440, 80, 68);
    ChoixCodecAudio->onClick = [this] { ChoixCodecAudioClick(); };
    RgFormat = new RadioGroup(QStringLiteral("RgFormat"), QStringLiteral("Format"),
                              {"4/3", "16/9", "1/1", "auto"}, frames.instruments, 3);
    RgFormat->setGeometry(290, 26, 66, 90);
    // The format click is only passed on; the window decides what it means.
    RgFormat->onClick = [this] { emit formatClicked(); };
}

PlaybackPanel::~PlaybackPanel() = default;

void PlaybackPanel::buildGraphControls() {
    // Must run before any graph method: every graph call below dereferences PlaybackGraph.
    // playerFeed gets a raw pointer to the feed, which this panel owns.
    PlaybackGraph = std::make_unique<playback::TDirectShowGraph>();
    m_graphFeed = std::make_unique<PlayerTsFeed>(*PlaybackGraph);
    VideoPanel* panel = pnlVideo;
    // Decoded frames go straight to the video panel captured here.
    PlaybackGraph->setFrameCallback([panel](const QImage& frame) { panel->setFrame(frame); });
    // Streaming threads never touch the window: their reports wait in the mailbox.
    PlaybackGraph->setReportCallback(
        [mailbox = &readerMail](const QString& text) { mailbox->log(text); });
    playerFeed.setPlayer(m_graphFeed.get());

    LedGraphe = new controls::PictureLed(QStringLiteral("LedGraphe"),
                                         controls::PictureLed::Family::Cyan, PanelDecodage);
    LedGraphe->move(72, 512);
    NbGraphStartTxt = panelLabel(PanelDecodage, "NbGraphStartTxt", 90, 511, 30);
    NbGraphStartTxt->setText(QStringLiteral("0"));
    ResetGraphBtn = panelButton(PanelDecodage, "ResetGraphBtn", "Reset", 122, 510);
    // Overrides panelButton's 90x24 to fit beside the LED and the counter.
    ResetGraphBtn->setGeometry(122, 510, 50, 20);
    connect(ResetGraphBtn, &QPushButton::clicked, this, &PlaybackPanel::ResetGraphBtnClick);
    connect(PanelDebug, &DebugPanel::codecsRequested, this, &PlaybackPanel::Button1Click);
    HardwareAcceleratorChk = panelCheck(PanelDecodage, "HardwareAcceleratorChk", "H-A", 130, 512);
    // Hidden, yet its state still sets hardware acceleration on every build and can be set through
    // setHardwareAcceleration.
    HardwareAcceleratorChk->hide();
}

bool PlaybackPanel::BuildPlaybackGraph() {
    // The codecs come from the graph file name, as the builder always took them.
    const playback::GraphCodecs codecs = playback::CodecsFromGraphFileName(GraphFileName);
    PlaybackGraph->setCodecs(playback::VideoCodecText(codecs.Video),
                             playback::AudioCodecText(codecs.Audio));
    PlaybackGraph->setHardwareAcceleration(HardwareAcceleratorChk->isChecked());
    const bool built = PlaybackGraph->build(GraphErrorText);
    // Error text is shown whenever it is non-empty, even after a successful build.
    if (!GraphErrorText.isEmpty()) {
        m_boxes.show(platform::BoxKind::Error, GraphErrorText);
    }
    // A failed build is tried again at the next codec change or retune.
    m_graphBuildFailed = !built;
    // m_graphCodecs holds codecs only for a graph that was actually built, so graphCodecIds
    // returns nullopt after a failed build or a free.
    m_graphCodecs.reset();
    if (built) {
        m_graphCodecs = codecs;
    }
    return built;
}

void PlaybackPanel::FreePlaybackGraph() {
    // Returns once the reader is out of its push; later pushes are refused.
    playerFeed.FeedGraph = false;
    PlaybackGraph->free();
    m_graphCodecs.reset();
    pnlVideo->clearFrame();
}

namespace {

receiver::CodecIds codecIds(const playback::GraphCodecs& codecs) {
    return {static_cast<int>(codecs.Video), static_cast<int>(codecs.Audio)};
}

}  // namespace

receiver::CodecIds PlaybackPanel::programCodecIds(int program) const {
    // The program's codec items go through the same graph file name round trip as
    // BuildPlaybackGraph, so these ids compare directly with graphCodecIds.
    const stream::ProgramSelection sel = stream::SelectProgram(programTable, program, 0);
    return codecIds(playback::CodecsFromGraphFileName(playback::GraphFileName(
        kVideoCodecs.value(sel.VideoCodecItem), kAudioCodecs.value(sel.AudioCodecItem))));
}

std::optional<receiver::CodecIds> PlaybackPanel::graphCodecIds() const {
    if (!m_graphCodecs) {
        return std::nullopt;
    }
    return codecIds(*m_graphCodecs);
}

void PlaybackPanel::showGraphStartCount() {
    NbGraphStartTxt->setText(QString::number(playerFeed.GraphStartCount.load()));
}

// GraphStartCount counts built graphs; startGraphForChange and startGraphRenderer build only while
// it is 0, so every build must pass through here and every free through stopGraphForChange.
void PlaybackPanel::graphBuilt() {
    emit graphPlayingChanged(true);
    playerFeed.GraphStarted = true;
    ++playerFeed.GraphStartCount;
    showGraphStartCount();
}

void PlaybackPanel::stopGraphForChange() {
    FreePlaybackGraph();
    // The count is kept from going below zero.
    if (playerFeed.GraphStartCount > 0) {
        --playerFeed.GraphStartCount;
    }
    showGraphStartCount();
    playerFeed.GraphStarted = false;
    emit graphPlayingChanged(false);
}

void PlaybackPanel::startGraphForChange(bool showDecoders, int videoPid, int audioPid) {
    // libVLC alone shows the programme: no graph beside it.
    if (ExtraPanel->renderer() == 1 || m_host.lockLevels().GraphPlaying ||
        playerFeed.GraphStartCount != 0) {
        return;
    }
    if (!BuildPlaybackGraph()) {
        m_host.Log(QStringLiteral("DirectShow error:") + GraphErrorText);
        emit graphPlayingChanged(false);
        playerFeed.GraphStarted = false;
        return;
    }
    graphBuilt();
    if (showDecoders) {
        PanelDebug->showText(DebugReadout::AudioDecoderCodectxt, PlaybackGraph->audioDecoderName());
        PanelDebug->showText(DebugReadout::VideoDecoderCodectxt, PlaybackGraph->videoDecoderName());
    }
    // PIDs are set before feeding is enabled, so the graph has its streams before the first
    // packets arrive.
    PlaybackGraph->setPids(videoPid, audioPid);
    playerFeed.FeedGraph = true;
}

void PlaybackPanel::startGraphAtShow() {
    // The count is reset before the check, so the build is refused only when a graph already
    // plays.
    playerFeed.GraphStartCount = 0;
    showGraphStartCount();
    CodecChangeInProgress = false;
    AudioCodecChanging = false;
    if (m_host.lockLevels().GraphPlaying || playerFeed.GraphStartCount != 0) {
        return;
    }
    if (!BuildPlaybackGraph()) {
        m_host.Log(QStringLiteral("DirectShow error"));
        emit graphPlayingChanged(false);
        playerFeed.GraphStarted = false;
        return;
    }
    m_host.debugLog(QStringLiteral("Graph started"));
    graphBuilt();
    // The first build used whatever GraphFileName held; this rebuilds with the codec of the video
    // item.
    ChangeVideoCodec();
}

void PlaybackPanel::ChangeVideoCodec() {
    // A failed last build lets a codec change go ahead even with no counted start and no playing
    // graph, so the user can retry by picking a codec.
    const bool retry = m_graphBuildFailed;
    if (playerFeed.GraphStartCount == 0 && !retry) {
        return;
    }
    const bool graphOff = !m_host.lockLevels().GraphPlaying && !retry;
    // AudioCodecChanging marks a video handler call made while ChangeAudioCodec moves the video
    // item; that call is dropped and the flag cleared, so only one call is absorbed.
    if (graphOff || AudioCodecChanging) {
        if (graphOff && VideoCodecText.isEmpty()) {
            VideoCodecText = kVideoCodecs[0];
            AudioCodecText = kAudioCodecs[0];
        }
        m_host.debugLog(QStringLiteral("Change VideoCodec Abandonné"));
        AudioCodecChanging = false;
        return;
    }
    m_host.debugLog(QStringLiteral("Change VideoCodec Demandé"));
    stopGraphForChange();
    VideoCodecText = kVideoCodecs.value(ChoixCodecVideo->itemIndex());
    // Shields ChangeAudioCodec while the audio item is set to match AudioCodecText; that handler
    // clears the flag, and it is cleared here again in case no call came.
    CodecChangeInProgress = true;
    if (const int item = kAudioCodecs.indexOf(AudioCodecText); item >= 0) {
        ChoixCodecAudio->setItemIndex(item);
    }
    CodecChangeInProgress = false;
    V_CodecTxt->setText(QStringLiteral("V_") + VideoCodecText);
    A_CodecTxt->setText(AudioCodecText);
    GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
    // The video path feeds the reader's selected PIDs; the audio path uses the PIDs last recorded
    // by followPidChange.
    startGraphForChange(true, tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
    // Format goes back to auto after each change, and chooseFormatOfVlcSize acts only on item 3.
    RgFormat->setItemIndex(3);
}

void PlaybackPanel::ChoixCodecAudioClick() {
    ChangeAudioCodec();
}

void PlaybackPanel::ChangeAudioCodec() {
    const bool retry = m_graphBuildFailed;
    if (playerFeed.GraphStartCount == 0 && !retry) {
        return;
    }
    const bool graphOff = !m_host.lockLevels().GraphPlaying && !retry;
    if (graphOff || CodecChangeInProgress) {
        // The codecs a program button or the video handler is choosing stay.
        if (graphOff && !CodecChangeInProgress) {
            VideoCodecText = kVideoCodecs[0];
            AudioCodecText = kAudioCodecs[0];
        }
        m_host.debugLog(CodecChangeInProgress
                            ? QStringLiteral("Change AudioCodec Abandonné car ChangeAudioCodecfait")
                            : QStringLiteral("Change AudioCodec Abandonné car graphe pas dispo"));
        // One-shot: the first audio call it blocks clears it.
        CodecChangeInProgress = false;
        return;
    }
    m_host.debugLog(QStringLiteral("Change AudioCodec demandé"));
    stopGraphForChange();
    AudioCodecChanging = true;
    // With no video codec chosen, the item's codec is used for this build only and cleared
    // afterwards, so ChangeVideoCodec's defaults still apply later.
    const bool videoUnset = VideoCodecText.isEmpty();
    if (const int item = kVideoCodecs.indexOf(VideoCodecText); item >= 0) {
        ChoixCodecVideo->setItemIndex(item);
    }
    if (videoUnset) {
        VideoCodecText = kVideoCodecs.value(ChoixCodecVideo->itemIndex());
    }
    AudioCodecChanging = false;
    AudioCodecText = kAudioCodecs.value(ChoixCodecAudio->itemIndex());
    V_CodecTxt->setText(VideoCodecText);
    A_CodecTxt->setText(AudioCodecText);
    GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
    startGraphForChange(false, GraphVideoPid, GraphAudioPid);
    if (videoUnset) {
        VideoCodecText.clear();
    }
    RgFormat->setItemIndex(3);
}

void PlaybackPanel::ResetGraphBtnClick() {
    // Renderer 1 is libVLC alone, so the libVLC player is restarted; any other renderer restarts
    // the program.
    if (ExtraPanel->renderer() != 1) {
        emit programRestartNeeded();
        return;
    }
    emit vlcRestartNeeded();
}

void PlaybackPanel::Button1Click() {
    PanelDebug->showCodecs(VideoCodecText + QStringLiteral("+") + AudioCodecText);
}

bool PlaybackPanel::PictureProbe() {
    const QPoint probe(100, 80);
    // present means the probed pixel differs from that renderer's empty colour; with neither
    // renderer playing it stays false and no readout is shown.
    bool present = false;
    std::optional<std::uint32_t> pixel;
    const auto probed = [&probe](controls::TzCompCanvas* canvas) {
        canvas->StartPaint();
        const QRgb shown = canvas->Pixels(probe);
        canvas->EndPaint();
        return bbggrrOf(shown);
    };
    if (m_host.lockLevels().GraphPlaying) {
        pixel = probed(zCompCanvas3);
        present = *pixel != kVideoGrey;
    }
    // With both renderers on, libVLC's picture counts.
    if (m_host.lockLevels().VlcPlaying) {
        pixel = probed(zCompCanvas2);
        present = *pixel != kVlcEmpty;
    }
    if (pixel) {
        PanelDebug->showText(DebugReadout::couleurTxt, QString::number(*pixel));
    }
    return present;
}

void PlaybackPanel::AutomaticVideoFormat() {
    if (!m_host.lockLevels().GraphPlaying) {
        emit vlcSizeNeeded();
        return;
    }
    // The sizes are reported as text; readouts is the window's copy and is read back only after
    // these emits.
    const playback::VideoPlacement size =
        playback::ResizeVideo(PlaybackGraph->videoSize(), pnlVideo->contentsRect().size(), true);
    emit videoWidthRead(QString::number(size.Width));
    emit videoHeightRead(QString::number(size.Height));
    if (size.Height > 0) {
        // Percent is width*100/height, rounded: 720x576 gives 125, which selects 4/3; 1024x576
        // gives 178, which selects 16/9; 151 to 169 selects nothing. With a zero height the
        // previous percent is reused.
        VideoAspectPercent = static_cast<int>(std::nearbyint(size.Width * 100.0 / size.Height));
    }
    const auto choose = [this](const char* text, int item) {
        emit videoFormatRead(QString::fromLatin1(text));
        RgFormat->setItemIndex(item);
        VideoFormatText = readouts.VideoFormat;
        VideoFormatIndex = RgFormat->itemIndex();
    };
    if (VideoAspectPercent >= 120 && VideoAspectPercent <= 150) {
        choose("4/3", 0);
    }
    if (VideoAspectPercent >= 170) {
        choose("16/9", 1);
    }
    // A format shown as "?" overrides any choice above and selects 1/1.
    if (readouts.VideoFormat == QStringLiteral("?")) {
        choose("1/1", 2);
    }
}

void PlaybackPanel::startGraphRenderer() {
    // The default argument falls back to the first codec when no item is selected.
    VideoCodecText = kVideoCodecs.value(ChoixCodecVideo->itemIndex(), kVideoCodecs[0]);
    AudioCodecText = kAudioCodecs.value(ChoixCodecAudio->itemIndex(), kAudioCodecs[0]);
    GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
    // A graph is built only when none plays and no start is counted. The PIDs are set and feeding
    // enabled after the wait in every case, including a failed build.
    if (!m_host.lockLevels().GraphPlaying && playerFeed.GraphStartCount == 0) {
        if (BuildPlaybackGraph()) {
            graphBuilt();
            V_CodecTxt->setText(QStringLiteral("V_") + VideoCodecText);
            A_CodecTxt->setText(AudioCodecText);
            PanelDebug->showText(DebugReadout::AudioDecoderCodectxt,
                                 PlaybackGraph->audioDecoderName());
            PanelDebug->showText(DebugReadout::VideoDecoderCodectxt,
                                 PlaybackGraph->videoDecoderName());
        } else {
            emit graphPlayingChanged(false);
            playerFeed.GraphStarted = false;
        }
    }
    // Blocks the calling thread for 200 ms through the delay clock.
    m_clock.sleepMs(200);
    PlaybackGraph->setPids(tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
    playerFeed.FeedGraph = true;
}

void PlaybackPanel::chooseFormatOfVlcSize(int width, int height) {
    // Acts only in auto mode with a positive height; for example 1920x1080 gives 178, which
    // selects 16/9.
    if (RgFormat->itemIndex() != 3 || height <= 0) {
        return;
    }
    VideoAspectPercent = static_cast<int>(std::nearbyint(width * 100.0 / height));
    const auto choose = [this](const char* text, int item) {
        emit videoFormatRead(QString::fromLatin1(text));
        VideoFormatText = readouts.VideoFormat;
        RgFormat->setItemIndex(item);
        VideoFormatIndex = item;
    };
    if (VideoAspectPercent >= 120 && VideoAspectPercent <= 150) {
        choose("4/3", 0);
    } else if (VideoAspectPercent >= 170) {
        choose("16/9", 1);
    }
    if (readouts.VideoFormat == QStringLiteral("?")) {
        choose("1/1", 2);
    }
}

void PlaybackPanel::reselectVideoCodec() {
    // One rebuild with the codec chosen: passing through another item would first build, and
    // at once free, a graph for a codec nobody chose.
    if (ChoixCodecVideo->itemIndex() < 0) {
        // With no item selected, selecting item 0 is the one change, and its click handler does
        // the rebuild.
        ChoixCodecVideo->setItemIndex(0);
    } else {
        ChangeVideoCodec();
    }
}

QImage PlaybackPanel::graphLastFrame() const {
    return PlaybackGraph->lastFrame();
}

bool PlaybackPanel::hardwareAcceleration() const {
    return HardwareAcceleratorChk->isChecked();
}

void PlaybackPanel::setHardwareAcceleration(bool on) {
    HardwareAcceleratorChk->setChecked(on);
}

int PlaybackPanel::videoCodecItem() const {
    return ChoixCodecVideo->itemIndex();
}

int PlaybackPanel::audioCodecItem() const {
    return ChoixCodecAudio->itemIndex();
}

int PlaybackPanel::formatItem() const {
    return RgFormat->itemIndex();
}

QString PlaybackPanel::formatText() const {
    return RgFormat->itemText();
}

void PlaybackPanel::setVideoCodecItem(int item) {
    ChoixCodecVideo->setItemIndex(item);
}

void PlaybackPanel::setAudioCodecItem(int item) {
    ChoixCodecAudio->setItemIndex(item);
}

void PlaybackPanel::setFormatItem(int item) {
    RgFormat->setItemIndex(item);
}

void PlaybackPanel::showGraphLed(bool on) {
    if (LedGraphe->isOn() != on) {
        // Toggles only on a difference, so repeating the same state changes nothing.
        LedGraphe->toggle();
    }
}

void PlaybackPanel::placeCodecReadouts(int top, int height) {
    V_CodecTxt->setGeometry(8, top, 80, height);
    A_CodecTxt->setGeometry(92, top, 80, height);
}

void PlaybackPanel::keepShownFormat() {
    VideoFormatText = readouts.VideoFormat;
    VideoFormatIndex = RgFormat->itemIndex();
}

void PlaybackPanel::restartGraphStartCount() {
    playerFeed.GraphStartCount = 0;
}

void PlaybackPanel::feedGraph(std::uint16_t videoPid, std::uint16_t audioPid) {
    PlaybackGraph->setPids(videoPid, audioPid);
    playerFeed.FeedGraph = true;
}

void PlaybackPanel::chooseDefaultCodecs() {
    VideoCodecText = QStringLiteral("Mpeg2");
    AudioCodecText = QStringLiteral("MPA");
    GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
    // Both flags arm the next handler calls to be dropped: one video call through
    // AudioCodecChanging and one audio call through CodecChangeInProgress.
    CodecChangeInProgress = true;
    AudioCodecChanging = true;
}

void PlaybackPanel::takeVideoCodecOfItem() {
    // Items outside 0 to 2, including -1, leave VideoCodecText as it was.
    if (const int item = ChoixCodecVideo->itemIndex(); item >= 0 && item < 3) {
        VideoCodecText = kVideoCodecs[item];
    }
}

void PlaybackPanel::forgetGraphPids() {
    // NoPid until followPidChange records the PIDs actually given to a playing graph.
    GraphVideoPid = stream::NoPid;
    GraphAudioPid = stream::NoPid;
}

void PlaybackPanel::followPidChange(std::uint16_t videoPid, std::uint16_t audioPid) {
    // PIDs are recorded only while the graph plays; the format returns to auto in every case.
    if (m_host.lockLevels().GraphPlaying) {
        PlaybackGraph->setPids(videoPid, audioPid);
        GraphAudioPid = audioPid;
        GraphVideoPid = videoPid;
    }
    RgFormat->setItemIndex(3);
}

void PlaybackPanel::chooseProgramCodecs(const QString& videoText, const QString& audioText,
                                        const QString& videoLabel, const QString& audioLabel,
                                        int videoItem, int audioItem) {
    VideoCodecText = videoText;
    AudioCodecText = audioText;
    V_CodecTxt->setText(videoLabel);
    A_CodecTxt->setText(audioLabel);
    // The audio handler waits while the codecs are being chosen; the video one rebuilds the
    // graph, also when its item stays.
    CodecChangeInProgress = true;
    ChoixCodecAudio->setItemIndex(audioItem);
    // Cleared so the video handler reached below is not dropped as one set off by an audio change.
    AudioCodecChanging = false;
    if (ChoixCodecVideo->itemIndex() == videoItem) {
        ChangeVideoCodec();
    } else {
        ChoixCodecVideo->setItemIndex(videoItem);
    }
    CodecChangeInProgress = false;
    RgFormat->setItemIndex(3);
}

}  // namespace frontpanel
