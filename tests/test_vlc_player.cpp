// libVLC loaded at run time and playing a generated stream sent over loopback UDP, headless.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <thread>

#include "playback/vlc_player.h"
#include "tests/vlc_keeper.h"

using playback::LibVlcPlayer;
using playback::VlcLibrary;

namespace {

// Options for each player's libVLC instance so it plays with no window or sound card: a dummy
// video output, ALSA's null device and a quiet log. The player tests pass them through
// setInstanceArguments before build.
const QStringList kHeadless{QStringLiteral("--vout=dummy"), QStringLiteral("--aout=alsa"),
                            QStringLiteral("--alsa-audio-device=null"), QStringLiteral("--quiet")};

// Loads libVLC from the default search (an empty folder) and skips the test with the loader's own
// error text on any outcome but Loaded. It expands to a bare if, so it must stand as a whole
// statement.
#define NEED_LIBVLC(lib)                               \
    if ((lib).load({}) != VlcLibrary::Outcome::Loaded) \
    GTEST_SKIP() << "libVLC is not installed: " << (lib).loadError().toStdString()

// Binding to port 0 lets the system pick a free loopback port. The probe is destroyed on return,
// which releases the port for the player to bind.
quint16 freePort() {
    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Sends a TS file over UDP to loopback in 7-packet datagrams, looping, at about its own rate.
class UdpSender {
  public:
    // Reads the whole file at once. If it cannot be opened, m_data stays empty and ok() answers
    // false.
    UdpSender(const QString& file, quint16 port) : m_port(port) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            m_data = f.readAll();
        }
        m_socket.setProxy(QNetworkProxy::NoProxy);
    }
    // One datagram is 1316 bytes, 7 TS packets of 188, so the file must hold at least one
    // datagram.
    bool ok() const { return m_data.size() >= 1316; }
    // Sends what the stream's rate allows for `ms` of real time.
    void runFor(int ms, const std::function<bool()>& done = {}) {
        QElapsedTimer timer;
        timer.start();
        // done is checked before each burst, so a condition already met ends the call without
        // sending anything.
        while (timer.elapsed() < ms && !(done && done())) {
            for (int i = 0; i < 4; ++i) {
                // Wraps to the start before a datagram would run past the end, so a trailing part
                // shorter than 1316 bytes is never sent. With 3000 bytes: offsets 0 and 1316 are
                // sent, then 2632 + 1316 > 3000 sends offset 0 again.
                if (m_pos + 1316 > m_data.size()) {
                    m_pos = 0;
                }
                m_socket.writeDatagram(m_data.constData() + m_pos, 1316, QHostAddress::LocalHost,
                                       m_port);
                m_pos += 1316;
            }
            // 4 datagrams every 100 ms is 420 kb/s, a little above the stream's own rate.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

  private:
    QByteArray m_data;
    qsizetype m_pos = 0;
    quint16 m_port;
    QUdpSocket m_socket;
};

// After unload the entry points are cleared, so a stale pointer can't be called through an
// unloaded library.
TEST(VlcLibrary, BindsEveryEntryPointAndNamesTheVersion) {
    VlcLibrary lib;
    NEED_LIBVLC(lib);
    EXPECT_TRUE(lib.missingNames().isEmpty());
    EXPECT_TRUE(lib.version().startsWith(QStringLiteral("3."))) << lib.version().toStdString();
    EXPECT_NE(lib.libvlc_media_player_set_xwindow, nullptr);
    lib.unload();
    EXPECT_FALSE(lib.loaded());
    EXPECT_EQ(lib.libvlc_new, nullptr);
}

// An empty folder gives LoadFailed with a reason. A real shared library renamed libvlc.so.5 opens
// but lacks libVLC's names, which gives NamesMissing instead.
TEST(VlcLibrary, AMissingOrForeignLibraryIsReportedNotFatal) {
    QTemporaryDir empty;
    VlcLibrary lib;
    EXPECT_EQ(lib.load(empty.path()), VlcLibrary::Outcome::LoadFailed);
    EXPECT_FALSE(lib.loaded());
    EXPECT_FALSE(lib.loadError().isEmpty());

    // A library of that name without libVLC's entry points: every name is listed.
    QTemporaryDir foreign;
    const QString other = QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1");
    if (!QFile::exists(other)) {
        GTEST_SKIP() << "no zlib at " << other.toStdString() << " to stand for an old libVLC";
    }
    ASSERT_TRUE(QFile::link(other, foreign.filePath("libvlc.so.5")));
    EXPECT_EQ(lib.load(foreign.path()), VlcLibrary::Outcome::NamesMissing);
    EXPECT_FALSE(lib.loaded());
    // Every name is missing here, so 40 is the number of entry points the loader binds, and the
    // list starts with libvlc_new.
    EXPECT_EQ(lib.missingNames().size(), 40);
    EXPECT_EQ(lib.missingNames().first(), "libvlc_new");
    EXPECT_TRUE(lib.missingNames().contains("libvlc_video_take_snapshot"));
}

TEST(VlcPlayer, PlaysTheUdpStreamAndReadsItsSizeAndBitrate) {
    VlcLibrary lib;
    NEED_LIBVLC(lib);
    // The port is chosen once and shared by the sender and the player's location.
    const quint16 port = freePort();
    UdpSender sender(QStringLiteral(KV_STREAM_DIR "/qo100-station.ts"), port);
    if (!sender.ok()) {
        GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)";
    }
    LibVlcPlayer player(lib);
    player.setInstanceArguments(kHeadless);
    // The "@" form makes libVLC listen on that address and port rather than send to it.
    player.setLocation(QStringLiteral("udp://@127.0.0.1:%1").arg(port));
    QString error;
    ASSERT_TRUE(player.build(error)) << error.toStdString();
    // liveInstances counts built players across the process; build creates one, free must bring it
    // back to zero.
    EXPECT_EQ(LibVlcPlayer::liveInstances(), 1);
    ASSERT_TRUE(player.play());
    // Keeps the stream flowing for up to 15 s until the decoder reports the stream's 192×108
    // picture.
    sender.runFor(15000, [&] { return player.videoSize() == QSize(192, 108); });
    EXPECT_EQ(player.videoSize(), QSize(192, 108));
    EXPECT_TRUE(player.isPlaying());
    // libVLC averages its input rate over a while; under a loaded race checker that takes longer.
    sender.runFor(15000, [&] {
        const auto now = player.stats();
        // Both a rate above the threshold and at least one decoded picture are awaited, since the
        // rate lags behind decoding.
        return now && now->InputBitrate * 8000.0 > 100.0 && now->DecodedVideo > 0;
    });
    const auto stats = player.stats();
    ASSERT_TRUE(stats);
    EXPECT_GT(stats->InputBitrate * 8000.0, 100.0);
    EXPECT_GT(stats->DecodedVideo, 0);
    EXPECT_NE(player.videoTrack(), -1);

    // The stream's own volume and mute.
    EXPECT_TRUE(player.setVolume(40));
    // Volume and mute are read back from the audio output, so the stream keeps feeding it while
    // the new values settle.
    sender.runFor(2000, [&] { return player.volume() == 40; });
    EXPECT_EQ(player.volume(), 40);
    // The audio output takes both in a moment.
    player.setMute(true);
    sender.runFor(2000, [&] { return player.mute() == 1; });
    EXPECT_EQ(player.mute(), 1);

    // A snapshot comes back as a complete picture of the size asked for.
    QTemporaryDir dir;
    const QString shot = dir.filePath("shot.png");
    // libVLC writes it from the next picture shown, so the stream keeps flowing meanwhile.
    bool shotTaken = false;
    // Each try's result is kept in shotTaken, so after the loop it says whether any try succeeded.
    // 96×54 is half the stream's 192×108.
    sender.runFor(15000, [&] { return shotTaken = player.takeSnapshot(shot, 96, 54, 300); });
    EXPECT_TRUE(shotTaken);
    EXPECT_EQ(QImage(shot).size(), QSize(96, 54));

    // stop is given a 2000 ms limit and a sleep callback for its waits.
    EXPECT_TRUE(player.stop(
        2000, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }));
    EXPECT_FALSE(player.isPlaying());
    // With playback stopped there is no next picture, so the snapshot fails.
    EXPECT_FALSE(player.takeSnapshot(shot, 96, 54, 100));
    player.free();
    EXPECT_FALSE(player.isStarted());
    EXPECT_EQ(LibVlcPlayer::liveInstances(), 0);
}

