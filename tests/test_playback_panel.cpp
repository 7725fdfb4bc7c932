// The front panel playing the simulated station: TS reader -> player feed -> GStreamer graph ->
// the video panel, with the codec and programme changes and the exit.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/tuning_panel.h"
#include "playback/playback_graph.h"
#include "sim/sim_time.h"
#include "sim/ts_source.h"
#include "tests/open_descriptors.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

using kvtest::openDescriptors;

QString streamPath(const char* name) {
    return QStringLiteral(KV_STREAM_DIR "/") + name;
}

// The default station playing a generated stream; none without ffmpeg's streams.
std::optional<sim::Scenario> stationPlaying(const char* stream) {
    if (!QFile::exists(streamPath(stream))) {
        return std::nullopt;
    }
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].transportStreams = {streamPath(stream).toStdString()};
    return scenario;
}

#define NEED(scenario) \
    if (!(scenario))   \
    GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)"

struct Station {
    explicit Station(const sim::Scenario& scenario)
        : run(scenario, {}, kvtest::programIn(withSettings(dir))) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        run.form->FormShow();
        kvtest::settle(*run.form);
    }
    ~Station() {
        if (!exited) {
            run.form->btnExitClick();
        }
    }
    // The station's time runs at the real pace: the graph plays the stream by its clock.
    void runFor(int ms) {
        for (int t = 0; t < ms; t += 20) {
            time.advance(std::chrono::milliseconds(20));
            run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
            // Once the reader runs the ticks stop: a tick that finds no bytes rebuilds the graph,
            // and the test's steps are not the reader's.
            if (!kvtest::tsReaderLink(*run.form).readerState().TsThreadRunning.load()) {
                kvtest::tick(*run.form);
            }
        }
    }
    template <typename Pred>
    bool runUntil(Pred pred, int limitMs = 10000) {
        for (int t = 0; t < limitMs && !pred(); t += 100) {
            runFor(100);
        }
        return pred();
    }
    // A tenth of a second of the station's time by hand, then a measurement tick and an
    // analysis tick.
    void step() {
        time.advance(std::chrono::milliseconds(100));
        run.library.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        kvtest::tick(*run.form);
        run.form->findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate.
    static QString withSettings(const QTemporaryDir& folder) {
        QFile file(folder.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n") +
                   kvtest::kAutoStandard);
        return folder.path();
    }
    const playback::TDirectShowGraph& graph() {
        return dynamic_cast<const playback::TDirectShowGraph&>(
            *kvtest::playbackPanel(*run.form)->playbackGraph());
    }

    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
    bool exited = false;
};

TEST(PlaybackPanel, TheStationsPictureAndSoundComeThroughTheWholeChain) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::shownText(form, "NbGraphStartTxt"), "1");
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 1);
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 3; }));
    EXPECT_EQ(graph.videoSize(), QSize(192, 108));
    EXPECT_TRUE(s.runUntil([&] { return graph.audioBufferCount() > 0; }));
    EXPECT_EQ(kvtest::shownText(form, "VideoDecoderCodectxt"), "avdec_h264");
    EXPECT_EQ(kvtest::shownText(form, "AudioDecoderCodectxt"), "avdec_mp2float");
    EXPECT_EQ(graph.flowingVideoPid(), 0x100);
    EXPECT_TRUE(s.run.boxes.texts.isEmpty()) << s.run.boxes.texts.join('|').toStdString();

    // The tick's probe finds the picture and the format follows its size.
    kvtest::control(form, "VideoGlassPanel")->show();
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoFormat("?");
    // A tick that happens to see no new bytes (a busy machine) clears the texts and rebuilds
    // the graph, and the new graph waits for the next key frame; a later tick fills them.
    kvtest::tick(form);
    for (int i = 0; i < 150 && kvtest::shownText(form, "largeurTxt") != "192"; ++i) {
        s.runFor(100);
        kvtest::tick(form);
    }
    EXPECT_EQ(kvtest::shownText(form, "largeurTxt"), "192");
    EXPECT_EQ(kvtest::shownText(form, "hauteurTxt"), "108");
    EXPECT_EQ(kvtest::shownText(form, "FormatTxt"), "16/9");
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RgFormat")->itemIndex(), 1);
    EXPECT_NE(kvtest::shownText(form, "couleurTxt"), QString::number(0xA4A0A0));
}

