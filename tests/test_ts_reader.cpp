/*
 * Drives the transport stream reader over a simulated USB channel B and checks what reaches each
 * sink. ReaderRig wires a TsReader to a PSI capture, a recorder, a UDP output, a player feed and a
 * counting sink in that order; tests push bytes into the channel, wait on the reader's byte total
 * and the counting sink, then stop the reader and compare what the player, the file, the socket or
 * the capture ring received. The pure functions (sync pair search, counter wrap, UDP rate rule,
 * file naming, interface choice, mailbox, PID counts) are checked first, with no reader thread.
 * Later tests cover realignment, short reads, pausing, bounded stops, failures, sink order and
 * capture arming, and a last test checks that the test binary's loopback guard ends the process on
 * a UDP send off the machine.
 */
#include "stream/ts_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "stream/loopback_guard.h"
#include "stream/player_feed.h"
#include "stream/psi_analysis.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/udp_output.h"
#include "tests/sim_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using stream::TsBlockSize;
using stream::TsPacketSize;

// PID of every generated packet unless a test picks another.
constexpr std::uint16_t kVideoPid = 0x100;

// A TS packet: sync byte, PID, continuity counter and a payload that never holds 0x47, so no
// sync pair can appear anywhere but at packet starts.
Bytes tsPacket(std::uint16_t pid, std::uint32_t seq) {
    // Every packet is 188 bytes with PID and continuity counter from its arguments.
    Bytes p(TsPacketSize);
    p[0] = 0x47;
    p[1] = static_cast<std::uint8_t>((pid >> 8) & 0x1F);
    p[2] = static_cast<std::uint8_t>(pid);
    // 0x10 marks a payload with no adaptation field; seq's low four bits are the continuity
    // counter.
    p[3] = static_cast<std::uint8_t>(0x10 | (seq & 0x0F));
    for (std::size_t k = 4; k < TsPacketSize; ++k) {
        // Payload bytes are seq * 31 + k cut to a byte, so packets differ with seq; 0x47 becomes
        // 0x48.
        const auto v = static_cast<std::uint8_t>(seq * 31 + k);
        p[k] = v == 0x47 ? 0x48 : v;
    }
    return p;
}

