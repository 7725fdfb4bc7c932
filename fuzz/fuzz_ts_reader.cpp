// libFuzzer target: the TS reader thread against a channel B that the input scripts, with its
// four sinks behind it (PSI capture, recording, UDP output to loopback, player feed). The input
// is a list of two-byte steps, an operation and its argument:
//   0-2  whole packets on the wire: 1 + arg % 12 of them, their PIDs chosen by arg
//   3    junk without a sync byte, 1 + arg % 187 bytes (a tail of a packet: the stream jumps)
//   4    from here on reads give at most 6 + arg * 6 bytes
//   5    the next read fails (status 1 + arg % 17); with arg odd, the next queue poll too
//   6    a new stream generation once the reader has taken what came before (a retune)
//   7    the slow path switched (reads wait for queued bytes) and the symbol rate set
// Whatever the wire and the reads do, every sink gets only whole packets of the wire, each at
// a packet's place, and the capture only packets of the generation it was armed for.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "stream/loopback_guard.h"
#include "stream/player_feed.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

namespace {

using d2xx::FT_HANDLE;
using d2xx::FT_OK;
using d2xx::FT_STATUS;
using stream::TsBlockSize;
using stream::TsPacketSize;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Packets carry their number in bytes 4-7 and no sync byte but their first: a packet a sink
// gets can be checked against the one the wire carried.
constexpr std::uint16_t kPids[] = {0x1FFF, 0x1FFE, 0x100, 0x101, 0x000, 0x1000};

void makePacket(std::uint32_t serial, std::uint16_t pid, std::uint8_t* p) {
    p[0] = stream::TsSyncByte;
    p[1] = static_cast<std::uint8_t>((pid >> 8) & 0x1F);
    p[2] = static_cast<std::uint8_t>(pid);
    p[3] = static_cast<std::uint8_t>(0x10 | (serial & 0x0F));
    for (std::size_t k = 0; k < 4; ++k) {
        p[4 + k] = static_cast<std::uint8_t>(0x80 | ((serial >> (6 * k)) & 0x3F));
    }
    for (std::size_t k = 8; k < TsPacketSize; ++k) {
        p[k] = static_cast<std::uint8_t>(0x80 | ((serial * 31 + k) & 0x3F));
    }
}

// The number of a packet the wire carried, from at least `fromSerial` and below `serials`;
// otherwise the input is kept as a finding.
std::uint32_t requireWirePacket(const std::uint8_t* p, std::uint32_t fromSerial,
                                std::uint32_t serials) {
    require(p[0] == stream::TsSyncByte);
    std::uint32_t serial = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        serial |= static_cast<std::uint32_t>(p[4 + k] & 0x3F) << (6 * k);
    }
    require(serial >= fromSerial && serial < serials);
    const auto pid = static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    std::uint8_t expected[TsPacketSize];
    makePacket(serial, pid, expected);
    require(std::memcmp(p, expected, TsPacketSize) == 0);
    return serial;
}

void requireWholePackets(std::span<const std::uint8_t> bytes, std::uint32_t serials,
                         std::uint32_t fromSerial = 0) {
    require(bytes.size() % TsBlockSize == 0);
    for (std::size_t at = 0; at < bytes.size(); at += TsPacketSize) {
        requireWirePacket(bytes.data() + at, fromSerial, serials);
    }
}

// Something that happens once the reader has taken the wire up to `at`.
struct Event {
    enum Kind { ReadCap, FailRead, NewGeneration, SlowPath } kind;
    std::size_t at;
    std::uint8_t arg;
};

struct Script {
    std::vector<std::uint8_t> wire;
    std::vector<Event> events;
    std::uint32_t serials = 0;
};

Script parse(const std::uint8_t* data, std::size_t size) {
    Script s;
    bool lastJunk = false;
    for (std::size_t i = 0; i < size; i += 2) {
        const std::uint8_t op = data[i] % 8;
        const std::uint8_t arg = i + 1 < size ? data[i + 1] : 0;
        if (op <= 2 || (op == 3 && lastJunk)) {
            const int count = 1 + arg % 12;
            for (int k = 0; k < count; ++k) {
                std::uint8_t p[TsPacketSize];
                makePacket(s.serials, kPids[(arg / 12 + k) % std::size(kPids)], p);
                ++s.serials;
                s.wire.insert(s.wire.end(), p, p + TsPacketSize);
            }
            lastJunk = false;
        } else if (op == 3) {
            const int count = 1 + arg % 187;
            for (int k = 0; k < count; ++k) {
                s.wire.push_back(static_cast<std::uint8_t>(0x80 | ((k * 13 + arg) & 0x3F)));
            }
            lastJunk = true;
        } else {
            const Event::Kind kinds[] = {Event::ReadCap, Event::FailRead, Event::NewGeneration,
                                         Event::SlowPath};
            s.events.push_back({kinds[op - 4], s.wire.size(), arg});
        }
    }
    return s;
}