TEST(PlaybackPanel, ThePanelPaintsTheDecodedFrame) {
#ifdef __SANITIZE_THREAD__
    // Qt scales the painted picture on its own thread pool, which is not built for the race
    // checker; the painting is checked by the other builds.
    GTEST_SKIP() << "Qt's image scaling threads under ThreadSanitizer";
#endif
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    ASSERT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 3; }));
    s.runFor(200);
    QWidget* video = kvtest::control(form, "pnlVideo");
    const QImage shot = video->grab().toImage();
    const QRect inside = video->contentsRect().adjusted(4, 4, -4, -4);
    QSet<QRgb> colours;
    for (int y = inside.top(); y < inside.bottom(); y += 7) {
        for (int x = inside.left(); x < inside.right(); x += 7) {
            colours.insert(shot.pixel(x, y));
        }
    }
    // The test pattern has many colours; the empty panel one.
    EXPECT_GT(colours.size(), 20);
    EXPECT_FALSE(colours.contains(video->palette().color(QPalette::Window).rgb()));
}

namespace {

int coloursIn(const QImage& shot, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            colours.insert(shot.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The share of the area in strong colours: the test pattern's bars, not the grey of an empty
// video window and its caption.
double colouredShare(const QImage& shot, const QRect& area) {
    int coloured = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            coloured += spread > 80 ? 1 : 0;
            ++all;
        }
    }
    return all > 0 ? double(coloured) / all : 0;
}

QRect inWindow(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

}  // namespace

// The whole window as the user sees it in both views, the station playing: the video window
// shows the picture and the instrument row its read-outs and gauges.
TEST(PlaybackPanel, AScreenshotOfBothViewsShowsThePictureAndTheInstruments) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    form.show();
    // A screen that holds the whole window: the offscreen one is small.
    kvtest::windowViews(form).useScreenSize(1920, 1080);
    ASSERT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 3; }));
    kvtest::tick(form);
    for (const int expert : {0, 1}) {
        SCOPED_TRACE(expert == 1 ? "expert view" : "video view");
        if (kvtest::windowViews(form).expertTag() != expert) {
            kvtest::windowViews(form).ExpertOnOffClick();
        }
        // A tick that rebuilt the graph leaves the window empty, or grey with the decoder's
        // guesses, until the next key frame.
        const QWidget* picture = kvtest::control(form, "pnlVideo");
        ASSERT_TRUE(picture->isVisible());
        const QRect video = inWindow(picture, &form).adjusted(8, 8, -8, -8);
        double share = 0;
        s.runUntil(
            [&] {
                share = colouredShare(form.grab().toImage(), video);
                return share > 0.3;
            },
            15000);
        EXPECT_GT(share, 0.3);
        const QImage shot = form.grab().toImage();

        ASSERT_TRUE(kvtest::control(form, "PanelInstruments")->isVisible());
        const QRegularExpression number(QStringLiteral("\\d"));
        for (const char* name :
             {"DemodStateTxt", "FecTxt", "StNoise", "StNiveaudBm", "ComputedTSBitrateTxt"}) {
            const auto* readOut = kvtest::control<QLabel>(form, name);
            EXPECT_TRUE(readOut->isVisible()) << readOut->objectName().toStdString();
            EXPECT_TRUE(readOut->text().contains(number))
                << readOut->objectName().toStdString() << " \"" << readOut->text().toStdString()
                << "\"";
        }
        // A painted gauge has its dial, scale and needle; an unpainted one a single colour.
        for (const char* name : {"MeterNoise", "MeterLevel1", "PanelCarrierLock"}) {
            const QWidget* gauge = kvtest::control(form, name);
            EXPECT_GT(coloursIn(shot, inWindow(gauge, &form)), 4)
                << gauge->objectName().toStdString();
        }
    }
}

