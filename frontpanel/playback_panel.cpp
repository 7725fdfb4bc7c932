// The playback graph's side of the front panel: building and freeing the graph on the video
// panel, the codec choices, the graph LED and counter, the picture probe and automatic format.

#include <QCheckBox>
#include <cmath>
#include <optional>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "playback/playback_graph.h"

namespace frontpanel {

namespace {

const QStringList kVideoCodecs{QStringLiteral("Mpeg2"), QStringLiteral("H264"),
                               QStringLiteral("H265")};
const QStringList kAudioCodecs{QStringLiteral("MPA"), QStringLiteral("AAC"), QStringLiteral("AC3")};

// The empty video background, 0x00BBGGRR.
constexpr std::uint32_t kVideoGrey = 0xA4A0A0;
// libVLC's window before libVLC draws into it.
constexpr std::uint32_t kVlcEmpty = 0x000113;

std::uint32_t bbggrrOf(QRgb rgb) {
    return (static_cast<std::uint32_t>(qBlue(rgb)) << 16) |
           (static_cast<std::uint32_t>(qGreen(rgb)) << 8) | static_cast<std::uint32_t>(qRed(rgb));
}

}  // namespace

void TfrmMain::buildPlaybackControls() {
    PlaybackGraph = std::make_unique<playback::TDirectShowGraph>();
    m_graphFeed = std::make_unique<PlayerTsFeed>(*PlaybackGraph);
    VideoPanel* panel = pnlVideo;
    PlaybackGraph->setFrameCallback([panel](const QImage& frame) { panel->setFrame(frame); });
    // Streaming threads never touch the window: their reports wait in the mailbox.
    PlaybackGraph->setReportCallback([this](const QString& text) { readerMail.log(text); });
    playerFeed.setPlayer(m_graphFeed.get());

    LedGraphe = new controls::PictureLed(QStringLiteral("LedGraphe"),
                                         controls::PictureLed::Family::Cyan, PanelDecodage);
    LedGraphe->move(72, 512);
    NbGraphStartTxt = panelLabel(PanelDecodage, "NbGraphStartTxt", 90, 511, 30);
    NbGraphStartTxt->setText(QStringLiteral("0"));
    ResetGraphBtn = panelButton(PanelDecodage, "ResetGraphBtn", "Reset", 122, 510);
    ResetGraphBtn->setGeometry(122, 510, 50, 20);
    connect(ResetGraphBtn, &QPushButton::clicked, this, &TfrmMain::ResetGraphBtnClick);
    connect(PanelDebug, &DebugPanel::codecsRequested, this, &TfrmMain::Button1Click);
    HardwareAcceleratorChk = panelCheck(PanelDecodage, "HardwareAcceleratorChk", "H-A", 130, 512);
    HardwareAcceleratorChk->hide();
}

bool TfrmMain::BuildPlaybackGraph() {
    // The codecs come from the graph file name, as the builder always took them.
    const playback::GraphCodecs codecs = playback::CodecsFromGraphFileName(GraphFileName);
    PlaybackGraph->setCodecs(playback::VideoCodecText(codecs.Video),
                             playback::AudioCodecText(codecs.Audio));
    PlaybackGraph->setHardwareAcceleration(HardwareAcceleratorChk->isChecked());
    const bool built = PlaybackGraph->build(GraphErrorText);
    if (!GraphErrorText.isEmpty()) {
        m_boxes.show(platform::BoxKind::Error, GraphErrorText);
    }
    // A failed build is tried again at the next codec change or retune.
    m_graphBuildFailed = !built;
    m_graphCodecs.reset();
    if (built) {
        m_graphCodecs = codecs;
    }
    return built;
}

void TfrmMain::FreePlaybackGraph() {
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

receiver::CodecIds TfrmMain::programCodecIds(int program) const {
    const stream::ProgramSelection sel =
        stream::SelectProgram(m_programs->programsFound(), program, 0);
    return codecIds(playback::CodecsFromGraphFileName(playback::GraphFileName(
        kVideoCodecs.value(sel.VideoCodecItem), kAudioCodecs.value(sel.AudioCodecItem))));
}

std::optional<receiver::CodecIds> TfrmMain::graphCodecIds() const {
    if (!m_graphCodecs) {
        return std::nullopt;
    }
    return codecIds(*m_graphCodecs);
}

void TfrmMain::showGraphStartCount() {
    NbGraphStartTxt->setText(QString::number(playerFeed.GraphStartCount.load()));
}

void TfrmMain::graphBuilt() {
    m_lockStatus->setGraphPlaying(true);
    playerFeed.GraphStarted = true;
    ++playerFeed.GraphStartCount;
    showGraphStartCount();
}

void TfrmMain::stopGraphForChange() {
    FreePlaybackGraph();
    if (playerFeed.GraphStartCount > 0) {
        --playerFeed.GraphStartCount;
    }
    showGraphStartCount();
    playerFeed.GraphStarted = false;
    m_lockStatus->setGraphPlaying(false);
}

void TfrmMain::startGraphForChange(bool showDecoders, int videoPid, int audioPid) {
    // libVLC alone shows the programme: no graph beside it.
    if (ExtraPanel->renderer() == 1 || levels.GraphPlaying || playerFeed.GraphStartCount != 0) {
        return;
    }
    if (!BuildPlaybackGraph()) {
        Log(QStringLiteral("DirectShow error:") + GraphErrorText);
        m_lockStatus->setGraphPlaying(false);
        playerFeed.GraphStarted = false;
        return;
    }
    graphBuilt();
    if (showDecoders) {
        PanelDebug->showText(DebugReadout::AudioDecoderCodectxt, PlaybackGraph->audioDecoderName());
        PanelDebug->showText(DebugReadout::VideoDecoderCodectxt, PlaybackGraph->videoDecoderName());
    }
    PlaybackGraph->setPids(videoPid, audioPid);
    playerFeed.FeedGraph = true;
}

void TfrmMain::startGraphAtShow() {
    playerFeed.GraphStartCount = 0;
    showGraphStartCount();
    CodecChangeInProgress = false;
    AudioCodecChanging = false;
    if (levels.GraphPlaying || playerFeed.GraphStartCount != 0) {
        return;
    }
    if (!BuildPlaybackGraph()) {
        Log(QStringLiteral("DirectShow error"));
        m_lockStatus->setGraphPlaying(false);
        playerFeed.GraphStarted = false;
        return;
    }
    debugLog(QStringLiteral("Graph started"));
    graphBuilt();
    ChangeVideoCodec();
}

void TfrmMain::ChangeVideoCodec() {
    const bool retry = m_graphBuildFailed;
    if (playerFeed.GraphStartCount == 0 && !retry) {
        return;
    }
    const bool graphOff = !levels.GraphPlaying && !retry;
    if (graphOff || AudioCodecChanging) {
        if (graphOff && VideoCodecText.isEmpty()) {
            VideoCodecText = kVideoCodecs[0];
            AudioCodecText = kAudioCodecs[0];
        }
        debugLog(QStringLiteral("Change VideoCodec Abandonné"));
        AudioCodecChanging = false;
        return;
    }
    debugLog(QStringLiteral("Change VideoCodec Demandé"));
    stopGraphForChange();
    VideoCodecText = kVideoCodecs.value(ChoixCodecVideo->itemIndex());
    CodecChangeInProgress = true;
    if (const int item = kAudioCodecs.indexOf(AudioCodecText); item >= 0) {
        ChoixCodecAudio->setItemIndex(item);
    }
    CodecChangeInProgress = false;
    V_CodecTxt->setText(QStringLiteral("V_") + VideoCodecText);
    A_CodecTxt->setText(AudioCodecText);
    GraphFileName = playback::GraphFileName(VideoCodecText, AudioCodecText);
    startGraphForChange(true, tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
    RgFormat->setItemIndex(3);
}

void TfrmMain::ChoixCodecAudioClick() {
    ChangeAudioCodec();
}

void TfrmMain::ChangeAudioCodec() {
    const bool retry = m_graphBuildFailed;
    if (playerFeed.GraphStartCount == 0 && !retry) {
        return;
    }
    const bool graphOff = !levels.GraphPlaying && !retry;
    if (graphOff || CodecChangeInProgress) {
        // The codecs a program button or the video handler is choosing stay.
        if (graphOff && !CodecChangeInProgress) {
            VideoCodecText = kVideoCodecs[0];
            AudioCodecText = kAudioCodecs[0];
        }
        debugLog(CodecChangeInProgress
                     ? QStringLiteral("Change AudioCodec Abandonné car ChangeAudioCodecfait")
                     : QStringLiteral("Change AudioCodec Abandonné car graphe pas dispo"));
        CodecChangeInProgress = false;
        return;
    }
    debugLog(QStringLiteral("Change AudioCodec demandé"));
    stopGraphForChange();
    AudioCodecChanging = true;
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

void TfrmMain::ResetGraphBtnClick() {
    if (ExtraPanel->renderer() != 1) {
        m_programs->SetProgramClick(1);
        return;
    }
    m_renderer->VLC_btnStopClick();
    m_clock.sleepMs(100);
    m_renderer->forgetVideoSize();
    m_renderer->VLC_btnPlayClick();
}

void TfrmMain::Button1Click() {
    PanelDebug->showCodecs(VideoCodecText + QStringLiteral("+") + AudioCodecText);
}

bool TfrmMain::PictureProbe() {
    const QPoint probe(100, 80);
    bool present = false;
    std::optional<std::uint32_t> pixel;
    const auto probed = [&probe](controls::TzCompCanvas* canvas) {
        canvas->StartPaint();
        const QRgb shown = canvas->Pixels(probe);
        canvas->EndPaint();
        return bbggrrOf(shown);
    };
    if (levels.GraphPlaying) {
        pixel = probed(zCompCanvas3);
        present = *pixel != kVideoGrey;
    }
    // With both renderers on, libVLC's picture counts.
    if (levels.VlcPlaying) {
        pixel = probed(zCompCanvas2);
        present = *pixel != kVlcEmpty;
    }
    if (pixel) {
        PanelDebug->showText(DebugReadout::couleurTxt, QString::number(*pixel));
    }
    return present;
}

void TfrmMain::AutomaticVideoFormat() {
    if (!levels.GraphPlaying) {
        m_renderer->VLC_GetSizeBtnClick();
        return;
    }
    const playback::VideoPlacement size =
        playback::ResizeVideo(PlaybackGraph->videoSize(), pnlVideo->contentsRect().size(), true);
    showVideoWidth(QString::number(size.Width));
    showVideoHeight(QString::number(size.Height));
    if (size.Height > 0) {
        VideoAspectPercent = static_cast<int>(std::nearbyint(size.Width * 100.0 / size.Height));
    }
    const auto choose = [this](const char* text, int item) {
        showVideoFormat(QString::fromLatin1(text));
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
    if (readouts.VideoFormat == QStringLiteral("?")) {
        choose("1/1", 2);
    }
}

void TfrmMain::startGraphRenderer() {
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
            m_lockStatus->setGraphPlaying(false);
            playerFeed.GraphStarted = false;
        }
    }
    m_clock.sleepMs(200);
    PlaybackGraph->setPids(tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
    playerFeed.FeedGraph = true;
}

void TfrmMain::chooseFormatOfVlcSize(int width, int height) {
    if (RgFormat->itemIndex() != 3 || height <= 0) {
        return;
    }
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
    if (readouts.VideoFormat == QStringLiteral("?")) {
        choose("1/1", 2);
    }
}

void TfrmMain::buildCodecControls() {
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
                              {"4/3", "16/9", "1/1", "auto"}, PanelInstruments, 3);
    RgFormat->setGeometry(290, 26, 66, 90);
    pnlVideoCaption = new QLabel(pnlVideo);
    pnlVideoCaption->setObjectName(QStringLiteral("pnlVideoCaption"));
    pnlVideoCaption->setGeometry(0, 0, pnlVideo->width(), pnlVideo->height());
    pnlVideoCaption->setAlignment(Qt::AlignCenter);
}

void TfrmMain::playSelectedPids() {
    // The old station's picture goes grey at once; the next frame covers it.
    zCompCanvas3->StartPaint();
    QPainter* canvas = zCompCanvas3->Canvas();
    canvas->fillRect(pnlVideo->rect(), platform::winColor(0xA4A0A0));
    zCompCanvas3->EndPaint();
    if (levels.GraphPlaying) {
        const std::uint16_t video = tsState.SelectedVideoPid.load();
        const std::uint16_t audio = tsState.SelectedAudioPid.load();
        PlaybackGraph->setPids(video, audio);
        GraphAudioPid = audio;
        GraphVideoPid = video;
    }
    RgFormat->setItemIndex(3);
}

void TfrmMain::applyProgramCodecs(const stream::ProgramSelection& sel) {
    VideoCodecText = sel.VideoCodecText;
    AudioCodecText = sel.AudioCodecText;
    V_CodecTxt->setText(sel.VideoCodecLabel);
    A_CodecTxt->setText(sel.AudioCodecLabel);
    // The audio handler waits while the codecs are being chosen; the video one rebuilds the
    // graph, also when its item stays.
    CodecChangeInProgress = true;
    ChoixCodecAudio->setItemIndex(sel.AudioCodecItem);
    AudioCodecChanging = false;
    if (ChoixCodecVideo->itemIndex() == sel.VideoCodecItem) {
        ChangeVideoCodec();
    } else {
        ChoixCodecVideo->setItemIndex(sel.VideoCodecItem);
    }
    CodecChangeInProgress = false;
    RgFormat->setItemIndex(3);
}

}  // namespace frontpanel