// `blocks` blocks of packets numbered from `firstSeq`.
Bytes tsStream(std::size_t blocks, std::uint32_t firstSeq = 0,
               std::function<std::uint16_t(std::uint32_t)> pidOf = {}) {
    Bytes out;
    // seq runs on across blocks, so tsStream(n, k * 7) continues tsStream(k) exactly when blocks
    // hold seven packets, as the tests' multiples of 7 assume; joined pushes can then be compared
    // with one long stream.
    for (std::uint32_t i = 0; i < blocks * stream::TsPacketsPerBlock; ++i) {
        const std::uint32_t seq = firstSeq + i;
        const Bytes p = tsPacket(pidOf ? pidOf(seq) : kVideoPid, seq);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    // No bounds check: from + count must not pass the end of bytes.
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Polls done every millisecond until it holds or timeoutMs passes, returning false only on
// timeout, so the ASSERTs fail instead of hanging.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A player that keeps what it is given.
struct RecordingPlayer final : stream::TsPlayer {
    // Runs on the reader thread; the mutex guards the vectors against the test thread reading
    // them.
    void pushBlocks(std::span<const std::uint8_t> blocks) override {
        std::lock_guard lock(mutex);
        pushSizes.push_back(blocks.size());
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    }
    // Records each push length announced to the player, in order.
    void pushLengthChanged(std::size_t length) override {
        std::lock_guard lock(mutex);
        lengths.push_back(length);
    }
    std::mutex mutex;
    std::vector<std::size_t> pushSizes;
    std::vector<std::size_t> lengths;
    Bytes bytes;
};

// Last in the chain: a block it has counted has been through every sink.
struct CountingSink final : stream::TsSink {
    // Atomic because the test thread polls it while the reader thread adds to it.
    void takeBlock(const stream::TsBlock&) override { blocks.fetch_add(1); }
    std::atomic<std::size_t> blocks{0};
};

// A reader on the simulated channel B with the four sinks of the receiver.
struct ReaderRig {
    // Passing false leaves channel B unopened, so every driver call on it fails.
    explicit ReaderRig(bool openChannel = true) {
        if (openChannel) {
            EXPECT_EQ(rig.usb.OpenDeviceB(1), d2xx::FT_OK);
        }
        // The order here is the chain order: each block visits these sinks one after another.
        reader.setSinks({&capture, &recorder, &udp, &feed, &counted});
        feed.setPlayer(&player);
        // One block per push unless a test says otherwise: the player sees every block.
        feed.TsBufferCount = 1;
        // The feed acts as though a graph is built and started, so blocks reach the player.
        feed.FeedGraph = true;
        feed.GraphStarted = true;
        feed.GraphStartCount = 1;
        // 1000 kS/s is above the 400 kS/s below which a short read clears FastRead.
        state.SymbolRateKs = 1000;
    }

    // Started paused first, so the channel reset has purged before anything is pushed.
    void startRunning() { startRunningWith({}); }
    // The same with `bytes` queued before the first read, so that no read finds the channel
    // empty before the stream.
    void startRunningWith(const Bytes& bytes) {
        // start(true) starts the thread paused; waitPaused returns once it is.
        reader.start(true);
        ASSERT_TRUE(reader.waitPaused(5000));
        // Bytes queued while paused are what the first read after resume finds.
        push(bytes);
        reader.resume();
    }
    void push(const Bytes& bytes) { rig.board().channelB().push(bytes.data(), bytes.size()); }
    // Waits until `blocks` good blocks have been counted and handed on.
    bool waitBlocks(std::size_t blocks) {
        return waitUntil([&] {
            // Both the byte total and the last sink's count must match, so the wait ends only once
            // every sink has had all the blocks.
            return state.TsTotalBytes.load() == static_cast<std::int64_t>(blocks * TsBlockSize) &&
                   counted.blocks.load() == blocks;
        });
    }
    Bytes graphBytes() {
        // Copies under the player's mutex so the reader thread can go on pushing.
        std::lock_guard lock(player.mutex);
        return player.bytes;
    }
    std::vector<std::size_t> pushes() {
        std::lock_guard lock(player.mutex);
        return player.pushSizes;
    }

    // Members are built in this order: the rig, state and mailbox before the sinks that refer to
    // them and the reader last, so the reader is destroyed first, before anything it uses.
    kvtest::SimRig rig;
    stream::TsReaderState state;
    stream::ReaderMailbox mail;
    // The capture shares the state's sync error counter and the mailbox with the reader.
    stream::PsiCapture capture{state.TsSyncErrors, mail};
    stream::Recorder recorder;
    stream::UdpOutput udp{state, mail};
    stream::PlayerFeed feed;
    RecordingPlayer player;
    CountingSink counted;
    stream::TsReader reader{rig.usb, state, mail, rig.clock};
};

// --- Pure pieces ------------------------------------------------------------------------------

TEST(TsReaderLogic, SyncPairSearch) {
    struct Case {
        const char* name;
        std::vector<std::size_t> syncs;
        std::size_t n;
        int expected;
    };
    // A pair is two 0x47 bytes 188 apart with the second inside the first n bytes: 20 and 208
    // count with n = 209 but not with n = 208, and 1127 and 1315 are the last pair a 1316-byte
    // read can hold. The result is the first byte of the first pair, or -1 when there is none;
    // lone sync bytes before a pair are passed over.
    const Case cases[] = {
        {"aligned full read", {0, 188, 376}, 1316, 0},
        {"pair at 100", {100, 288}, 1316, 100},
        {"lone sync bytes are skipped", {5, 100, 288}, 1316, 100},
        {"no pair 188 apart", {0, 187, 400, 589}, 1316, -1},
        {"last pair inside the read", {1127, 1315}, 1316, 1127},
        {"second byte past the read", {20, 208}, 208, -1},
        {"second byte the last read", {20, 208}, 209, 20},
    };
    for (const Case& c : cases) {
        // Zero bytes everywhere else, so only the listed offsets can sync.
        Bytes buffer(1316, 0x00);
        for (std::size_t s : c.syncs) {
            buffer[s] = 0x47;
        }
        EXPECT_EQ(stream::FindSyncPair(buffer, c.n), c.expected) << c.name;
    }
}

TEST(TsReaderLogic, ErrorCountersWrapBefore65535) {
    // The counter never holds 65535: 65534 steps to 0.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 1}, {65533, 65534}, {65534, 0}};
    for (const auto& [before, after] : cases) {
        std::atomic<std::uint16_t> counter{before};
        stream::BumpErrorCounter(counter);
        EXPECT_EQ(counter.load(), after) << before;
    }
}

TEST(TsReaderLogic, UdpRateRule) {
    struct Case {
        std::uint32_t rateKs;
        std::uint8_t standard;
        bool sent;
    };
    // Only standard 2 at 27500 kS/s or more is held back; standard 2 at 27499 and the other
    // standards at any rate are sent.
    const Case cases[] = {{27500, 2, false}, {40000, 2, false}, {27499, 2, true},
                          {30000, 1, true},  {30000, 0, true},  {100, 2, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(stream::UdpAllowed(c.rateKs, c.standard), c.sent)
            << c.rateKs << " kS/s, standard " << int(c.standard);
    }
}

TEST(TsReaderLogic, RecordNameStaysInItsFolder) {
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 4));
    // Slashes, backslashes, dots and colons in the id each become one underscore; the date and
    // time follow as day, month, year, hours, "h", minutes and seconds, and the name ends in
    // ".TS". An empty id leaves the name starting with "_".
    const std::pair<QString, QString> cases[] = {
        {"F6ABC", "F6ABC_07_03_2024_09h05_04.TS"},
        {"../up", "___up_07_03_2024_09h05_04.TS"},
        {"a/b\\c", "a_b_c_07_03_2024_09h05_04.TS"},
        {"C:x", "C_x_07_03_2024_09h05_04.TS"},
        {"", "_07_03_2024_09h05_04.TS"},
    };
    for (const auto& [omId, name] : cases) {
        const QString made = stream::RecordFileName(omId, when);
        EXPECT_EQ(made, name);
        // Whatever the id, the name holds no path separator and no "..", so the file stays in the
        // recording folder.
        EXPECT_FALSE(made.contains(u'/') || made.contains(u'\\') || made.contains(".."));
    }
}

TEST(UdpSetup, ChoosesTheInterfaceToSendFrom) {
    struct Case {
        QStringList addresses;
        const char* udp;
        const char* local;
        const char* wantUdp;
        const char* wantLocal;
    } cases[] = {
        {{"192.168.1.20", "10.0.0.5"}, "230.0.0.1", "10.0.0.5", "230.0.0.1", "10.0.0.5"},
        // An address the machine does not have: its first one.
        {{"192.168.1.20", "10.0.0.5"}, "230.0.0.1", "10.9.9.9", "230.0.0.1", "192.168.1.20"},
        {{"192.168.1.20"}, "230.0.0.1", "0.0.0.0", "230.0.0.1", "192.168.1.20"},
        // No address at all: to itself, from itself.
        {{}, "230.0.0.1", "10.0.0.5", "127.0.0.1", "127.0.0.1"},
        {{"192.168.1.20"}, "", "192.168.1.20", "", "192.168.1.20"},
    };
    // A local address the machine has is kept, otherwise its first address is used; with no
    // address at all both ends become loopback, and an empty UDP address stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addresses.join(',').toStdString() + " " + c.local);
        const auto got = stream::ChooseUdpInterface(c.addresses, c.udp, c.local);
        EXPECT_EQ(got.TsUdpAddress, c.wantUdp);
        EXPECT_EQ(got.TsLocalIp, c.wantLocal);
    }
    // The machine's address list leaves out loopback addresses.
    for (const QString& a : stream::LocalIpv4Addresses()) {
        EXPECT_FALSE(a.startsWith("127.")) << a.toStdString();
    }
}

TEST(ReaderMail, AnIoErrorIsNotHiddenByALaterFailure) {
    struct Case {
        std::vector<d2xx::FT_STATUS> failures;
        bool dataLost;
    } const cases[] = {
        {{d2xx::FT_INVALID_HANDLE}, false},
        {{d2xx::FT_IO_ERROR}, true},
        {{d2xx::FT_IO_ERROR, d2xx::FT_INVALID_HANDLE}, true},
    };
    // An I/O error marks data as lost and a later failure keeps that mark; failedStatus holds the
    // latest status.
    for (const Case& c : cases) {
        stream::ReaderMailbox mailbox;
        for (const d2xx::FT_STATUS status : c.failures) {
            mailbox.channelFailed(status);
        }
        // take() hands over the mail and empties the box.
        const stream::ReaderMailbox::Mail mail = mailbox.take();
        EXPECT_EQ(mail.dataLost, c.dataLost) << c.failures.size();
        EXPECT_EQ(mail.failedStatus, c.failures.back());
        // Taken once: the next take is empty.
        EXPECT_FALSE(mailbox.take().failedStatus.has_value());
    }
}