TEST(PlaybackPanel, ProgrammesOfTheMultiplexPlayWithTheirCodecs) {
    const auto scenario = stationPlaying("multi.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    // The channel carries the SDT only every two seconds or so, later than the first blocks
    // the capture keeps: the detection armed at the start names the programmes all the same.
    const auto fourthFound = [&] {
        return form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[2].Name == "Fourth";
    };
    EXPECT_TRUE(s.runUntil([&] { return !kvtest::pressed(form, "AutoPIDbtn"); }, 20000));
    ASSERT_TRUE(fourthFound())
        << kvtest::control<QPlainTextEdit>(form, "Memo2")->toPlainText().toStdString();

    struct Case {
        int Button;
        const char* Video;
        const char* Audio;
        int VideoPid;
        const char* Decoder;
    };
    const Case cases[] = {
        {2, "H265", "AAC", 0x103, "avdec_h265"},
        {1, "Mpeg2", "AC3", 0x101, "avdec_mpeg2video"},
        {3, "H264", "MPA", 0x105, "avdec_h264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Video);
        const int builds = graph.buildCount();
        form.findChild<frontpanel::ProgramsPanel*>()->SetProgramClick(c.Button);
        EXPECT_GT(graph.buildCount(), builds);
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemText(),
                  c.Video);
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecAudio")->itemText(),
                  c.Audio);
        EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
        EXPECT_EQ(kvtest::shownText(form, "NbGraphStartTxt"), "1");
        // The decoding of each codec is the graph's own test; here the programme's PIDs reach it.
        EXPECT_TRUE(s.runUntil([&] { return graph.flowingVideoPid() == c.VideoPid; }));
        EXPECT_EQ(kvtest::shownText(form, "VideoDecoderCodectxt"), c.Decoder);
    }

    // Another H.264 programme through the PID entries: the graph stays, the PIDs move.
    const int builds = graph.buildCount();
    kvtest::control<QLineEdit>(form, "mskVideoPid")->setText("00262");  // 0x106
    kvtest::control<QLineEdit>(form, "mskAudioPid")->setText("00263");
    form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
    EXPECT_EQ(kvtest::playbackPanel(form)->graphVideoPid(), 0x106);
    EXPECT_TRUE(s.runUntil([&] { return graph.flowingVideoPid() == 0x106; }));
    EXPECT_EQ(graph.buildCount(), builds);
    EXPECT_TRUE(s.run.boxes.texts.isEmpty()) << s.run.boxes.texts.join('|').toStdString();
}

TEST(PlaybackPanel, AnAudioCodecChangeRebuildsAndAMismatchIsLogged) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }));
    const int builds = graph.buildCount();
    // AC3 on an MPEG audio stream.
    kvtest::control<controls::RadioGroup>(form, "ChoixCodecAudio")->setItemIndex(2);
    EXPECT_EQ(graph.buildCount(), builds + 1);
    EXPECT_EQ(kvtest::playbackPanel(form)->audioCodecText(), "AC3");
    EXPECT_EQ(kvtest::shownText(form, "A_CodecTxt"), "AC3");
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    // The audio PIDs given by the PID entries are those re-applied.
    kvtest::control<QLineEdit>(form, "mskVideoPid")->setText("00256");
    kvtest::control<QLineEdit>(form, "mskAudioPid")->setText("00257");
    form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
    s.runFor(1500);
    const QString mismatch = "The audio on PID 257 is MPA, the codec chosen is AC3";
    EXPECT_TRUE(form.logLines().contains(mismatch)) << form.logLines().join('\n').toStdString();
    // The picture goes on.
    const std::uint64_t frames = graph.videoFrameCount();
    EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames; }));
}

TEST(PlaybackPanel, AFailedBuildIsShownOnceAndTheNextChangeBuildsAgain) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    // A codec the builder does not know fails the build.
    auto* panel = kvtest::playbackPanel(form);
    panel->nameGraphFile("decod VP9MPA.grf");
    panel->FreePlaybackGraph();
    kvtest::control<controls::PictureLed>(form, "LedGraphe")->toggle();
    panel->restartGraphStartCount();
    EXPECT_FALSE(panel->BuildPlaybackGraph());
    EXPECT_EQ(s.run.boxes.texts, QStringList{"Filter demultiplexer video pin not found."});
    EXPECT_FALSE(kvtest::lampOn(form, "LedGraphe"));
    // The next codec change builds again.
    kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->setItemIndex(1);
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 1);
    EXPECT_TRUE(kvtest::tsReaderLink(form).playerFeedState().FeedGraph.load());
    EXPECT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 0; }));
}

