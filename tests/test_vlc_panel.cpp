// The front panel playing the simulated station's UDP output through libVLC, headless: the
// renderer setting and switch, play and stop across a TS-lock loss, the read-backs, the
// application's mute and volume, and a receiver without libVLC.

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkProxy>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <atomic>
#include <optional>
#include <thread>

#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/renderer_panel.h"
#include "playback/playback_graph.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/vlc_keeper.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

frontpanel::ExtraSettingsPanel* extraPanel(const frontpanel::TfrmMain& form) {
    return kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
}

// libVLC's side of the window: the player, its instances and what it read.
frontpanel::RendererPanel* renderer(const frontpanel::TfrmMain& form) {
    return form.findChild<frontpanel::RendererPanel*>();
}

// A control of the extra panel, found by its name as the user sees it.
template <typename Control>
Control* extraControl(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<Control>(*extraPanel(form), name);
}

// An item of the renderer group: 0 the graph, 1 libVLC.
QRadioButton* rendererItem(const frontpanel::TfrmMain& form, int item) {
    return extraControl<QWidget>(form, "RendererTypeRg")->findChildren<QRadioButton*>().value(item);
}

// libVLC's outputs for a machine without display or sound card; ALSA's null device keeps the
// stream's volume, which the dummy audio output would not.
const QStringList kHeadless{QStringLiteral("--vout=dummy"), QStringLiteral("--aout=alsa"),
                            QStringLiteral("--alsa-audio-device=null"), QStringLiteral("--quiet")};