TEST(TsReaderLogic, PidCountsAreIndependent) {
    stream::TsReaderState state;
    state.SelectedVideoPid = 0x100;
    state.SelectedAudioPid = 0x100;  // the same PID counts for both
    // Three null packets on 0x1FFF, one on 0x1FFE, two on 0x100 and one on 0x101, the selected PID
    // for both counts; the seventh packet loses its sync byte below, so two null packets count.
    const std::uint16_t pids[] = {0x1FFF, 0x1FFE, 0x100, 0x101, 0x1FFF, 0x100, 0x1FFF};
    Bytes block;
    for (std::uint16_t pid : pids) {
        const Bytes p = tsPacket(pid, 0);
        block.insert(block.end(), p.begin(), p.end());
    }
    block[6 * TsPacketSize] = 0x00;  // a misaligned packet is not counted
    stream::CountTsPids(std::span<const std::uint8_t, TsBlockSize>(block.data(), TsBlockSize),
                        state);
    // Each 0x100 packet counts once as video and once as audio.
    EXPECT_EQ(state.NullPacketCount.load(), 2u);
    EXPECT_EQ(state.FNullPacketCount.load(), 1u);
    EXPECT_EQ(state.VideoPacketCount.load(), 2u);
    EXPECT_EQ(state.AudioPacketCount.load(), 2u);

    // With nothing selected, packets carrying NoPid's low 13 bits count as neither video nor
    // audio.
    state.SelectedVideoPid = stream::NoPid;
    state.SelectedAudioPid = stream::NoPid;
    Bytes none = tsStream(1, 0, [](std::uint32_t) { return stream::NoPid & 0x1FFF; });
    stream::CountTsPids(std::span<const std::uint8_t, TsBlockSize>(none.data(), TsBlockSize),
                        state);
    EXPECT_EQ(state.VideoPacketCount.load(), 2u);
    EXPECT_EQ(state.AudioPacketCount.load(), 2u);
}

// --- The reader on the simulated channel B ---------------------------------------------------