// What the window does after the panel follows its signals: their order is pinned here.
TEST(PlaybackPanel, TellsTheWindowWhatFollowsItsResetAndFormatChoices) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    ASSERT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 0; }));
    auto* panel = kvtest::playbackPanel(form);
    ASSERT_NE(panel, nullptr);
    QStringList told;
    QObject listener;
    const auto tell = [&](auto signal, const char* what) {
        QObject::connect(panel, signal, &listener,
                         [&told, what] { told << QString::fromLatin1(what); });
    };
    QObject::connect(panel, &frontpanel::PlaybackPanel::graphPlayingChanged, &listener,
                     [&told](bool on) { told << (on ? "graph on" : "graph off"); });
    QObject::connect(panel, &frontpanel::PlaybackPanel::videoFormatRead, &listener,
                     [&told](const QString& text) { told << "format " + text; });
    tell(&frontpanel::PlaybackPanel::programRestartNeeded, "program 1");
    tell(&frontpanel::PlaybackPanel::vlcRestartNeeded, "libVLC again");
    tell(&frontpanel::PlaybackPanel::vlcSizeNeeded, "libVLC size");
    tell(&frontpanel::PlaybackPanel::formatClicked, "format click");

    // With the graph rendering, the reset plays program 1 again: the graph is rebuilt. The
    // window's slot runs before this listener, so what it causes is told first.
    panel->setFormatItem(3);
    told.clear();
    const int builds = s.graph().buildCount();
    kvtest::control<QPushButton>(form, "ResetGraphBtn")->click();
    EXPECT_EQ(told, QStringList({"graph off", "graph on", "program 1"}));
    EXPECT_EQ(s.graph().buildCount(), builds + 1);
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));

    // A 16:9 size read by libVLC while the format is automatic chooses 16/9.
    told.clear();
    panel->chooseFormatOfVlcSize(1920, 1080);
    EXPECT_EQ(told, QStringList({"format 16/9", "format click"}));
    EXPECT_EQ(panel->formatItem(), 1);
    EXPECT_EQ(panel->videoAspectPercent(), 178);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RgFormat")->itemIndex(), 1);

    // Without a graph the picture's size is libVLC's to read.
    told.clear();
    panel->stopGraphForChange();
    EXPECT_FALSE(kvtest::lampOn(form, "LedGraphe"));
    panel->AutomaticVideoFormat();
    EXPECT_EQ(told, QStringList({"graph off", "libVLC size"}));
}

TEST(PlaybackPanel, ThePictureComesBackAfterTheStationFadesAndReturns) {
    auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    auto& station = scenario->boards[0].sky[0];
    station.events = {{4.0, false, {}, {}}, {7.0, true, {}, {}}};
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }, 4000));
    ASSERT_TRUE(s.runUntil([&] { return !kvtest::tsReaderLink(form).tsPresent(); }, 6000));
    s.runFor(500);
    const std::uint64_t frames = graph.videoFrameCount();
    EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames + 3; }));
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
}

TEST(PlaybackPanel, ExitWithTheGraphPlayingEndsPromptly) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    ASSERT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 0; }));
    QElapsedTimer clock;
    clock.start();
    s.form().btnExitClick();
    s.exited = true;
    // The sequence's own waits run on the fast clock; the rest must not hang on the graph.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(kvtest::playbackPanel(s.form())->playbackGraph()->isStarted());
}

// Bytes gone while the stream should flow: the graph is rebuilt once, for the codec chosen.
TEST(PlaybackPanel, TheByteFlowRuleRebuildsTheGraphOnceForTheCodecChosen) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }));
    ASSERT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    for (const char* name : {"LedTS_OK", "LedGetTSthreadON", "LedTSDataPresent"}) {
        frontpanel::LockStatusPanel::switchLed(kvtest::control<controls::PictureLed>(form, name),
                                               true);
    }
    frontpanel::LockStatusPanel::switchLed(
        kvtest::control<controls::PictureLed>(form, "LedBytesReceived"), false);
    const int builds = graph.buildCount();
    form.ResetTSLedbtnClick();
    EXPECT_EQ(graph.buildCount(), builds + 1);
    EXPECT_EQ(graph.videoDecoderName(), "avdec_h264");
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::shownText(form, "NbGraphStartTxt"), "1");
    const std::uint64_t frames = graph.videoFrameCount();
    EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames + 2; }));
}