quint16 freePort() {
    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The default station sending the generated stream; an absence from 60 s to 70 s of its time.
std::optional<sim::Scenario> fadingStation() {
    const QString file = QStringLiteral(KV_STREAM_DIR "/qo100-station.ts");
    if (!QFile::exists(file)) {
        return std::nullopt;
    }
    sim::Scenario scenario = sim::defaultScenario();
    auto& signal = scenario.boards[0].sky.at(0);
    signal.events = {sim::SignalEvent{60.0, false, {}, {}}, sim::SignalEvent{70.0, true, {}, {}}};
    scenario.boards[0].transportStreams = {file.toStdString()};
    return scenario;
}

// The generated stream to libVLC's port, at about its rate, until told to stop.
void sendStream(quint16 port, const std::atomic<bool>& done) {
    QFile file(QStringLiteral(KV_STREAM_DIR "/qo100-station.ts"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray data = file.readAll();
    QUdpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    for (qsizetype pos = 0; !done && data.size() >= 1316; pos += 1316) {
        if (pos + 1316 > data.size()) {
            pos = 0;
        }
        socket.writeDatagram(data.constData() + pos, 1316, QHostAddress::LocalHost, port);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// The colour the screen shows at a point of a control: the window's picture as last handed to
// the screen, whoever drew it.
QRgb onScreen(const QWidget* control, QPoint at) {
    const QPoint p = control->mapTo(control->window(), at);
    const QImage shot =
        control->screen()->grabWindow(control->window()->winId(), p.x(), p.y(), 1, 1).toImage();
    return shot.isNull() ? 0 : shot.pixel(0, 0) & 0xFFFFFF;
}

// Draws over a control's place in its window's picture as libVLC does: behind Qt's back.
void drawBehindQt(QWidget* control, const QColor& colour) {
    QPainter painter(control->window()->backingStore()->paintDevice());
    painter.fillRect(QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size()),
                     colour);
}

bool libVlcPresent() {
    playback::VlcLibrary lib;
    return lib.load({}) == playback::VlcLibrary::Outcome::Loaded;
}

// The station started with these settings beside the program and libVLC headless.
struct VlcStation {
    VlcStation(const sim::Scenario& scenario, const QByteArray& settings)
        : run(scenario, {}, kvtest::programIn(writeSettings(settings))) {
        run.library.setTimeSource(time.source());
        renderer(*run.form)->useVlcOptions(kHeadless);
        run.form->FormCreate();
        run.form->FormShow();
        kvtest::settle(*run.form);
    }
    ~VlcStation() { run.form->btnExitClick(); }
    QString writeSettings(const QByteArray& settings) {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate.
        file.write("[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n" + settings +
                   kvtest::kAutoStandard);
        return dir.path();
    }
    // The station's time at the real pace, as libVLC reads the stream by its clock; a tick
    // every 200 ms.
    void runFor(int ms) {
        for (int t = 0; t < ms; t += 100) {
            time.advance(std::chrono::milliseconds(100));
            run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
            if (t % 200 == 0) {
                kvtest::tick(*run.form);
            }
        }
    }
    template <typename Pred>
    bool runUntil(Pred pred, int limitMs = 20000) {
        for (int t = 0; t < limitMs && !pred(); t += 200) {
            runFor(200);
        }
        return pred();
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    bool playing() {
        auto& f = form();
        return renderer(f)->vlcPlayer() && extraPanel(f)->vlcMuteEnabled() &&
               renderer(f)->videoSizeKnown();
    }

    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

QByteArray udpSettings(quint16 port, const char* renderer) {
    return "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_Port_auto_incremented=no\nTS_Port=" +
           QByteArray::number(port) + "\n[buttons]\nRenderer=" + renderer + "\n";
}

#define NEED_STATION(scenario)                                                             \
    if (!(scenario))                                                                       \
        GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)"; \
    if (!libVlcPresent())                                                                  \
    GTEST_SKIP() << "libVLC is not installed"

TEST(VlcPanel, TheVlcRendererPlaysTheUdpOutputAcrossATsLockLoss) {
    const auto scenario = fadingStation();
    NEED_STATION(scenario);
    const quint16 port = freePort();
    VlcStation s(*scenario, udpSettings(port, "V"));
    auto& form = s.form();
    for (const char* line : {"************* VLC ****************", "Load vlc library succeeded",
                             "All functions succeeded to load", "Hardware acceleration is OFF",
                             "*********************************"}) {
        EXPECT_TRUE(s.run.logged(line)) << line;
    }
    EXPECT_EQ(form.logLines().filter(QRegularExpression("^VLC Version: 3\\.")).size(), 1);
    // "V": libVLC chosen for good, the UDP output on, the graph gone.
    EXPECT_EQ(extraPanel(form)->renderer(), 1);
    EXPECT_FALSE(extraControl<QWidget>(form, "RendererTypeRg")->isEnabled());
    EXPECT_TRUE(kvtest::pressed(form, "UDPOnOff"));
    EXPECT_FALSE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 0);
    EXPECT_TRUE(kvtest::control(form, "Panel_video")->isVisibleTo(&form));
    EXPECT_FALSE(kvtest::control(form, "pnlVideo")->isVisibleTo(&form));

    ASSERT_TRUE(s.runUntil([&] { return s.playing(); }));
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 1);
    EXPECT_EQ(extraControl<QLabel>(form, "NbVLCinstancesTxt")->text(), "1");
    EXPECT_TRUE(extraPanel(form)->vlcLedOn());
    // The programme's choice puts the format back on automatic; when that comes after the first
    // size read, the next tick's read chooses 16/9 again.
    const auto* format = kvtest::control<controls::RadioGroup>(form, "RgFormat");
    EXPECT_TRUE(s.runUntil([&] { return format->itemIndex() == 1; })) << format->itemIndex();
    EXPECT_EQ(kvtest::playbackPanel(form)->videoAspectPercent(), 178);
    EXPECT_TRUE(extraControl<QWidget>(form, "VLCAspectRatioRg")->isEnabled());
    // A tick that sees no bytes on a busy machine clears the read-outs; a later one fills them.
    EXPECT_TRUE(s.runUntil([&] { return kvtest::shownText(form, "largeurTxt") == "192"; }))
        << kvtest::shownText(form, "largeurTxt").toStdString();
    EXPECT_EQ(kvtest::shownText(form, "hauteurTxt"), "108");
    // The tick reads the input bitrate while libVLC is in use.
    EXPECT_TRUE(s.runUntil([&] {
        return renderer(form)->vlcInputBitrate() > 0 &&
               kvtest::shownText(form, "Input_bitrateTxt").endsWith("kb/s");
    }));

    // A snapshot as large as the video panel. libVLC writes it from the next picture, and the
    // station's time stands still while the window waits: the stream comes from beside.
    const QString shot = s.dir.filePath("VarionPhoto.png");
    std::atomic<bool> shotDone{false};
    std::thread feeder([&] { sendStream(port, shotDone); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A slow machine may drop the first pictures of the new stream as late: a few tries.
    bool shotTaken = false;
    for (int attempt = 0; attempt < 5 && !shotTaken; ++attempt) {
        shotTaken = renderer(form)->VLC_TakeSnapshot(shot);
    }
    shotDone = true;
    feeder.join();
    ASSERT_TRUE(shotTaken);
    EXPECT_EQ(QImage(shot).size(), kvtest::control(form, "Panel_video")->size());

    // No sound card here: the application's volume and mute act on the stream itself.
    if (renderer(form)->waveVolume().usesStreamVolume()) {
        // The audio output takes a new volume in a moment.
        const auto volumeBecomes = [&](int percent) {
            for (int i = 0; i < 20 && renderer(form)->vlcPlayer()->volume() != percent; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return renderer(form)->vlcPlayer()->volume() == percent;
        };
        extraControl<QSlider>(form, "tbAppVolume")->setValue(13107);
        EXPECT_TRUE(volumeBecomes(20));
        extraControl<QCheckBox>(form, "AppMuteChk")->click();
        EXPECT_TRUE(s.run.logged("Mute not supported"));
        EXPECT_TRUE(volumeBecomes(0));
        extraControl<QCheckBox>(form, "AppMuteChk")->click();
        EXPECT_TRUE(volumeBecomes(20));
    } else {
        std::printf("The default card has a PCM control: the stream volume is not used\n");
    }

    // libVLC's last picture on the panel of the shown window.
    form.show();
    QCoreApplication::processEvents();
    auto* panel = kvtest::control(form, "Panel_video");
    ASSERT_NE(form.backingStore(), nullptr);
    drawBehindQt(panel, Qt::red);
    ASSERT_EQ(onScreen(panel, {10, 10}), 0xFF0000u);

    // The station fades: libVLC stops and lets its instance go.
    s.time.advance(std::chrono::seconds(61) - s.time.now().time_since_epoch());
    ASSERT_TRUE(s.runUntil([&] { return !kvtest::lampOn(form, "LedTSDataPresent"); }, 5000));
    // Its picture goes with it: the empty panel shows, its caption readable on it.
    EXPECT_EQ(onScreen(panel, {10, 10}), 0x130100u);
    const QImage empty = panel->grab().toImage();
    int light = 0;
    for (int y = 0; y < empty.height(); ++y) {
        for (int x = 0; x < empty.width(); ++x) {
            light += empty.pixelColor(x, y).lightness() > 160;
        }
    }
    EXPECT_GT(light, 50) << "the caption's text";
    EXPECT_FALSE(renderer(form)->vlcPlayer());
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 0);
    EXPECT_EQ(extraControl<QLabel>(form, "NbVLCinstancesTxt")->text(), "0");
    EXPECT_FALSE(extraPanel(form)->vlcLedOn());
    EXPECT_FALSE(extraPanel(form)->vlcMuteEnabled());
    EXPECT_FALSE(renderer(form)->videoSizeKnown());
    for (const char* name : {"PlayBtn", "PauseBtn", "RewindBtn"}) {
        EXPECT_FALSE(kvtest::control<QPushButton>(form, name)->isEnabled()) << name;
    }
    EXPECT_EQ(playback::LibVlcPlayer::liveInstances(), 0);
    // A second stop changes nothing.
    renderer(form)->VLC_btnStopClick();
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 0);
    EXPECT_EQ(kvtest::shownText(form, "is_playingTxt"), "No media");

    // Back again: a new instance plays.
    s.time.advance(std::chrono::seconds(71) - s.time.now().time_since_epoch());
    ASSERT_TRUE(s.runUntil([&] { return s.playing(); }, 30000));
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 1);
    EXPECT_EQ(playback::LibVlcPlayer::liveInstances(), 1);
}

TEST(VlcPanel, TheRendererSwitchesBothWaysWhilePlaying) {
    const auto scenario = fadingStation();
    NEED_STATION(scenario);
    VlcStation s(*scenario, udpSettings(freePort(), "Graph"));
    auto& form = s.form();
    auto& graph = dynamic_cast<const playback::TDirectShowGraph&>(
        *kvtest::playbackPanel(form)->playbackGraph());
    EXPECT_TRUE(extraControl<QWidget>(form, "RendererTypeRg")->isEnabled());
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_FALSE(kvtest::pressed(form, "UDPOnOff"));
    ASSERT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > 0; }));
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 0);

    // What the window must do follows the panel's word, in this order.
    QStringList told;
    QObject listener;
    const auto tell = [&](auto signal, const char* what) {
        QObject::connect(renderer(form), signal, &listener,
                         [&told, what] { told << QString::fromLatin1(what); });
    };
    tell(&frontpanel::RendererPanel::graphStopNeeded, "graph stop");
    tell(&frontpanel::RendererPanel::udpOutputNeeded, "UDP on");
    tell(&frontpanel::RendererPanel::layoutNeeded, "layout");
    tell(&frontpanel::RendererPanel::rendererChanged, "renderer");
    tell(&frontpanel::RendererPanel::graphRendererChosen, "graph start");
    rendererItem(form, 1)->click();
    EXPECT_EQ(told, QStringList({"graph stop", "UDP on", "layout", "renderer"}));
    EXPECT_FALSE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 0);
    EXPECT_TRUE(kvtest::pressed(form, "UDPOnOff"));
    EXPECT_TRUE(kvtest::tsReaderLink(form).udpOutputState().UdpOutputOn.load());
    EXPECT_TRUE(kvtest::control(form, "Panel_video")->isVisibleTo(&form));
    EXPECT_FALSE(kvtest::control(form, "pnlVideo")->isVisibleTo(&form));
    EXPECT_EQ(kvtest::shownText(form, "VideoDecoderCodectxt"), "VLC video decoder");
    EXPECT_EQ(kvtest::shownText(form, "AudioDecoderCodectxt"), "VLC audio decoder");
    EXPECT_EQ(kvtest::control<controls::PictureButton>(form, "AutoPIDbtn")->Tag, 1);
    ASSERT_TRUE(s.runUntil([&] { return s.playing(); }));
    EXPECT_TRUE(s.runUntil([&] { return kvtest::shownText(form, "largeurTxt") == "192"; }))
        << kvtest::shownText(form, "largeurTxt").toStdString() << " "
        << renderer(form)->vlcPlayer()->videoSize().width() << " "
        << renderer(form)->vlcPlayer()->isPlaying() << " "
        << kvtest::shownText(form, "FormatTxt").toStdString();

    // Switching the UDP output off stops libVLC but keeps its player.
    kvtest::streamOutputs(form)->UDPswitch();
    EXPECT_TRUE(renderer(form)->vlcPlayer());
    EXPECT_FALSE(renderer(form)->vlcPlayer()->isPlaying());
    EXPECT_FALSE(extraPanel(form)->vlcMuteEnabled());
    kvtest::streamOutputs(form)->UDPswitch();

    told.clear();
    rendererItem(form, 0)->click();
    EXPECT_EQ(told, QStringList({"graph start", "layout", "renderer"}));
    EXPECT_FALSE(renderer(form)->vlcPlayer());
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 0);
    EXPECT_FALSE(extraPanel(form)->vlcLedOn());
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 1);
    EXPECT_FALSE(kvtest::control(form, "Panel_video")->isVisibleTo(&form));
    EXPECT_TRUE(kvtest::control(form, "pnlVideo")->isVisibleTo(&form));
    // The new graph shows nothing before the stream's next key frame, which under the race
    // checker's slowness can take a while.
    const auto frames = graph.videoFrameCount();
    EXPECT_TRUE(s.runUntil([&] { return graph.videoFrameCount() > frames; }, 60000));
    EXPECT_EQ(playback::LibVlcPlayer::liveInstances(), 0);
}