TEST(TsReader, RealignsAndTopsUp) {
    struct Case {
        const char* name;
        std::size_t junk;       // bytes before the first packet
        std::uint32_t maxRead;  // 0 = reads of 1316
    };
    const Case cases[] = {
        {"aligned read, no top-up", 0, 0},
        {"pair at 100, one top-up of 100", 100, 0},
        {"600-byte reads, pair at 20", 20, 600},
        {"mid-packet start", 95, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig r;
        // 600 cuts each read to 600 bytes, so a block needs several reads.
        r.rig.board().channelB().limitReads(c.maxRead);
        const Bytes ts = tsStream(4);
        Bytes wire(c.junk, 0x00);
        // The 95 bytes become the tail of packet 99, which holds no 0x47, so no false pair comes
        // before the stream.
        if (c.junk == 95) {
            // The tail of a packet cut in half.
            const Bytes tail = slice(tsPacket(kVideoPid, 99), TsPacketSize - c.junk, c.junk);
            wire = tail;
        }
        wire.insert(wire.end(), ts.begin(), ts.end());
        // Queued before the first read, so the first read starts with the junk.
        r.startRunningWith(wire);
        ASSERT_TRUE(r.waitBlocks(4));
        r.reader.stop();
        // After realigning, the player holds exactly the four blocks: the junk is dropped and each
        // block topped up to its full length, with no incomplete chunk or sync error counted.
        EXPECT_EQ(r.graphBytes(), ts);
        EXPECT_EQ(r.state.TsIncompleteChunks.load(), 0);
        EXPECT_EQ(r.state.TsSyncErrors.load(), 0);
    }
}

TEST(TsReader, ReadWithoutSyncPairHandsNothingOn) {
    ReaderRig r;
    r.startRunning();
    Bytes junk(1316, 0x00);
    junk[0] = junk[187] = junk[400] = 0x47;  // sync bytes, but none 188 apart
    // A whole read without a pair is dropped.
    r.push(junk);
    const Bytes ts = tsStream(2, 50);
    r.push(ts);
    ASSERT_TRUE(r.waitBlocks(2));
    r.reader.stop();
    // Only the stream reaches the player.
    EXPECT_EQ(r.graphBytes(), ts);
}

TEST(TsReader, AStreamThatJumpsInsideABlockIsRealignedBeforeTheSinks) {
    // A new lock joined mid-packet behind the old lock's last packets: junk without a sync
    // byte after `packets` whole packets, then the new stream on another step.
    struct Case {
        std::size_t packets;
        std::size_t junk;
    } const cases[] = {{1, 95}, {3, 95}, {5, 95}, {6, 95}, {2, 1}, {4, 187}, {9, 95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packets << " packets, " << c.junk << " bytes");
        ReaderRig r;
        // The first c.packets whole packets of the old stream.
        const Bytes before = slice(tsStream(2), 0, c.packets * TsPacketSize);
        const Bytes after = tsStream(6, 100);
        // 0xA5 filler holds no sync byte, so the new stream, numbered from 100, starts at an
        // offset that the old stream's 188-byte step does not reach.
        r.startRunningWith(joined({before, Bytes(c.junk, 0xA5), after}));
        const Bytes lastPacket = slice(after, after.size() - TsPacketSize, TsPacketSize);
        // Done once the new stream's last packet is the last one the player got.
        ASSERT_TRUE(waitUntil([&] {
            const Bytes shown = r.graphBytes();
            return shown.size() >= TsPacketSize &&
                   slice(shown, shown.size() - TsPacketSize, TsPacketSize) == lastPacket;
        }));
        r.reader.stop();
        // Every packet the player got must be one that was sent, never a slice across the filler.
        std::set<Bytes> sent;
        for (const Bytes& part : {before, after}) {
            for (std::size_t at = 0; at < part.size(); at += TsPacketSize) {
                sent.insert(slice(part, at, TsPacketSize));
            }
        }
        const Bytes shown = r.graphBytes();
        // The player only ever receives whole blocks.
        ASSERT_EQ(shown.size() % TsBlockSize, 0u);
        for (std::size_t at = 0; at < shown.size(); at += TsPacketSize) {
            EXPECT_TRUE(sent.count(slice(shown, at, TsPacketSize)) == 1) << "packet at " << at;
        }
        // The new stream is lost no further than its first block.
        EXPECT_GE(shown.size(), after.size() - TsBlockSize);
        // The byte total equals what was handed on, so dropped bytes are never counted.
        EXPECT_EQ(r.state.TsTotalBytes.load(), static_cast<std::int64_t>(shown.size()));
    }
}

TEST(TsReader, ShortReadClearsFastReadOnlyBelow400kS) {
    // 333 kS/s is below the 400 kS/s limit, 1000 above it.
    const std::pair<std::uint32_t, bool> cases[] = {{333, false}, {1000, true}};
    for (const auto& [rateKs, fastAfter] : cases) {
        ReaderRig r;
        r.state.SymbolRateKs = rateKs;
        r.startRunning();
        // 375 bytes, under a block, arrive and nothing follows.
        r.push(slice(tsStream(1), 0, 375));
        // Waits for the reader to count the short read.
        ASSERT_TRUE(waitUntil([&] { return r.state.TsShortReads.load() >= 1; }));
        r.reader.stop();
        EXPECT_EQ(r.state.FastRead.load(), fastAfter) << rateKs;
        EXPECT_EQ(r.state.TsTotalBytes.load(), 0);
        // No block was ever read: every failed read also left a block without a sync byte.
        EXPECT_GE(r.state.TsSyncErrors.load(), 1);
        EXPECT_EQ(r.state.TsSyncErrors.load(), r.state.TsShortReads.load());
    }
}

TEST(TsReader, AReadThatLeavesNoBlockStartingWithSyncCountsASyncError) {
    Bytes noPair(1316, 0x00);
    noPair[0] = noPair[187] = noPair[400] = 0x47;  // sync bytes, but none 188 apart
    const Bytes ts = tsStream(2, 50);
    const struct {
        const char* name;
        Bytes wire;
        std::uint16_t syncErrors;
    } cases[] = {
        // The reader's block is still the cleared one.
        {"before the first block", joined({noPair, ts}), 1},
        // The block read before still starts with its sync byte.
        {"after a block",
         joined({slice(ts, 0, TsBlockSize), noPair, slice(ts, TsBlockSize, TsBlockSize)}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig r;
        // Each case starts with all its bytes queued, so the reads see them in this order.
        r.startRunningWith(c.wire);
        ASSERT_TRUE(r.waitBlocks(2));
        r.reader.stop();
        // Both cases still hand on the stream whole; only the sync error count differs.
        EXPECT_EQ(r.graphBytes(), ts);
        EXPECT_EQ(r.state.TsSyncErrors.load(), c.syncErrors);
    }
}

// A stream that comes late (a loaded machine, a slow rate) reaches the reader a few bytes at a
// time: the bytes of a short read go ahead of the next read's, so no packet is lost and every
// sink gets the stream whole.
TEST(TsReader, ShortReadsLoseNoBytes) {
    QTemporaryDir dir;
    ReaderRig r;
    r.recorder.setFolder(dir.path());
    r.recorder.RecordArmed = true;
    r.startRunning();
    const Bytes ts = tsStream(3);
    // 200 bytes, then 100 below, each make one short read before the rest comes in one push.
    r.push(slice(ts, 0, 200));
    ASSERT_TRUE(waitUntil([&] { return r.state.TsShortReads.load() >= 1; }));
    r.push(slice(ts, 200, 100));
    ASSERT_TRUE(waitUntil([&] { return r.state.TsShortReads.load() >= 2; }));
    r.push(slice(ts, 300, ts.size() - 300));
    ASSERT_TRUE(r.waitBlocks(3));
    // Disarming closes the file; waiting for RecordFileOpen to drop means the file is complete
    // before it is read back.
    r.recorder.RecordArmed = false;
    ASSERT_TRUE(waitUntil([&] { return !r.recorder.RecordFileOpen.load(); }));
    r.reader.stop();
    EXPECT_EQ(r.graphBytes(), ts);
    QFile file(r.recorder.lastFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The file holds the same bytes as the player, with nothing lost to the short reads.
    EXPECT_EQ(Bytes(data.begin(), data.end()), ts);
    EXPECT_EQ(r.state.TsIncompleteChunks.load(), 0);
}

TEST(TsReader, CaptureStopsAfterLimitPlusOne) {
    ReaderRig r;
    // With a limit of 3 the capture takes four good blocks and then stops.
    r.capture.AnalysisLimit = 3;
    r.startRunning();
    Bytes ts = tsStream(8);
    ts[TsBlockSize + 564] = 0x00;  // block 1: its fourth packet lost its sync byte
    // The first captured block asks for the analysis timer, the others do not.
    r.push(slice(ts, 0, TsBlockSize));
    ASSERT_TRUE(r.waitBlocks(1));
    // The first captured block asks for the analysis timer; take() also empties the box, so the
    // next take shows only later requests.
    EXPECT_EQ(r.mail.take().analyseTimer, true);
    r.push(slice(ts, TsBlockSize, 7 * TsBlockSize));
    ASSERT_TRUE(r.waitBlocks(8));
    // No block after the first asks for the timer.
    EXPECT_EQ(r.mail.take().analyseTimer, std::nullopt);
    r.reader.stop();

    const auto& capture = r.capture.ring();
    ASSERT_EQ(capture.AnalysisCount.load(), 4);
    // Block 1 is skipped for its missing sync byte; blocks 0, 2, 3 and 4 fill the limit plus one.
    const std::size_t captured[] = {0, 2, 3, 4};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Bytes(capture.AnalysisRing[k].begin(), capture.AnalysisRing[k].end()),
                  slice(ts, captured[k] * TsBlockSize, TsBlockSize))
            << k;
    }
    // The misaligned block is still handed on everywhere else.
    EXPECT_EQ(r.graphBytes(), ts);
    // The lost sync byte counts once.
    EXPECT_EQ(r.state.TsSyncErrors.load(), 1);
}

TEST(TsReader, ACaptureClearedWhileTheReaderRunsStartsAgainAtTheNextBlock) {
    ReaderRig r;
    r.capture.AnalysisLimit = 100;
    r.startRunning();
    r.push(tsStream(3));
    ASSERT_TRUE(r.waitBlocks(3));
    EXPECT_EQ(r.mail.take().analyseTimer, true);
    const std::uint32_t generation = r.capture.ring().Generation;
    // Clearing while the reader runs empties the ring and raises its generation by one.
    r.capture.clear();
    EXPECT_EQ(r.capture.ring().AnalysisCount.load(), 0);
    EXPECT_EQ(r.capture.ring().Generation, generation + 1);
    const Bytes next = tsStream(2, 1000);
    r.push(next);
    // Five blocks in all: three before the clearing, two after.
    ASSERT_TRUE(r.waitBlocks(5));
    // The first block after the clearing asks for the timer again.
    EXPECT_EQ(r.mail.take().analyseTimer, true);
    r.reader.stop();
    const auto& ring = r.capture.ring();
    // Only the two blocks after the clearing are in the ring, from its first slot.
    ASSERT_EQ(ring.AnalysisCount.load(), 2);
    EXPECT_EQ(Bytes(ring.AnalysisRing[0].begin(), ring.AnalysisRing[0].end()),
              slice(next, 0, TsBlockSize));
}

TEST(TsReader, SyncErrorCounterWrapsOnTheReaderThread) {
    ReaderRig r;
    r.capture.AnalysisLimit = 100;
    r.startRunning();
    r.push(tsStream(1));
    ASSERT_TRUE(r.waitBlocks(1));
    // Set from the test thread after the first block, while the reader waits for more.
    r.state.TsSyncErrors = 65534;
    Bytes bad = tsStream(1, 7);
    // The fourth packet of the block loses its sync byte.
    bad[564] = 0x00;
    r.push(bad);
    ASSERT_TRUE(r.waitBlocks(2));
    r.reader.stop();
    // The count steps from 65534 to 0, never reading 65535.
    EXPECT_EQ(r.state.TsSyncErrors.load(), 0);
}

TEST(TsReader, GathersBlocksPerPushAndAdoptsANewCountAtABoundary) {
    ReaderRig r;
    // Ten blocks a push: 25 blocks give two pushes of 13160 bytes and leave five gathered.
    r.feed.TsBufferCount = 10;
    r.startRunning();
    r.push(tsStream(25));
    ASSERT_TRUE(r.waitBlocks(25));
    EXPECT_EQ(r.pushes(), (std::vector<std::size_t>{13160, 13160}));

    // Five blocks are gathered: the new count waits for the push of the tenth.
    r.feed.TsBufferCount = 3;
    // Those five and five new blocks make a third 10-block push; the six left go as two pushes of
    // three.
    r.push(tsStream(11, 25 * 7));
    ASSERT_TRUE(r.waitBlocks(36));
    EXPECT_EQ(r.pushes(), (std::vector<std::size_t>{13160, 13160, 13160, 3948, 3948}));
    EXPECT_EQ(r.graphBytes(), tsStream(36));

    // A block while no graph is built drops what was gathered.
    r.push(tsStream(1, 36 * 7));
    ASSERT_TRUE(r.waitBlocks(37));
    // Block 37 was gathered; block 38 comes while no graph is started, so both are dropped.
    r.feed.GraphStarted = false;
    r.push(tsStream(1, 37 * 7));
    ASSERT_TRUE(r.waitBlocks(38));
    r.feed.GraphStarted = true;
    const Bytes last = tsStream(3, 38 * 7);
    r.push(last);
    ASSERT_TRUE(r.waitBlocks(41));
    r.reader.stop();
    const Bytes graph = r.graphBytes();
    // The 36 blocks before, plus the last three: 39.
    ASSERT_EQ(graph.size(), 39 * TsBlockSize);
    EXPECT_EQ(slice(graph, 36 * TsBlockSize, 3 * TsBlockSize), last);
    // The player learns each new push length before the first push of that length.
    EXPECT_EQ(r.player.lengths, (std::vector<std::size_t>{13160, 3948}));
}

TEST(TsReader, UdpOutputSendsEveryBlockAsOneDatagram) {
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    // A receiver on a free loopback port.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    ReaderRig r;
    ASSERT_TRUE(r.udp.connectTo("127.0.0.1", receiver.localPort(), "127.0.0.1"));
    r.udp.UdpOutputOn = true;
    // Standard 2 at 27499 kS/s, just under the rate at which sending stops.
    r.state.SymbolRateKs = 27499;
    r.state.DemodStandard = 2;
    r.startRunning();

    // Reads up to datagrams datagrams, waiting up to 5 s for each, and checks that each one is a
    // whole block.
    auto receive = [&](std::size_t datagrams) {
        Bytes got;
        for (std::size_t i = 0; i < datagrams; ++i) {
            if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(5000)) {
                break;
            }
            Bytes d(static_cast<std::size_t>(receiver.pendingDatagramSize()));
            receiver.readDatagram(reinterpret_cast<char*>(d.data()), static_cast<qint64>(d.size()));
            EXPECT_EQ(d.size(), TsBlockSize);
            got.insert(got.end(), d.begin(), d.end());
        }
        return got;
    };

    const Bytes ts = tsStream(30);
    r.push(ts);
    EXPECT_EQ(receive(30), ts);
    ASSERT_TRUE(r.waitBlocks(30));

    // DVB-S2 from 27500 kS/s is not sent; the next datagram is the first block after it.
    r.state.SymbolRateKs = 27500;
    r.push(tsStream(3, 30 * 7));
    ASSERT_TRUE(r.waitBlocks(33));
    // Standard 1 is sent at any rate, so the next two blocks arrive.
    r.state.DemodStandard = 1;
    r.state.SymbolRateKs = 30000;
    const Bytes after = tsStream(2, 33 * 7);
    r.push(after);
    EXPECT_EQ(receive(2), after);
    r.reader.stop();
    // Stopping the reader also closes the UDP output.
    EXPECT_FALSE(r.udp.connected());
}

TEST(TsReader, RecordingHoldsEveryBlockHandedOn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ReaderRig r;
    r.recorder.setFolder(dir.path());
    // Slashes and dots in the id become underscores in the file name, as the prefix check below
    // shows.
    r.recorder.setOmId("F6/../XYZ");
    r.recorder.RecordArmed = true;
    r.startRunning();
    // Armed but no block yet: no file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    Bytes wire(60, 0x00);  // a misaligned start is dropped, not recorded
    const Bytes ts = tsStream(20);
    wire.insert(wire.end(), ts.begin(), ts.end());
    r.push(wire);
    ASSERT_TRUE(r.waitBlocks(20));
    r.recorder.RecordArmed = false;
    ASSERT_TRUE(waitUntil([&] { return !r.recorder.RecordFileOpen.load(); }));

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // F6/../XYZ gives F6____XYZ: four characters, each one replaced.
    EXPECT_TRUE(files[0].startsWith("F6____XYZ_")) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(".TS"));
    QFile file(QDir(dir.path()).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The 60 bytes before the first packet are not in the file.
    EXPECT_EQ(Bytes(data.begin(), data.end()), ts);
    EXPECT_EQ(r.graphBytes(), ts);
    r.reader.stop();
}

TEST(TsReader, UnpluggedBoardLeavesOnlyWholeBlocksInTheRecording) {
    QTemporaryDir dir;
    ReaderRig r;
    r.recorder.setFolder(dir.path());
    r.recorder.setOmId("UNPLUG");
    r.recorder.RecordArmed = true;
    r.startRunning();
    const Bytes ts = tsStream(6);
    r.push(slice(ts, 0, 5 * TsBlockSize));
    ASSERT_TRUE(r.waitBlocks(5));
    // Half a block, so the reader waits to top it up.
    r.push(slice(ts, 5 * TsBlockSize, TsBlockSize / 2));
    // The half block is read and being topped up when the board goes.
    ASSERT_TRUE(
        waitUntil([&] { return r.state.TsBytesRead.load() == static_cast<int>(TsBlockSize / 2); }));
    // From here reads fail with an I/O error, as when the board is unplugged.
    r.rig.board().channelB().failReads(d2xx::FT_IO_ERROR);
    // The half block counts as one incomplete chunk.
    ASSERT_TRUE(waitUntil([&] { return r.state.TsIncompleteChunks.load() == 1; }));
    r.reader.stop();
    EXPECT_FALSE(r.recorder.RecordFileOpen.load());

    QFile file(r.recorder.lastFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.recorder.lastFilePath().toStdString();
    const QByteArray data = file.readAll();
    // Only the five whole blocks were written; the half block never reached the file.
    EXPECT_EQ(Bytes(data.begin(), data.end()), slice(ts, 0, 5 * TsBlockSize));
}

// A detection armed at a retune: the blocks still queued in the driver are the old station's,
// handed on everywhere but not captured; the capture starts with the first block received after.
TEST(TsReader, ACaptureArmedAnewTakesNoneOfTheBlocksQueuedBefore) {
    ReaderRig r;
    r.capture.AnalysisLimit = 100;
    r.startRunning();
    const Bytes before = tsStream(2);
    r.push(before);
    ASSERT_TRUE(r.waitBlocks(2));
    // With room in the capture, both blocks were taken.
    EXPECT_EQ(r.capture.ring().AnalysisCount.load(), 2);

    // Paused as at a lock loss, the queue holds the old stream, joined in a packet's middle.
    r.reader.suspend();
    ASSERT_TRUE(r.reader.waitPaused(5000));
    const Bytes queued = tsStream(5, 100);
    // 50 filler bytes put the queued stream mid-packet, as at a new lock.
    Bytes tail(50, 0xA5);
    tail.insert(tail.end(), queued.begin(), queued.end());
    r.push(tail);
    r.capture.clear();
    // Both generations set to 1 stand for a detection armed at a retune, after the capture was
    // cleared.
    r.capture.ArmedGeneration = 1;
    r.state.StreamGeneration = 1;
    r.reader.resume();
    ASSERT_TRUE(r.waitBlocks(7));
    // The seven blocks, two before and five queued, have passed without entering the capture.
    EXPECT_EQ(r.capture.ring().AnalysisCount.load(), 0);

    const Bytes after = tsStream(3, 1000);
    r.push(after);
    ASSERT_TRUE(r.waitBlocks(10));
    r.reader.stop();
    const auto& ring = r.capture.ring();
    ASSERT_EQ(ring.AnalysisCount.load(), 3);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(Bytes(ring.AnalysisRing[k].begin(), ring.AnalysisRing[k].end()),
                  slice(after, k * TsBlockSize, TsBlockSize))
            << k;
    }
    Bytes all = before;
    all.insert(all.end(), queued.begin(), queued.end());
    all.insert(all.end(), after.begin(), after.end());
    // The player got all ten blocks, the queued ones too.
    EXPECT_EQ(r.graphBytes(), all);
}

TEST(TsReader, SuspendHoldsTheStreamAndResumeTakesItUp) {
    QTemporaryDir dir;
    ReaderRig r;
    r.recorder.setFolder(dir.path());
    r.recorder.RecordArmed = true;
    r.startRunning();
    r.push(tsStream(3));
    ASSERT_TRUE(r.waitBlocks(3));
    ASSERT_TRUE(r.recorder.RecordFileOpen.load());

    r.reader.suspend();
    ASSERT_TRUE(r.reader.waitPaused(5000));
    // Three blocks numbered on from 21, where tsStream(3) left off.
    r.push(tsStream(3, 21));
    // A paused reader reads nothing, but still closes the recording when asked.
    EXPECT_EQ(r.rig.board().channelB().queued(), 3 * TsBlockSize);
    // The recording is closed even though the reader is paused.
    r.recorder.RecordArmed = false;
    ASSERT_TRUE(waitUntil([&] { return !r.recorder.RecordFileOpen.load(); }));
    // Nothing new was counted during the pause.
    EXPECT_EQ(r.state.TsTotalBytes.load(), static_cast<std::int64_t>(3 * TsBlockSize));

    r.reader.resume();
    ASSERT_TRUE(r.waitBlocks(6));
    r.reader.stop();
    // After resume the player has six consecutive blocks.
    EXPECT_EQ(r.graphBytes(), tsStream(6));
}

TEST(TsReader, StopEndsAStalledTopUpAndAPause) {
    {
        ReaderRig r;
        r.startRunning();
        // 600 bytes, under a block, so the reader tops up and waits for more.
        r.push(slice(tsStream(1), 0, 600));
        ASSERT_TRUE(waitUntil([&] { return r.state.TsBytesRead.load() == 600; }));
        const auto begin = std::chrono::steady_clock::now();
        r.reader.stop();
        // 200 top-up reads of 100 ms would take 20 s.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        // A stopped top-up counts no incomplete chunk and hands nothing on.
        EXPECT_EQ(r.state.TsIncompleteChunks.load(), 0);
        EXPECT_EQ(r.state.TsTotalBytes.load(), 0);
        EXPECT_FALSE(r.state.TsThreadRunning.load());
        // Stopping mails a request to turn the analysis timer off.
        EXPECT_EQ(r.mail.take().analyseTimer, false);
    }
    {
        ReaderRig r;
        // Started paused and stopped with no resume.
        r.reader.start(true);
        ASSERT_TRUE(r.reader.waitPaused(5000));
        EXPECT_TRUE(r.state.TsThreadRunning.load());
        r.reader.stop();
        EXPECT_FALSE(r.reader.exists());
        EXPECT_FALSE(r.state.TsThreadRunning.load());
    }
}

// A reader held up in a sink (as in a driver call that does not return) is not waited for
// past the bound: the stop says so and leaves it running, and stops it once it is free.
TEST(TsReader, ABoundedStopDoesNotWaitForAStuckReader) {
    struct StuckSink final : stream::TsSink {
        // Spins inside takeBlock until released, holding the reader thread.
        void takeBlock(const stream::TsBlock&) override {
            entered = true;
            while (!released.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
    } stuck;
    ReaderRig r;
    r.reader.setSinks({&stuck});
    r.startRunning();
    r.push(tsStream(2));
    ASSERT_TRUE(waitUntil([&] { return stuck.entered.load(); }));
    const auto begin = std::chrono::steady_clock::now();
    // The bounded stop gives up after 100 ms and reports false.
    EXPECT_FALSE(r.reader.stopWithin(100));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(r.reader.exists());
    // Once freed, the reader finishes and the next stop succeeds.
    stuck.released = true;
    EXPECT_TRUE(r.reader.stopWithin(5000));
    EXPECT_FALSE(r.reader.exists());
    EXPECT_FALSE(r.state.TsThreadRunning.load());
}

TEST(TsReader, ChannelResetFailuresAreReported) {
    ReaderRig r(false);  // channel B never opened: every call fails
    r.recorder.RecordArmed = true;
    // start(false) starts without pausing.
    r.reader.start(false);
    stream::ReaderMailbox::Mail mail;
    // Mail taken over several rounds is merged until three message texts have arrived.
    ASSERT_TRUE(waitUntil([&] {
        stream::ReaderMailbox::Mail more = r.mail.take();
        mail.boxes += more.boxes;
        if (more.failedStatus) {
            mail.failedStatus = more.failedStatus;
        }
        return mail.boxes.size() >= 3;
    }));
    r.reader.stop();
    // The first three texts, in order.
    EXPECT_EQ(mail.boxes.mid(0, 3),
              (QStringList{"no more USB device", "pb restart USB deviceB", "pb DeviceB timeout"}));
    EXPECT_EQ(mail.failedStatus, d2xx::FT_INVALID_HANDLE);
    EXPECT_FALSE(r.state.TsThreadRunning.load());
    // The driver's own error display is off and the rig showed no box: failures reach only the
    // mailbox.
    EXPECT_FALSE(r.rig.usb.ShowFtErrors.load());
    EXPECT_TRUE(r.rig.boxes.texts.isEmpty());
}

// --- The chain of sinks ----------------------------------------------------------------------

// The stream's block number, carried in the PID of its packets.
std::uint16_t blockNumber(const stream::TsBlock& block) {
    // PID of the block's first packet, which numberedBlocks sets to the block number.
    return static_cast<std::uint16_t>((block[1] & 0x1F) << 8 | block[2]);
}
Bytes numberedBlocks(std::size_t blocks, std::uint32_t first = 0) {
    // Packet seq / 7 is its block number, so every packet of block n carries PID n; first * 7
    // carries the numbering on.
    return tsStream(blocks, first * 7, [](std::uint32_t seq) { return std::uint16_t(seq / 7); });
}

// A sink that writes what it is handed into a log shared with the other sinks.
struct LoggingSink final : stream::TsSink {
    LoggingSink(char sinkName, std::mutex& logMutex, std::vector<std::string>& sharedLog)
        : name(sinkName), mutex(logMutex), log(sharedLog) {}
    // Each entry is the sink's letter and the block number.
    void takeBlock(const stream::TsBlock& block) override {
        std::lock_guard lock(mutex);
        log.push_back(name + std::to_string(blockNumber(block)));
    }
    // The sink's letter and a dot when the reader ends.
    void readerEnding() override {
        std::lock_guard lock(mutex);
        log.push_back(name + std::string("."));
    }
    char name;
    std::mutex& mutex;
    std::vector<std::string>& log;
};

TEST(TsSinkChain, EverySinkGetsEveryBlockInChainOrder) {
    ReaderRig r;
    std::mutex mutex;
    std::vector<std::string> log;
    LoggingSink a('a', mutex, log), b('b', mutex, log), c('c', mutex, log);
    r.reader.setSinks({&a, &b, &c});
    r.startRunning();
    r.push(numberedBlocks(3));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return log.size() == 9;
    }));
    r.reader.stop();
    // Block by block a, then b, then c, and each sink told of the end in the same order.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "c0", "a1", "b1", "c1", "a2", "b2", "c2",
                                             "a.", "b.", "c."}));
}