// A user who retunes again and again: every graph a retune replaces goes, with its threads and
// the audio output's descriptors. The station's clock moves by hand.
TEST(PlaybackPanel, FiftyRetunesLeaveNoGraphNorDescriptorBehind) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    ASSERT_TRUE(s.runUntil([&] { return s.graph().videoFrameCount() > 0; }));
    // Descriptors of GStreamer's pooled threads and of the sound output come and go: the most
    // open over the first ten retunes against the most over the last ten.
    int firstMost = 0;
    int lastMost = 0;
    for (int retune = 0; retune < 50; ++retune) {
        SCOPED_TRACE(retune);
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
        for (int i = 0; i < 200 && (kvtest::pressed(form, "AutoPIDbtn") ||
                                    !kvtest::tsReaderLink(form).tsPresent());
             ++i) {
            s.step();
        }
        ASSERT_FALSE(kvtest::pressed(form, "AutoPIDbtn"));
        ASSERT_TRUE(kvtest::lampOn(form, "LedGraphe"));
        EXPECT_EQ(playback::TDirectShowGraph::livePipelines(), 1);
        if (retune < 10 || retune >= 40) {
            int& most = retune < 10 ? firstMost : lastMost;
            most = std::max(most, openDescriptors());
        }
    }
    // A leak of a single descriptor per retune would add 30 between the two windows; a loaded
    // machine keeps a few more pooled threads' descriptors open at a time.
    EXPECT_LE(lastMost, firstMost + 10);
    EXPECT_EQ(kvtest::shownText(form, "NbGraphStartTxt"), "1");
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two stations 2 MHz apart on the same PIDs (PMT 0x1000, video 256, audio 257), one H.264, the
// other MPEG-2; none without ffmpeg's streams.
std::optional<sim::Scenario> twoStationsOnTheSamePids() {
    if (!QFile::exists(streamPath("qo100-station.ts")) ||
        !QFile::exists(streamPath("qo100-mpeg2.ts"))) {
        return std::nullopt;
    }
    sim::Scenario scenario = sim::defaultScenario();
    auto& board = scenario.boards[0];
    sim::SignalSpec second = board.sky[0];
    second.frequencyKhz += 2000;
    board.sky = {board.sky[0], second};
    board.transportStreams = {streamPath("qo100-station.ts").toStdString(),
                              streamPath("qo100-mpeg2.ts").toStdString()};
    return scenario;
}

}  // namespace

// Retuning between stations that share their PIDs while the driver's queue is full of the old
// station's stream: the detection takes only the new station's blocks, and the graph ends on its
// codec every time.
TEST(PlaybackPanel, ARetuneBetweenStationsOnTheSamePidsPlaysTheNewStationsCodec) {
    const auto scenario = twoStationsOnTheSamePids();
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }));
    ASSERT_EQ(kvtest::control<QLineEdit>(form, "mskFrequency")->text(), "01255000");

    struct Tuned {
        const char* Frequency;
        const char* File;
        const char* Name;
        int VideoItem;
        const char* Decoder;
    };
    const Tuned h264{"01255000", "qo100-station.ts", "QO-100 Test", 1, "avdec_h264"};
    const Tuned mpeg2{"01257000", "qo100-mpeg2.ts", "Mpeg2 Relay", 0, "avdec_mpeg2video"};
    sim::ChannelB& channel = s.run.library.board(0).channelB();
    const Tuned* from = &h264;
    for (const Tuned* to : {&mpeg2, &h264, &mpeg2, &h264}) {
        SCOPED_TRACE(to->Name);
        // The reader stops as at a lock loss, with the driver's queue full of the station left.
        kvtest::tsReaderLink(form).tsReader()->suspend();
        ASSERT_TRUE(kvtest::tsReaderLink(form).tsReader()->waitPaused(10000));
        kvtest::tsReaderLink(form).setReaderRunning(false);
        const QByteArray old = fileBytes(streamPath(from->File));
        for (int bytes = 0; bytes < (1 << 20); bytes += int(old.size())) {
            channel.push(reinterpret_cast<const std::uint8_t*>(old.constData()),
                         std::size_t(old.size()));
        }

        kvtest::control<QLineEdit>(form, "mskFrequency")->setText(to->Frequency);
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
        for (int i = 0; i < 300 && (kvtest::pressed(form, "AutoPIDbtn") ||
                                    !kvtest::tsReaderLink(form).tsPresent());
             ++i) {
            s.step();
        }
        ASSERT_FALSE(kvtest::pressed(form, "AutoPIDbtn"));
        EXPECT_EQ(form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[0].Name, to->Name);
        EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), to->Name);
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(),
                  to->VideoItem);
        EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
        EXPECT_EQ(graph.videoDecoderName(), to->Decoder);
        // The new station's picture comes through the rebuilt graph.
        const std::uint64_t frames = graph.videoFrameCount();
        EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames + 2; }));
        EXPECT_EQ(graph.flowingVideoPid(), 256);
        from = to;
    }
}