TEST(VlcPanel, WithoutLibVlcTheGraphPlaysAndTheVlcItemIsOff) {
    QTemporaryDir empty;
    qputenv(playback::kVlcDirVariable, empty.path().toLocal8Bit());
    struct Restore {
        ~Restore() { qunsetenv(playback::kVlcDirVariable); }
    } restore;
    VlcStation s(sim::defaultScenario(), udpSettings(freePort(), "V"));
    auto& form = s.form();
    EXPECT_TRUE(s.run.logged("Load vlc library failed"));
    EXPECT_FALSE(s.run.logged("All functions succeeded to load"));
    EXPECT_TRUE(s.run.logged("libVLC playback is not available"));
    EXPECT_TRUE(s.run.boxes.texts.isEmpty()) << s.run.boxes.texts.join('|').toStdString();
    EXPECT_FALSE(form.terminateRequested());
    EXPECT_FALSE(form.exitSequenceRan());
    const auto items = extraControl<QWidget>(form, "RendererTypeRg")->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    // "V" falls back to the graph.
    EXPECT_EQ(extraPanel(form)->renderer(), 0);
    EXPECT_TRUE(kvtest::lampOn(form, "LedGraphe"));
    EXPECT_EQ(kvtest::tsReaderLink(form).playerFeedState().GraphStartCount.load(), 1);
    // Play requests find nothing to open.
    renderer(form)->VLC_btnPlayClick();
    renderer(form)->VLC_btnPlayClick();
    EXPECT_FALSE(renderer(form)->vlcPlayer());
    EXPECT_EQ(renderer(form)->vlcInstanceCount(), 0);
    EXPECT_FALSE(renderer(form)->VLC_TakeSnapshot(s.dir.filePath("none.png")));
    // The application's volume slider reaches the wave volume without libVLC too.
    extraControl<QSlider>(form, "tbAppVolume")->setValue(13107);
    EXPECT_EQ(renderer(form)->waveVolume().LeftVolume, 13107);
    EXPECT_EQ(renderer(form)->waveVolume().RightVolume, 13107);
}

}  // namespace