TEST(TsSinkChain, ASinkThatFailsLeavesTheOthersTheirBlocks) {
    enum class Broken { Recording, Udp, Player };
    const std::pair<const char*, Broken> cases[] = {
        {"the recording's folder is missing", Broken::Recording},
        {"the UDP output cannot bind its interface", Broken::Udp},
        {"no player", Broken::Player},
    };
    for (const auto& [name, broken] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        QUdpSocket receiver;
        receiver.setProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
        ReaderRig r;
        // A folder that does not exist leaves the recorder unable to open its file.
        r.recorder.setFolder(broken == Broken::Recording ? dir.filePath("missing") : dir.path());
        r.recorder.RecordArmed = true;
        // 192.0.2.1 is a documentation address no machine has.
        EXPECT_EQ(r.udp.connectTo("127.0.0.1", receiver.localPort(),
                                  broken == Broken::Udp ? "192.0.2.1" : "127.0.0.1"),
                  broken != Broken::Udp);
        r.udp.UdpOutputOn = true;
        // No player: the feed has nowhere to push.
        if (broken == Broken::Player) {
            r.feed.setPlayer(nullptr);
        }
        r.startRunning();
        const Bytes ts = numberedBlocks(12);
        r.push(ts);
        ASSERT_TRUE(r.waitBlocks(12));
        r.recorder.RecordArmed = false;
        ASSERT_TRUE(waitUntil([&] { return !r.recorder.RecordFileOpen.load(); }));
        r.reader.stop();

        // Reads datagrams until the whole stream has arrived or a second passes with none.
        Bytes sent;
        while (sent.size() < ts.size() &&
               (receiver.hasPendingDatagrams() || receiver.waitForReadyRead(1000))) {
            QByteArray d(int(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(d.data(), d.size());
            sent.insert(sent.end(), d.begin(), d.end());
        }
        Bytes recorded;
        if (const QString path = r.recorder.lastFilePath(); !path.isEmpty()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            recorded.assign(data.begin(), data.end());
        }
        // Only the broken sink misses the stream; the others hold all 12 blocks.
        EXPECT_EQ(recorded, broken == Broken::Recording ? Bytes{} : ts);
        EXPECT_EQ(sent, broken == Broken::Udp ? Bytes{} : ts);
        EXPECT_EQ(r.graphBytes(), broken == Broken::Player ? Bytes{} : ts);
    }
}

TEST(TsSinkChain, TheReaderCapturesWhatTheAnalysisAsksOfTheCapture) {
    ReaderRig r;
    r.capture.AnalysisLimit = 100;
    stream::PsiAnalysis analysis;
    // Arming starts a fresh capture from the next block.
    stream::ArmDetection(analysis, r.capture, false);
    r.startRunning();
    // The block numbers now in the ring, in order.
    const auto captured = [&] {
        std::vector<std::uint16_t> numbers;
        const auto& ring = r.capture.ring();
        for (std::size_t k = 0; k < ring.AnalysisCount.load(); ++k) {
            numbers.push_back(blockNumber(ring.AnalysisRing[k]));
        }
        return numbers;
    };
    std::size_t sent = 0;
    // Pushes the next numbered blocks and waits until every sink has them.
    const auto send = [&](std::size_t blocks) {
        r.push(numberedBlocks(blocks, std::uint32_t(sent)));
        sent += blocks;
        ASSERT_TRUE(r.waitBlocks(sent));
    };

    send(2);
    EXPECT_EQ(captured(), (std::vector<std::uint16_t>{0, 1}));
    // Disarmed: the reader stops capturing at once, with nothing to pass on.
    stream::DisarmDetection(r.capture);
    send(2);
    EXPECT_EQ(captured(), (std::vector<std::uint16_t>{0, 1}));
    // Armed again: a fresh capture from the next block on.
    stream::ArmDetection(analysis, r.capture, false);
    // Arming again clears the ring at once.
    EXPECT_TRUE(captured().empty());
    send(2);
    EXPECT_EQ(captured(), (std::vector<std::uint16_t>{4, 5}));
    // The analysis has its result.
    r.capture.CaptureFull = true;
    send(2);
    EXPECT_EQ(captured(), (std::vector<std::uint16_t>{4, 5}));
    // InitAnalyseTS clears the flag and the ring, so block 8 starts the capture anew.
    stream::InitAnalyseTS(analysis, r.capture);
    EXPECT_FALSE(r.capture.CaptureFull.load());
    send(1);
    EXPECT_EQ(captured(), (std::vector<std::uint16_t>{8}));
    r.reader.stop();
}

TEST(TsSinkChain, ClearingWhileTheReaderAppendsLeavesWholeConsecutiveBlocks) {
    ReaderRig r;
    // The largest limit, so the capture keeps taking blocks.
    r.capture.AnalysisLimit = stream::AnalysisLimitMax;
    r.startRunning();
    constexpr std::size_t kBlocks = 600;
    const Bytes ts = numberedBlocks(kBlocks + 5);
    // Pieces of the stream with a clearing after each, while the reader works through them.
    for (std::size_t at = 0; at < kBlocks; at += 20) {
        // Each clearing comes while the reader may still be working through earlier pushes.
        r.push(slice(ts, at * TsBlockSize, 20 * TsBlockSize));
        r.capture.clear();
    }
    // A few more without clearing, so the ring ends with the stream's last blocks.
    r.push(slice(ts, kBlocks * TsBlockSize, 5 * TsBlockSize));
    ASSERT_TRUE(r.waitBlocks(kBlocks + 5));
    r.reader.stop();
    const auto& ring = r.capture.ring();
    const std::size_t count = ring.AnalysisCount.load();
    ASSERT_GE(count, 5u);
    const std::uint16_t first = blockNumber(ring.AnalysisRing[0]);
    // The ring's blocks run without a gap up to the stream's last block, 604.
    EXPECT_EQ(first + count, kBlocks + 5);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t n = first + k;
        // Each ring block equals the stream's block of its number: none torn or mixed.
        ASSERT_EQ(Bytes(ring.AnalysisRing[k].begin(), ring.AnalysisRing[k].end()),
                  slice(ts, n * TsBlockSize, TsBlockSize))
            << "ring block " << k;
    }
    // Past the count the ring reads as cleared.
    EXPECT_EQ(ring.AnalysisRing[count], stream::TsBlock{});
}

TEST(TsSinkChain, ANewPlayerLearnsThePushLengthBeforeItsFirstPush) {
    ReaderRig r;
    // Two blocks a push: 2632 bytes.
    r.feed.TsBufferCount = 2;
    r.startRunning();
    r.push(numberedBlocks(4));
    ASSERT_TRUE(r.waitBlocks(4));
    RecordingPlayer second;
    // A new player is told the push length before its first push.
    r.feed.setPlayer(&second);
    r.push(numberedBlocks(4, 4));
    ASSERT_TRUE(r.waitBlocks(8));
    // With no player the last two blocks go nowhere.
    r.feed.setPlayer(nullptr);
    r.push(numberedBlocks(2, 8));
    ASSERT_TRUE(r.waitBlocks(10));
    r.reader.stop();
    // The first player heard the length once and got only the first four blocks.
    EXPECT_EQ(r.player.lengths, (std::vector<std::size_t>{2632}));
    EXPECT_EQ(r.graphBytes(), numberedBlocks(4));
    // The second player got its two pushes, blocks 4 to 7, and nothing after being replaced.
    EXPECT_EQ(second.lengths, (std::vector<std::size_t>{2632}));
    EXPECT_EQ(second.pushSizes, (std::vector<std::size_t>{2632, 2632}));
    EXPECT_EQ(second.bytes, numberedBlocks(4, 4));
}

}  // namespace