// The program found plays on the PIDs already entered, but the graph was built for another
// codec: the selection rebuilds it rather than keep it because the PIDs match.
TEST(PlaybackPanel, TheSelectionRebuildsAGraphOfAnotherCodecOnTheSamePids) {
    const auto scenario = stationPlaying("qo100-station.ts");
    NEED(scenario);
    Station s(*scenario);
    auto& form = s.form();
    auto& graph = s.graph();
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }));
    ASSERT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    ASSERT_EQ(kvtest::control<QLineEdit>(form, "mskVideoPid")->text(), "00256");
    // A graph for MPEG-2 video while the codec choice still shows H264.
    auto* panel = kvtest::playbackPanel(form);
    panel->FreePlaybackGraph();
    panel->nameGraphFile("decod Mpeg2MPA.grf");
    ASSERT_TRUE(panel->BuildPlaybackGraph());
    panel->feedGraph(256, 257);
    ASSERT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    ASSERT_EQ(graph.videoDecoderName(), "avdec_mpeg2video");
    const int builds = graph.buildCount();

    form.findChild<frontpanel::ProgramsPanel*>()->BasculeAutoPID();
    ASSERT_TRUE(kvtest::pressed(form, "AutoPIDbtn"));
    // No measurement ticks: their byte-flow rule could rebuild the graph on its own. The lock
    // report they would give is given here.
    kvtest::tsReaderLink(form).setTsPresent(true);
    for (int i = 0; i < 100 && kvtest::pressed(form, "AutoPIDbtn"); ++i) {
        s.time.advance(std::chrono::milliseconds(100));
        s.run.library.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        form.findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
    }
    ASSERT_FALSE(kvtest::pressed(form, "AutoPIDbtn"));
    EXPECT_EQ(graph.buildCount(), builds + 1);
    EXPECT_EQ(graph.videoDecoderName(), "avdec_h264");
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    const std::uint64_t frames = graph.videoFrameCount();
    EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames + 2; }));
}

namespace {

// A PSI section in one packet of `pid` (pointer field 0), its CRC appended.
void putSection(QByteArray& ts, unsigned pid, std::uint8_t tableId, unsigned extension,
                const QByteArray& body) {
    QByteArray section;
    const int length = 5 + int(body.size()) + 4;
    section.append(char(tableId));
    section.append(char(0xB0 | length >> 8));
    section.append(char(length & 0xFF));
    section.append(char(extension >> 8));
    section.append(char(extension & 0xFF));
    section.append("\xC3\x00\x00", 3);  // version 1, current, section 0 of 0
    section.append(body);
    const std::uint32_t crc = sim::crc32Mpeg2(
        reinterpret_cast<const std::uint8_t*>(section.constData()), std::size_t(section.size()));
    for (int shift = 24; shift >= 0; shift -= 8) {
        section.append(char(crc >> shift & 0xFF));
    }
    QByteArray packet(188, char(0xFF));
    packet[0] = 0x47;
    packet[1] = char(0x40 | (pid >> 8 & 0x1F));
    packet[2] = char(pid & 0xFF);
    packet[3] = 0x10;
    packet[4] = 0;
    packet.replace(5, section.size(), section);
    ts.append(packet);
}

// A slow station's stream, 400 packets a pass with no clock: the PAT and the PMT (program 1,
// H.264 on 256, MPEG audio on 257) every tenth packet, the SDT naming it "Slow Station" only at
// packet `sdtAt` (none when negative), null packets between.
QString slowStationFile(const QTemporaryDir& dir, const char* name, int sdtAt) {
    QByteArray ts;
    for (int i = 0; i < 400; ++i) {
        if (i % 10 == 0) {
            putSection(ts, 0, 0x00, 1, QByteArray("\x00\x01\xF0\x00", 4));
        } else if (i % 10 == 1) {
            putSection(ts, 0x1000, 0x02, 1,
                       QByteArray("\xE1\x00\xF0\x00"
                                  "\x1B\xE1\x00\xF0\x00"
                                  "\x03\xE1\x01\xF0\x00",
                                  14));
        } else if (i == sdtAt) {
            const QByteArray descriptor(
                "\x48\x13\x01\x04"
                "Club"
                "\x0C"
                "Slow Station",
                21);
            QByteArray body("\x00\x01\xFF\x00\x01\xFC\x80", 7);
            body.append(char(descriptor.size()));
            body.append(descriptor);
            putSection(ts, 0x11, 0x42, 1, body);
        } else {
            QByteArray null(188, char(0xFF));
            null[0] = 0x47;
            null[1] = 0x1F;
            null[2] = char(0xFF);
            null[3] = 0x10;
            ts.append(null);
        }
    }
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ts);
    return file.fileName();
}

}  // namespace