// A driver with nothing but channel B, delivering the script's wire. Called on the reader's
// thread only (the harness waits for `done`).
class ScriptedChannelB final : public d2xx::Library {
  public:
    struct Hooks {
        stream::TsReaderState* state = nullptr;
        stream::PsiCapture* capture = nullptr;
    };

    void load(const Script& script, Hooks hooks) {
        std::lock_guard lock(m_mutex);
        m_script = &script;
        m_hooks = hooks;
        m_at = 0;
        m_next = 0;
        m_cap = TsBlockSize;
        m_failRead = 0;
        m_failPoll = false;
        generationFrom = 0;
        done = false;
    }
    std::atomic<bool> done{false};
    // The first packet of the generation the capture was last armed for.
    std::atomic<std::uint32_t> generationFrom{0};

    FT_STATUS Read(FT_HANDLE, std::uint8_t* buffer, std::uint32_t count,
                   std::uint32_t& bytesRead) override {
        std::lock_guard lock(m_mutex);
        bytesRead = 0;
        happen();
        if (m_failRead != 0) {
            return std::exchange(m_failRead, 0);
        }
        const std::size_t end = arrivedEnd();
        if (m_at >= m_script->wire.size()) {
            done = true;
            return FT_OK;
        }
        const std::size_t piece = std::min({m_cap, std::size_t{count}, end - m_at});
        std::memcpy(buffer, m_script->wire.data() + m_at, piece);
        m_at += piece;
        bytesRead = static_cast<std::uint32_t>(piece);
        return FT_OK;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t& bytesWaiting) override {
        std::lock_guard lock(m_mutex);
        happen();
        if (std::exchange(m_failPoll, false)) {
            bytesWaiting = 0;
            return d2xx::FT_IO_ERROR;
        }
        bytesWaiting = static_cast<std::uint32_t>(arrivedEnd() - m_at);
        return FT_OK;
    }

    FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        count = 1;
        return FT_OK;
    }
    FT_STATUS ListDeviceByIndex(std::uint32_t, char* buffer, std::size_t bufferSize,
                                std::uint32_t) override {
        if (bufferSize > 0) {
            buffer[0] = 0;
        }
        return FT_OK;
    }
    FT_STATUS Open(int, FT_HANDLE& handle) override {
        handle = 2;
        return FT_OK;
    }
    FT_STATUS Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Write(FT_HANDLE, const std::uint8_t*, std::uint32_t count,
                    std::uint32_t& bytesWritten) override {
        bytesWritten = count;
        return FT_OK;
    }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Purge(FT_HANDLE, std::uint32_t) override { return FT_OK; }
    FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS StopInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS RestartInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        count = 1;
        return FT_OK;
    }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, d2xx::DeviceInfo&) override { return FT_OK; }
    FT_STATUS GetDriverVersion(FT_HANDLE, std::uint32_t& version) override {
        version = 0;
        return FT_OK;
    }
    FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        version = 0;
        return FT_OK;
    }
    FT_STATUS EE_UARead(FT_HANDLE, std::uint8_t*, std::uint32_t,
                        std::uint32_t& bytesRead) override {
        bytesRead = 0;
        return FT_OK;
    }
    FT_STATUS EE_UASize(FT_HANDLE, std::uint32_t& size) override {
        size = 0;
        return FT_OK;
    }
    FT_STATUS SetLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetUSBParameters(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }

  private:
    // The wire arrives up to the next retune: what comes after it is not queued before it.
    std::size_t arrivedEnd() const {
        for (std::size_t k = m_next; k < m_script->events.size(); ++k) {
            if (m_script->events[k].kind == Event::NewGeneration) {
                return m_script->events[k].at;
            }
        }
        return m_script->wire.size();
    }
    // The events the reader has reached.
    void happen() {
        while (m_next < m_script->events.size() && m_script->events[m_next].at <= m_at) {
            const Event& e = m_script->events[m_next++];
            switch (e.kind) {
                case Event::ReadCap:
                    m_cap = 6 + std::size_t{e.arg} * 6;
                    break;
                case Event::FailRead:
                    m_failRead = 1 + e.arg % 17;
                    m_failPoll = (e.arg & 1) != 0;
                    break;
                case Event::NewGeneration: {
                    // As the window re-arms the detection at a retune.
                    const std::uint32_t generation = m_hooks.state->StreamGeneration.load() + 1;
                    m_hooks.capture->clear();
                    m_hooks.capture->ArmedGeneration = generation;
                    m_hooks.state->StreamGeneration = generation;
                    std::uint32_t before = 0;
                    for (std::size_t at = 0; at < e.at; ++at) {
                        before += m_script->wire[at] == stream::TsSyncByte;
                    }
                    generationFrom = before;
                    break;
                }
                case Event::SlowPath:
                    m_hooks.state->FastRead = !m_hooks.state->FastRead.load();
                    m_hooks.state->SymbolRateKs = std::uint32_t{e.arg} * 4;
                    break;
            }
        }
    }

    std::mutex m_mutex;
    const Script* m_script = nullptr;
    Hooks m_hooks;
    std::size_t m_at = 0;
    std::size_t m_next = 0;
    std::size_t m_cap = TsBlockSize;
    FT_STATUS m_failRead = 0;
    bool m_failPoll = false;
};