// Every test binary runs with the loopback guard: a UDP output aimed off this machine ends the
// process instead of sending.
TEST(UdpOutputDeathTest, UnderTheTestsGuardASendOffThisMachineAborts) {
    // The test binary must run under the loopback guard.
    ASSERT_TRUE(stream::LoopbackOnly());
    // The threadsafe style runs each death test in a freshly started copy of the binary, so
    // threads left by earlier tests do not get in the way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* address;
        bool aborts;
    } cases[] = {{"127.0.0.1", false}, {"192.0.2.1", true}, {"230.0.0.1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        stream::TsReaderState state;
        stream::ReaderMailbox mail;
        stream::UdpOutput udp{state, mail};
        // Sent from loopback: even without the guard nothing could leave the machine.
        ASSERT_TRUE(udp.connectTo(c.address, 9, "127.0.0.1"));
        udp.UdpOutputOn = true;
        // A zeroed block with a sync byte is enough to make the output send.
        stream::TsBlock block{};
        block[0] = 0x47;
        if (c.aborts) {
            // The abort message names the destination address and port 9.
            EXPECT_DEATH(udp.takeBlock(block),
                         std::string("KELVARIONE_LOOPBACK_ONLY: the UDP TS output would send to ") +
                             c.address + ":9, off this machine");
        } else {
            udp.takeBlock(block);
        }
    }
}