// Two stations at 66 kS/s: on one the SDT comes five seconds into the stream, well after the
// first blocks the capture keeps; the other sends none. The detection armed at the retune names
// the first from its SDT, and still ends on the second, with the stand-in names.
TEST(PlaybackPanel, TheFirstDetectionOnASlowChannelNamesTheProgrammeFromALateSdt) {
    QTemporaryDir files;
    sim::Scenario scenario = sim::defaultScenario();
    auto& board = scenario.boards[0];
    sim::SignalSpec slow = board.sky[0];
    slow.symbolRateKs = 66;
    slow.modcod = *sim::modcodFromName(sim::DvbStandard::DvbS2, "QPSK 1/2");
    sim::SignalSpec slowWithoutSdt = slow;
    slow.frequencyKhz += 2000;
    slowWithoutSdt.frequencyKhz += 4000;
    board.sky.push_back(slow);
    board.sky.push_back(slowWithoutSdt);
    board.transportStreams = {"", "", slowStationFile(files, "late-sdt.ts", 205).toStdString(),
                              slowStationFile(files, "no-sdt.ts", -1).toStdString()};
    Station s(scenario);
    auto& form = s.form();
    sim::ChannelB& channel = s.run.library.board(0).channelB();
    ASSERT_TRUE(s.runUntil([&] { return !kvtest::pressed(form, "AutoPIDbtn"); }));
    // From here the analysis ticks on the station's time, once the reader has taken what was
    // sent.
    kvtest::control<QTimer>(form, "TmrAnalyseDVB")->setInterval(24 * 3600 * 1000);
    const auto analysisTick = [&] {
        for (int wait = 0; wait < 500 && channel.queued() >= 1316; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (kvtest::control<QTimer>(form, "TmrAnalyseDVB")->isActive()) {
            form.findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
        }
    };

    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("00066");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    struct Tuned {
        const char* Frequency;
        const char* Name;
        const char* Provider;
    };
    for (const Tuned& to :
         {Tuned{"01257000", "Slow Station", "Club"}, Tuned{"01259000", "Station1", "?"}}) {
        SCOPED_TRACE(to.Frequency);
        kvtest::control<QLineEdit>(form, "mskFrequency")->setText(to.Frequency);
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
        ASSERT_TRUE(kvtest::pressed(form, "AutoPIDbtn"));
        // Up to a minute of the station's time, an analysis tick every 300 ms.
        for (int i = 0; i < 600 && (kvtest::pressed(form, "AutoPIDbtn") ||
                                    !kvtest::tsReaderLink(form).tsPresent());
             ++i) {
            s.time.advance(std::chrono::milliseconds(100));
            s.run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QCoreApplication::processEvents();
            kvtest::tick(form);
            if (i % 3 == 2) {
                analysisTick();
            }
        }
        ASSERT_FALSE(kvtest::pressed(form, "AutoPIDbtn"));
        EXPECT_EQ(form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[0].Name, to.Name)
            << kvtest::control<QPlainTextEdit>(form, "Memo2")->toPlainText().toStdString();
        EXPECT_EQ(form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[0].Provider,
                  to.Provider);
        EXPECT_EQ(form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[0].VideoPid, "256");
        EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), to.Name);
    }
}

}  // namespace
