// The GStreamer graph over the generated streams, fed as the TS reader feeds it: pushes of ten
// 1316-byte blocks from a thread of its own.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "playback/playback_graph.h"
#include "tests/open_descriptors.h"

using namespace playback;
using namespace std::chrono_literals;

namespace {

// One push is 13160 bytes, ten blocks of 1316 = 7 x 188, so seventy transport packets.
constexpr std::size_t kPushBytes = 10 * 1316;
// Sanitizer builds decode several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kWait = 20s;
#else
// This is the limit of every waitFor in these tests; none passes its own.
constexpr auto kWait = 6s;
#endif

// Returns an empty array when the file cannot be opened, as when the streams were never generated;
// NEED_STREAM then skips the test. An empty file skips it too.
QByteArray streamFile(const char* name) {
    QFile file(QStringLiteral(KV_STREAM_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GTEST_SKIP returns from the test body, so nothing after it runs when the bytes are empty.
#define NEED_STREAM(bytes) \
    if ((bytes).isEmpty()) \
    GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)"

// Polls pred every 10 ms. It returns false as soon as a check finds pred false after the deadline,
// with no last check. With the 6 s limit that is about 600 polls.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = kWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Pushes a stream in a loop, a little faster than it plays, as the reader would after a stall.
class Feeder {
  public:
    // The thread releases the mutex while it pushes, so stop() can set the flag during a push. A
    // block that would run past the end restarts at offset 0, so a tail shorter than one push is
    // never sent: a 30000-byte stream sends from 0 and 13160, then wraps. Each pushTs result goes
    // to one counter. The wait ends after period or at stop; a period of 0 pushes back to back.
    Feeder(Player& player, const QByteArray& ts, std::chrono::microseconds period)
        : m_thread([this, &player, ts, period] {
              std::size_t at = 0;
              std::unique_lock lock(m_mutex);
              while (!m_stop) {
                  lock.unlock();
                  if (at + kPushBytes > std::size_t(ts.size())) {
                      at = 0;
                  }
                  const bool pushed = player.pushTs(
                      reinterpret_cast<const std::uint8_t*>(ts.constData()) + at, kPushBytes);
                  at += kPushBytes;
                  (pushed ? m_pushed : m_refused).fetch_add(1);
                  lock.lock();
                  m_wake.wait_for(lock, period, [this] { return m_stop; });
              }
          }) {}
    // Stops and joins, so the thread never outlives the player it was given.
    ~Feeder() { stop(); }
    // The flag is set under the mutex so the wait's predicate cannot miss it, and the notify wakes
    // a wait in progress. Because of joinable, a second call, such as stop followed by the
    // destructor, does not join again.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int refused() const { return m_refused.load(); }
    int pushed() const { return m_pushed.load(); }

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<int> m_pushed{0};
    std::atomic<int> m_refused{0};
    // Declared last: members are built in order, so the mutex, the flag and the counters exist
    // before the thread starts.
    std::thread m_thread;
};

// The period of one push at twice the stream's own rate.
std::chrono::microseconds pushPeriod(const QByteArray& ts, std::chrono::seconds duration) {
    // Worked: a 1316000-byte stream of 8 s is 100 pushes, so 8 s / 100 / 2 = 40000 us. The max
    // stops a stream shorter than one push from dividing by zero.
    const auto pushes = std::max<qsizetype>(1, ts.size() / qsizetype(kPushBytes));
    return std::chrono::duration_cast<std::chrono::microseconds>(duration) / pushes / 2;
}

// Collects the player's report texts. The callback may run on the graph's threads, so every access
// takes the mutex, and texts() returns a copy.
class Reports {
  public:
    void attach(Player& player) {
        player.setReportCallback([this](const QString& text) {
            std::lock_guard lock(m_mutex);
            m_texts << text;
        });
    }
    QStringList texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    bool contains(const QString& part) const {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_texts.begin(), m_texts.end(),
                           [&](const QString& t) { return t.contains(part); });
    }

  private:
    // Mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

using kvtest::openDescriptors;

// Compares every fourth pixel of every fourth row with the top-left one; a decoded test picture
// must differ somewhere.
bool isUniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// One parameterised case: the stream file and its play time, which sets the feed's pace, and the
// codec names given to setCodecs. It also holds the programme's PIDs, the expected size and
// decoder elements, and whether hardware decoding is asked for.
struct Programme {
    const char* File;
    std::chrono::seconds Duration;
    const char* Video;
    const char* Audio;
    int VideoPid;
    int AudioPid;
    QSize Size;
    const char* VideoDecoder;
    const char* AudioDecoder;
    bool Hardware;
};

const Programme kStation{"qo100-station.ts", 8s,           "H264",           "MPA", 0x100, 0x101,
                         {192, 108},         "avdec_h264", "avdec_mp2float", false};
// multi.ts carries several programmes; the PIDs choose which one plays.
const Programme kMpeg2{"multi.ts",         2s,          "Mpeg2", "AC3", 0x101, 0x102, {160, 90},
                       "avdec_mpeg2video", "avdec_ac3", false};
const Programme kHevc{"multi.ts", 2s,        "H265",       "AAC",       0x103,
                      0x104,      {160, 90}, "avdec_h265", "avdec_aac", false};

}  // namespace

class PlaybackGraph : public ::testing::TestWithParam<Programme> {};

// Builds, sets the PIDs, then feeds at twice the play rate until three frames and one audio buffer
// have come. A failure prints both counts and every report.
TEST_P(PlaybackGraph, DecodesThePictureAndTheSoundOfTheProgramme) {
    const Programme& p = GetParam();
    const QByteArray ts = streamFile(p.File);
    NEED_STREAM(ts);
    // Declared before the graph: its threads may call back until it goes.
    Reports reports;
    // Counted from the callback, which may run on a graph thread.
    std::atomic<int> framesSeen{0};
    TDirectShowGraph graph;
    reports.attach(graph);
    graph.setFrameCallback([&](const QImage& frame) {
        if (!frame.isNull()) {
            ++framesSeen;
        }
    });
    graph.setCodecs(p.Video, p.Audio);
    graph.setHardwareAcceleration(p.Hardware);
    QString error;
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(graph.isStarted());
    // No frame yet: no size, and that is not an error.
    EXPECT_FALSE(graph.videoSize().isValid());
    ASSERT_TRUE(graph.setPids(p.VideoPid, p.AudioPid));

    Feeder feeder(graph, ts, pushPeriod(ts, p.Duration));
    ASSERT_TRUE(waitFor([&] {
        return graph.videoFrameCount() >= 3 && graph.audioBufferCount() > 0;
    })) << "frames "
        << graph.videoFrameCount() << ", audio " << graph.audioBufferCount() << ", "
        << reports.texts().join(" / ").toStdString();
    EXPECT_GT(framesSeen.load(), 0);
    EXPECT_EQ(graph.videoSize(), p.Size);
    const QImage frame = graph.CaptureVideoFrame();
    EXPECT_EQ(frame.size(), p.Size);
    // The sampled pixels of the captured frame must hold more than one colour.
    EXPECT_FALSE(isUniform(frame));
    EXPECT_EQ(graph.flowingVideoPid(), p.VideoPid);
    EXPECT_EQ(graph.flowingAudioPid(), p.AudioPid);

    EXPECT_EQ(graph.videoDecoderName(), QString::fromLatin1(p.VideoDecoder));
    EXPECT_EQ(graph.audioDecoderName(), QString::fromLatin1(p.AudioDecoder));
    // The front panel reads the decoders from the filter list: audio first, then video.
    EXPECT_EQ(graph.GetGraphFilterName(0), graph.audioDecoderName());
    EXPECT_EQ(graph.GetGraphFilterName(1), graph.videoDecoderName());
    // An index past the filter list gives an empty name.
    EXPECT_TRUE(graph.GetGraphFilterName(40).isEmpty());
    // With the second argument true, the placement's Width is the decoded width, not the panel's
    // 398.
    EXPECT_EQ(graph.ResizeVideo(QSize(398, 224), true)->Width, p.Size.width());

    EXPECT_FALSE(graph.hasFailed()) << reports.texts().join(" / ").toStdString();
    // After free the graph is stopped, a capture gives a null image and ResizeVideo gives no
    // value.
    feeder.stop();
    graph.free();
    EXPECT_FALSE(graph.isStarted());
    EXPECT_TRUE(graph.CaptureVideoFrame().isNull());
    EXPECT_FALSE(graph.ResizeVideo(QSize(398, 224), true).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PlaybackGraph,
    ::testing::Values(kStation, kMpeg2, kHevc,
                      // Without a hardware decoder the software one plays, silently.
                      Programme{"qo100-station.ts",
                                8s,
                                "H264",
                                "MPA",
                                0x100,
                                0x101,
                                {192, 108},
                                "avdec_h264",
                                "avdec_mp2float",
                                true}),
    [](const auto& testInfo) {
        // Names join the codec names: H264MPA, Mpeg2AC3, H265AAC and H264MPAHardware. The suffix
        // keeps the fourth case apart from the first, since gtest needs unique names.
        return std::string(testInfo.param.Video) + testInfo.param.Audio +
               (testInfo.param.Hardware ? "Hardware" : "");
    });

// One H264/MPA build plays PIDs 0x106/0x107, then 0x108 with no audio PID. The build count must
// not move, and more than two frames must follow the switch.
TEST(PlaybackGraphPids, APidChangeSwitchesProgrammeWithoutRebuilding) {
    const QByteArray ts = streamFile("multi.ts");
    NEED_STREAM(ts);
    Reports reports;
    TDirectShowGraph graph;
    reports.attach(graph);
    graph.setCodecs("H264", "MPA");
    QString error;
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    ASSERT_TRUE(graph.setPids(0x106, 0x107));
    Feeder feeder(graph, ts, pushPeriod(ts, 2s));
    ASSERT_TRUE(waitFor([&] {
        return graph.flowingVideoPid() == 0x106 && graph.videoFrameCount() > 0;
    })) << "pid "
        << graph.flowingVideoPid() << " frames " << graph.videoFrameCount() << " "
        << reports.texts().join(" / ").toStdString();
    EXPECT_EQ(graph.flowingAudioPid(), 0x107);

    // Another programme of the same codec: the decoders stay, the pictures go on.
    const int builds = graph.buildCount();
    ASSERT_TRUE(graph.setPids(0x108, NoPid));
    ASSERT_TRUE(waitFor([&] { return graph.flowingVideoPid() == 0x108; }))
        << reports.texts().join(" / ").toStdString();
    const auto framesAtSwitch = graph.videoFrameCount();
    EXPECT_TRUE(waitFor([&] { return graph.videoFrameCount() > framesAtSwitch + 2; }));
    EXPECT_EQ(graph.buildCount(), builds);
    EXPECT_FALSE(graph.hasFailed()) << reports.texts().join(" / ").toStdString();
}

// No free is called between the builds. The second build still succeeds with the H265 and AAC
// decoders and brings the count to 2.
TEST(PlaybackGraphPids, ACodecChangeRebuildsWithTheNewDecoders) {
    const QByteArray ts = streamFile("multi.ts");
    NEED_STREAM(ts);
    Reports reports;
    TDirectShowGraph graph;
    reports.attach(graph);
    graph.setCodecs("Mpeg2", "AC3");
    QString error;
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    ASSERT_TRUE(graph.setPids(0x101, 0x102));
    Feeder feeder(graph, ts, pushPeriod(ts, 2s));
    ASSERT_TRUE(waitFor([&] { return graph.videoFrameCount() > 0; }));

    // As the codec handlers do: the feed stops inside free, then a new graph is built.
    graph.setCodecs("H265", "AAC");
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    EXPECT_EQ(graph.buildCount(), 2);
    EXPECT_EQ(graph.videoDecoderName(), QStringLiteral("avdec_h265"));
    EXPECT_EQ(graph.audioDecoderName(), QStringLiteral("avdec_aac"));
    ASSERT_TRUE(graph.setPids(0x103, 0x104));
    EXPECT_TRUE(waitFor([&] {
        return graph.videoFrameCount() > 0 && graph.audioBufferCount() > 0;
    })) << reports.texts().join(" / ").toStdString();
    EXPECT_EQ(graph.flowingVideoPid(), 0x103);
}

// The plugins loaded in this process, by name.
std::set<std::string> loadedPlugins() {
    // Keeps the names of the registry's plugins that are already loaded; gst_plugin_list_free
    // releases the list and its references.
    std::set<std::string> names;
    GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
    for (GList* l = plugins; l != nullptr; l = l->next) {
        auto* plugin = GST_PLUGIN(l->data);
        if (gst_plugin_is_loaded(plugin)) {
            names.insert(gst_plugin_get_name(plugin));
        }
    }
    gst_plugin_list_free(plugins);
    return names;
}

// Loading a plugin at its first use stopped the window's first build for a long time: the graph
// object loads them all ahead, and no build of any codec pair loads one more.
TEST(PlaybackGraphPreparation, EveryCodecPairBuildsFromPluginsLoadedAhead) {
    // The snapshot is taken after WaitForGraphElements, and each pair's build is compared with it.
    // loadedByBuild names any extra plugins so a failure lists them. Each graph is freed before
    // the next pair.
    TDirectShowGraph graph;
    TDirectShowGraph::WaitForGraphElements();
    const std::set<std::string> ahead = loadedPlugins();
    const char* const pairs[][2] = {{"Mpeg2", "MPA"}, {"H264", "AAC"}, {"H265", "AC3"}};
    for (const auto& [video, audio] : pairs) {
        SCOPED_TRACE(std::string(video) + "+" + audio);
        graph.setCodecs(video, audio);
        QString error;
        ASSERT_TRUE(graph.build(error)) << error.toStdString();
        std::string loadedByBuild;
        for (const std::string& name : loadedPlugins()) {
            if (!ahead.contains(name)) {
                loadedByBuild += name + " ";
            }
        }
        EXPECT_EQ(loadedByBuild, "");
        graph.free();
    }
}

// H264 is chosen for the H265 stream on PID 0x103, which is 259 decimal. The report names both
// codecs, the graph counts as failed, and only the audio on 0x104 still flows.
TEST(PlaybackGraphErrors, AStreamOfAnotherCodecIsReportedNotHung) {
    const QByteArray ts = streamFile("multi.ts");
    NEED_STREAM(ts);
    Reports reports;
    TDirectShowGraph graph;
    reports.attach(graph);
    graph.setCodecs("H264", "AAC");
    QString error;
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    ASSERT_TRUE(graph.setPids(0x103, 0x104));
    Feeder feeder(graph, ts, pushPeriod(ts, 2s));
    ASSERT_TRUE(waitFor([&] { return reports.contains("PID 259 is H265"); }))
        << reports.texts().join(" / ").toStdString();
    EXPECT_TRUE(reports.contains("the codec chosen is H264"));
    EXPECT_TRUE(graph.hasFailed());
    // The sound of the programme still plays; no picture comes.
    EXPECT_TRUE(waitFor([&] { return graph.audioBufferCount() > 0; }));
    EXPECT_EQ(graph.videoFrameCount(), 0u);
}

TEST(PlaybackGraphErrors, WithoutAGraphPushesAreRefusedAndReportedOnce) {
    Reports reports;
    TDirectShowGraph graph;
    reports.attach(graph);
    // Only the first byte is set, to the 0x47 sync byte; the rest is zero.
    const std::uint8_t block[kPushBytes] = {0x47};
    // Five refused pushes give a single report: the list checked below holds one line per call
    // kind.
    for (int n = 0; n < 5; ++n) {
        EXPECT_FALSE(graph.SendTsToSource(block, sizeof block));
    }
    EXPECT_FALSE(graph.SetDemuxPids(0x100, 0x101));
    EXPECT_EQ(reports.texts(),
              (QStringList{"UniversalSourceSendData \"No Graph\"", "SetNewPids \"No Graph\""}));
    EXPECT_FALSE(graph.SetSourceBufferSize(kPushBytes));
    EXPECT_TRUE(graph.GetGraphFilterName(0).isEmpty());
    EXPECT_TRUE(graph.CaptureVideoFrame().isNull());
}

// An empty or unknown video codec fails at the video pin, and an empty audio codec at the audio
// pin. After each failure the same object builds again, and the successful build empties the
// reused error string and clears hasFailed.
TEST(PlaybackGraphErrors, AFailedBuildSaysWhyAndTheNextBuildWorks) {
    struct Case {
        const char* Video;
        const char* Audio;
        const char* Error;
    };
    const Case cases[] = {
        {"", "MPA", "Filter demultiplexer video pin not found."},
        {"VP9", "AAC", "Filter demultiplexer video pin not found."},
        {"H264", "", "Filter demultiplexer audio pin not found."},
    };
    TDirectShowGraph graph;
    for (const Case& c : cases) {
        graph.setCodecs(c.Video, c.Audio);
        QString error;
        EXPECT_FALSE(graph.build(error));
        EXPECT_EQ(error, QString::fromUtf8(c.Error));
        EXPECT_FALSE(graph.isStarted());
        EXPECT_TRUE(graph.hasFailed());
        EXPECT_TRUE(graph.GetGraphFilterName(0).isEmpty());

        graph.setCodecs("H264", "MPA");
        EXPECT_TRUE(graph.build(error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(graph.isStarted());
        EXPECT_FALSE(graph.hasFailed());
    }
}

// Each round waits for more than five accepted pushes, frees, waits for more than five refused
// ones, then rebuilds. One first build plus four rebuilds make five.
TEST(PlaybackGraphFeed, FreeAndRebuildWhileTheReaderPushes) {
    const QByteArray ts = streamFile("qo100-station.ts");
    NEED_STREAM(ts);
    TDirectShowGraph graph;
    graph.setCodecs("H264", "MPA");
    QString error;
    ASSERT_TRUE(graph.build(error)) << error.toStdString();
    ASSERT_TRUE(graph.setPids(0x100, 0x101));
    // Pushes back to back, so a free always meets one in progress.
    Feeder feeder(graph, ts, 0us);
    for (int round = 0; round < 4; ++round) {
        const int pushedBefore = feeder.pushed();
        ASSERT_TRUE(waitFor([&] { return feeder.pushed() > pushedBefore + 5; }));
        graph.free();
        const int refusedBefore = feeder.refused();
        ASSERT_TRUE(waitFor([&] { return feeder.refused() > refusedBefore + 5; }));
        ASSERT_TRUE(graph.build(error)) << error.toStdString();
        ASSERT_TRUE(graph.setPids(0x100, 0x101));
    }
    feeder.stop();
    graph.free();
    EXPECT_EQ(graph.buildCount(), 5);
}

// Every graph replaced by a rebuild goes with its elements, threads and the audio output's
// descriptors, also while the last frame of each is still held, as the video panel holds it.
TEST(PlaybackGraphFeed, ARebuiltGraphLeavesNothingOfTheOldOneBehind) {
    // The frame is stored under frameLock because the callback comes from the graph. shown lives
    // outside the block, so the last check reads a frame held past the graph's destruction. The
    // graph is built eight times with no free in between.
    const QByteArray ts = streamFile("qo100-station.ts");
    NEED_STREAM(ts);
    std::mutex frameLock;
    QImage shown;
    {
        TDirectShowGraph graph;
        graph.setFrameCallback([&](const QImage& frame) {
            std::lock_guard lock(frameLock);
            shown = frame;
        });
        graph.setCodecs("H264", "MPA");
        QString error;
        Feeder feeder(graph, ts, pushPeriod(ts, 8s));
        int descriptorsAfterFirst = 0;
        for (int build = 0; build < 8; ++build) {
            ASSERT_TRUE(graph.build(error)) << error.toStdString();
            ASSERT_TRUE(graph.setPids(0x100, 0x101));
            const std::uint64_t frames = graph.videoFrameCount();
            // A new frame shows that this build plays before the live pipelines are counted.
            ASSERT_TRUE(waitFor([&] { return graph.videoFrameCount() > frames; }));
            EXPECT_EQ(TDirectShowGraph::livePipelines(), 1) << "build " << build;
            // The baseline is taken at the second build, after one replacement; the final count
            // may exceed it by at most 4.
            if (build == 1) {
                descriptorsAfterFirst = openDescriptors();
            }
        }
        // Threads of GStreamer's pools come and go; leaked graphs would add several each.
        EXPECT_LE(openDescriptors(), descriptorsAfterFirst + 4);
        feeder.stop();
        graph.free();
        // After free no pipeline of any build is left.
        EXPECT_EQ(TDirectShowGraph::livePipelines(), 0);
    }
    std::lock_guard lock(frameLock);
    EXPECT_FALSE(shown.isNull());
}