// No sender is needed: each cycle builds, plays, stops with a no-op sleep callback and frees. The
// instance count is checked after every cycle, so a leak in any one of the 100 fails at that
// cycle.
TEST(VlcPlayer, AHundredPlayStopCyclesLeaveNoInstance) {
    VlcLibrary lib;
    NEED_LIBVLC(lib);
    const quint16 port = freePort();
    for (int cycle = 0; cycle < 100; ++cycle) {
        LibVlcPlayer player(lib);
        player.setInstanceArguments(kHeadless);
        player.setLocation(QStringLiteral("udp://@127.0.0.1:%1").arg(port));
        QString error;
        ASSERT_TRUE(player.build(error)) << cycle << ": " << error.toStdString();
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(player.stop(2000, [](int) {}));
        player.free();
        ASSERT_EQ(LibVlcPlayer::liveInstances(), 0) << cycle;
    }
}

// The library is never loaded, so build fails with a reason and every query gives its empty answer
// (empty size, -1, no stats); stop reports true because there is nothing to stop.
TEST(VlcPlayer, WithoutAPlayerEveryOperationAnswersNone) {
    VlcLibrary lib;
    LibVlcPlayer player(lib);
    QString error;
    EXPECT_FALSE(player.build(error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(player.play());
    EXPECT_TRUE(player.stop(2000, [](int) {}));
    EXPECT_EQ(player.videoSize(), QSize());
    EXPECT_EQ(player.mute(), -1);
    EXPECT_EQ(player.videoTrack(), -1);
    EXPECT_FALSE(player.stats());
    EXPECT_FALSE(player.takeSnapshot(QStringLiteral("/tmp/none.png"), 1, 1, 10));
    EXPECT_EQ(LibVlcPlayer::liveInstances(), 0);
}

}  // namespace