// Last in the chain: every block every sink got.
struct CheckingSink final : stream::TsSink {
    void takeBlock(const stream::TsBlock& block) override {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
};

struct CheckingPlayer final : stream::TsPlayer {
    void pushBlocks(std::span<const std::uint8_t> blocks) override {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    }
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
};

// A UDP receiver on loopback, read without waiting.
struct LoopbackReceiver {
    LoopbackReceiver() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        require(fd >= 0);
        int size = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        require(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        socklen_t length = sizeof address;
        require(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port = ntohs(address.sin_port);
    }
    std::vector<std::uint8_t> take() {
        std::vector<std::uint8_t> all;
        std::uint8_t datagram[2048];
        for (;;) {
            const ssize_t n = recv(fd, datagram, sizeof datagram, MSG_DONTWAIT);
            if (n < 0) {
                return all;
            }
            require(n == static_cast<ssize_t>(TsBlockSize));
            all.insert(all.end(), datagram, datagram + n);
        }
    }
    int fd = -1;
    quint16 port = 0;
};

struct Rig {
    Rig() {
        // Any send off this machine ends the run.
        setenv(stream::kLoopbackOnlyVariable, "1", 1);
        usb.OpenDeviceB(1);
        recorder.setFolder(folder.path());
        recorder.setOmId(QStringLiteral("FUZZ"));
        require(
            udp.connectTo(QStringLiteral("127.0.0.1"), receiver.port, QStringLiteral("127.0.0.1")));
        feed.setPlayer(&player);
        feed.FeedGraph = true;
        feed.GraphStarted = true;
        feed.GraphStartCount = 1;
    }
    int argc = 1;
    char name[5] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    ScriptedChannelB channel;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb{channel, boxes};
    platform::FastDelayClock clock;
    stream::TsReaderState state;
    stream::ReaderMailbox mail;
    QTemporaryDir folder;
    LoopbackReceiver receiver;
    stream::PsiCapture capture{state.TsSyncErrors, mail};
    stream::Recorder recorder;
    stream::UdpOutput udp{state, mail};
    CheckingPlayer player;
    stream::PlayerFeed feed;
    CheckingSink checking;
};

Rig& rig() {
    static Rig* const r = new Rig;
    return *r;
}

std::vector<std::uint8_t> takeRecordings(const QString& folder) {
    std::vector<std::uint8_t> all;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        require(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        require(bytes.size() % TsBlockSize == 0);
        all.insert(all.end(), bytes.begin(), bytes.end());
        file.close();
        file.remove();
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& r = rig();
    const Script script = parse(data, size);
    r.channel.load(script, {&r.state, &r.capture});
    r.capture.clear();
    r.capture.AutoPidArmed = true;
    r.capture.CaptureFull = false;
    r.capture.AnalysisLimit = stream::AnalysisLimitMax;
    r.capture.ArmedGeneration = 0;
    r.state.StreamGeneration = 0;
    r.checking.bytes.clear();
    r.player.bytes.clear();
    r.recorder.RecordArmed = true;
    r.udp.UdpOutputOn = true;
    r.feed.TsBufferCount = 1 + static_cast<int>(size % 4);
    r.state.SymbolRateKs = 2000;
    r.state.FastRead = true;
    r.state.SelectedVideoPid = 0x100;
    r.state.SelectedAudioPid = 0x101;
    {
        stream::TsReader reader(r.usb, r.state, r.mail, r.clock);
        reader.setSinks({&r.capture, &r.recorder, &r.udp, &r.feed, &r.checking});
        reader.start(false);
        while (!r.channel.done.load()) {
            std::this_thread::yield();
        }
        reader.stop();
    }
    const std::uint32_t serials = script.serials;
    const std::int64_t total = r.state.TsTotalBytes.load();
    require(total >= 0 && static_cast<std::size_t>(total) <= script.wire.size());
    require(static_cast<std::size_t>(total) == r.checking.bytes.size());
    requireWholePackets(r.checking.bytes, serials);
    requireWholePackets(r.player.bytes, serials);
    require(r.player.bytes.size() <= r.checking.bytes.size());
    const std::vector<std::uint8_t> recorded = takeRecordings(r.folder.path());
    requireWholePackets(recorded, serials);
    require(recorded.size() <= r.checking.bytes.size());
    const std::vector<std::uint8_t> sent = r.receiver.take();
    requireWholePackets(sent, serials);
    require(sent.size() == r.checking.bytes.size());
    // The capture holds blocks of the generation it was armed for only.
    const auto& ring = r.capture.ring();
    const std::uint16_t captured = ring.AnalysisCount.load();
    require(captured * TsBlockSize <= r.checking.bytes.size());
    for (std::uint16_t k = 0; k < captured; ++k) {
        requireWholePackets(ring.AnalysisRing[k], serials, r.channel.generationFrom.load());
    }
    r.mail.take();
    return 0;
}
