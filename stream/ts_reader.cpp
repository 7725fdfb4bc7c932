#include "ts_reader.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace stream {

using d2xx::FT_OK;
using d2xx::FT_STATUS;

namespace {

constexpr std::size_t kBlock = TsBlockSize;
constexpr std::uint32_t kChannelTimeoutMs = 100;
constexpr std::uint32_t kPollSleepMs = 8;
constexpr std::uint32_t kFastReadMinRateKs = 400;
// 64 blocks (about 84 kB) per write to the recording file.
constexpr std::size_t kRecordBufferBlocks = 64;

std::uint16_t packetPid(const std::uint8_t* packet) {
    return static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
}

}  // namespace

void BumpErrorCounter(std::atomic<std::uint16_t>& counter) {
    std::uint16_t value = counter.load();
    std::uint16_t next = 0;
    do {
        next = value + 1 >= 65535 ? 0 : static_cast<std::uint16_t>(value + 1);
    } while (!counter.compare_exchange_weak(value, next));
}

int FindSyncPair(std::span<const std::uint8_t> bytes, std::size_t n) {
    n = std::min(n, bytes.size());
    for (std::size_t i = 0; i + TsPacketSize < n; ++i) {
        if (bytes[i] == TsSyncByte && bytes[i + TsPacketSize] == TsSyncByte) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool BlockAligned(std::span<const std::uint8_t, TsBlockSize> block) {
    for (std::size_t p = 0; p < TsPacketsPerBlock; ++p) {
        if (block[p * TsPacketSize] != TsSyncByte) {
            return false;
        }
    }
    return true;
}

void CountTsPids(std::span<const std::uint8_t, TsBlockSize> block, TsReaderState& state) {
    const std::uint16_t video = state.SelectedVideoPid.load(std::memory_order_relaxed);
    const std::uint16_t audio = state.SelectedAudioPid.load(std::memory_order_relaxed);
    // Counted here first: one shared add per counter and block instead of one per packet.
    std::uint64_t nulls = 0, fnulls = 0, videos = 0, audios = 0;
    for (std::size_t p = 0; p < TsPacketsPerBlock; ++p) {
        const std::uint8_t* packet = block.data() + p * TsPacketSize;
        if (packet[0] != TsSyncByte) {
            continue;
        }
        const std::uint16_t pid = packetPid(packet);
        nulls += pid == NullPid;
        fnulls += pid == FNullPid;
        videos += video != NoPid && pid == video;
        audios += audio != NoPid && pid == audio;
    }
    const auto add = [](std::atomic<std::uint64_t>& counter, std::uint64_t n) {
        if (n != 0) {
            counter.fetch_add(n, std::memory_order_relaxed);
        }
    };
    add(state.NullPacketCount, nulls);
    add(state.FNullPacketCount, fnulls);
    add(state.VideoPacketCount, videos);
    add(state.AudioPacketCount, audios);
}

bool UdpAllowed(std::uint32_t symbolRateKs, std::uint8_t demodStandard) {
    return symbolRateKs < UdpMaxDvbS2RateKs || demodStandard != DemodStandardDvbS2;
}

QString RecordFileName(const QString& omId, const QDateTime& when) {
    QString owner;
    owner.reserve(omId.size());
    for (const QChar c : omId) {
        // Separators of either platform, drive colons and control characters would make a path.
        const bool pathChar = c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20;
        owner.append(pathChar ? QChar(u'_') : c);
    }
    owner.replace(QStringLiteral(".."), QStringLiteral("__"));
    return owner + when.toString(QStringLiteral("_dd_MM_yyyy_HH'h'mm_ss")) + QStringLiteral(".TS");
}

struct TsReader::Worker {
    TsBlock block{};
    std::int32_t bytesRead = 0;
    std::vector<std::uint8_t> gather = std::vector<std::uint8_t>(GraphGatherBytes);
    int gatherIndex = 0;
    int bufferCount = 0;
    std::size_t announcedLength = 0;
    std::unique_ptr<QFile> recordFile;
    // Blocks go to the file in larger writes; whatever is held is written at the close.
    std::vector<std::uint8_t> recordBuffer =
        std::vector<std::uint8_t>(kRecordBufferBlocks * kBlock);
    std::size_t recordHeld = 0;
    std::unique_ptr<QUdpSocket> socket;
    QHostAddress udpHost;
    quint16 udpPort = 0;
    std::uint32_t udpVersionSeen = 0;
};

TsReader::TsReader(boardlink::UsbDevices& usb, TsReaderState& state, platform::DelayClock& clock)
    : m_usb(usb), m_state(state), m_clock(clock) {}

TsReader::~TsReader() {
    stop();
}

void TsReader::setHooks(TsReaderHooks hooks) {
    m_hooks = std::move(hooks);
}

void TsReader::setOmId(const QString& omId) {
    std::lock_guard lock(m_configMutex);
    m_omId = omId;
}

void TsReader::setRecordFolder(const QString& folder) {
    std::lock_guard lock(m_configMutex);
    m_recordFolder = folder;
}

void TsReader::setUdpTarget(const QString& host, quint16 port, const QString& localIp) {
    std::lock_guard lock(m_configMutex);
    m_udpHost = host;
    m_udpPort = port;
    m_udpLocalIp = localIp;
    m_udpTargetVersion.fetch_add(1);
}

void TsReader::start(bool paused) {
    stop();
    m_terminate = false;
    m_pauseRequested = paused;
    m_paused = false;
    m_thread = std::thread([this] { execute(); });
}

void TsReader::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_pauseMutex);
        m_terminate = true;
        m_pauseRequested = false;
    }
    m_pauseChanged.notify_all();
    m_thread.join();
    m_hooks.enableAnalyseTimer(false);
}

void TsReader::suspend() {
    std::lock_guard lock(m_pauseMutex);
    m_pauseRequested = true;
}

void TsReader::resume() {
    {
        std::lock_guard lock(m_pauseMutex);
        m_pauseRequested = false;
    }
    m_pauseChanged.notify_all();
}

bool TsReader::waitPaused(int timeoutMs) {
    std::unique_lock lock(m_pauseMutex);
    return m_pauseChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return m_paused.load(); });
}

void TsReader::requestCaptureClear() {
    if (!m_thread.joinable()) {
        InitAnalyseBuffer(m_state.Capture);
        return;
    }
    m_state.ClearCaptureRequest = true;
    m_pauseChanged.notify_all();
}

// --- Reader thread ----------------------------------------------------------------------------

void TsReader::execute() {
    Worker worker;
    m_worker = &worker;

    m_state.TsThreadRunning = true;
    m_state.NullPacketCount = 0;
    m_state.FNullPacketCount = 0;
    m_state.VideoPacketCount = 0;
    m_state.AudioPacketCount = 0;
    m_usb.ShowFtErrors = false;
    m_state.TsTotalBytes = 0;
    resetTsChannel();

    while (!m_terminate.load()) {
        pauseIfAsked();
        if (m_terminate.load()) {
            break;
        }
        serviceRequests();
        worker.gatherIndex = 0;
        while (!stopping() && readTsChunk()) {
            m_state.TsTotalBytes.fetch_add(worker.bytesRead, std::memory_order_relaxed);
            if (m_state.PidStatsOn.load(std::memory_order_relaxed)) {
                CountTsPids(worker.block, m_state);
            }
            handOn();
            serviceRequests();
        }
        if (worker.bytesRead == 0 && !stopping()) {
            waitForTsBytes(static_cast<std::uint32_t>(kBlock), 3000);
        }
    }

    closeRecording();
    worker.socket.reset();
    m_state.UdpConnected = false;
    m_state.AnalyseTimerRequest = false;
    m_state.TsThreadRunning = false;
    m_worker = nullptr;
}

void TsReader::pauseIfAsked() {
    std::unique_lock lock(m_pauseMutex);
    if (!m_pauseRequested.load() || m_terminate.load()) {
        return;
    }
    m_paused = true;
    m_pauseChanged.notify_all();
    while (m_pauseRequested.load() && !m_terminate.load()) {
        // Wakes now and then so a close of the recording or a capture clear is not held up.
        m_pauseChanged.wait_for(lock, std::chrono::milliseconds(20));
        lock.unlock();
        serviceRequests();
        lock.lock();
    }
    m_paused = false;
}

void TsReader::serviceRequests() {
    if (m_state.ClearCaptureRequest.load()) {
        InitAnalyseBuffer(m_state.Capture);
        m_state.ClearCaptureRequest = false;
    }
    if (!m_state.RecordArmed.load() && m_worker->recordFile) {
        closeRecording();
    }
}

void TsReader::resetTsChannel() {
    m_usb.StopInTaskB();
    const FT_STATUS purge = m_usb.PurgeRxB();
    if (purge != FT_OK) {
        m_hooks.showMessage(QStringLiteral("no more USB device"));
        stopTsOnError(purge);
    }
    if (m_usb.RestartInTaskB() != FT_OK) {
        m_hooks.showMessage(QStringLiteral("pb restart USB deviceB"));
    }
    if (m_usb.SetTimeoutsB(kChannelTimeoutMs, kChannelTimeoutMs) != FT_OK) {
        m_hooks.showMessage(QStringLiteral("pb DeviceB timeout"));
    }
}

void TsReader::stopTsOnError(FT_STATUS status) {
    if (m_worker->recordFile) {
        closeRecording();
        m_state.RecordArmed = false;
    }
    m_hooks.tsDataLost(status);
    m_state.TsThreadRunning = false;
    m_hooks.enableAnalyseTimer(m_state.AnalyseTimerRequest.exchange(false));
}

void TsReader::waitForTsBytes(std::uint32_t minBytes, std::uint32_t timeoutMs) {
    const std::uint32_t start = m_clock.tickMs();
    std::uint32_t elapsed = 0;
    do {
        const FT_STATUS status = m_usb.GetQueueStatusB();
        if (status != FT_OK) {
            stopTsOnError(status);
        }
        elapsed = m_clock.tickMs() - start;
        m_clock.sleepMs(kPollSleepMs);
        serviceRequests();
    } while (m_usb.QueueBytesB < minBytes && elapsed <= timeoutMs && !stopping());
}

void TsReader::copyTsBytes(std::size_t destination, std::size_t source, std::size_t count) {
    if (destination >= kBlock || source >= kBlock) {
        return;
    }
    count = std::min({count, kBlock - destination, kBlock - source});
    std::memcpy(m_worker->block.data() + destination, m_usb.RxBufferB.data() + source, count);
}

bool TsReader::readTsChunk() {
    Worker& w = *m_worker;
    if (!m_state.FastRead.load()) {
        waitForTsBytes(TsMinRead, 1000);
        if (stopping()) {
            w.bytesRead = -1;
            return false;
        }
    }
    const std::uint32_t n = m_usb.ReadDeviceB(static_cast<std::uint32_t>(kBlock));
    w.bytesRead = static_cast<std::int32_t>(n);
    m_state.TsBytesRead.store(w.bytesRead, std::memory_order_relaxed);
    bool ok = false;
    if (n < TsMinRead) {
        BumpErrorCounter(m_state.TsShortReads);
        if (m_state.FastRead.load() && m_state.SymbolRateKs.load() < kFastReadMinRateKs) {
            m_state.FastRead = false;
        }
    } else if (const int i = FindSyncPair(m_usb.RxBufferB, n); i >= 0) {
        copyTsBytes(0, static_cast<std::size_t>(i), n - static_cast<std::size_t>(i));
        w.bytesRead = static_cast<std::int32_t>(n) - i;
        m_state.TsBytesRead.store(w.bytesRead, std::memory_order_relaxed);
        for (int topUps = 0;
             w.bytesRead < static_cast<std::int32_t>(kBlock) && topUps < TsMaxTopUpReads;
             ++topUps) {
            if (stopping()) {
                // Abandoned, not a stream fault: nothing is counted.
                w.bytesRead = -1;
                return false;
            }
            const std::uint32_t m =
                m_usb.ReadDeviceB(static_cast<std::uint32_t>(kBlock) - w.bytesRead);
            copyTsBytes(static_cast<std::size_t>(w.bytesRead), 0, m);
            w.bytesRead += static_cast<std::int32_t>(m);
            m_state.TsBytesRead.store(w.bytesRead, std::memory_order_relaxed);
        }
        ok = w.bytesRead == static_cast<std::int32_t>(kBlock);
        if (!ok) {
            BumpErrorCounter(m_state.TsIncompleteChunks);
        }
    }
    if (w.block[0] != TsSyncByte) {
        BumpErrorCounter(m_state.TsSyncErrors);
        ok = false;
    }
    return ok;
}

void TsReader::handOn() {
    capture();
    if (m_terminate.load()) {
        return;
    }
    record();
    sendUdp();
    feedGraph();
}

void TsReader::capture() {
    AnalysisCapture& ring = m_state.Capture;
    const std::uint16_t count = ring.AnalysisCount.load(std::memory_order_relaxed);
    const std::uint16_t limit = std::min(m_state.AnalysisLimit.load(), AnalysisLimitMax);
    if (!m_state.AutoPidArmed.load() || m_state.CaptureFull.load() || count > limit) {
        return;
    }
    if (!BlockAligned(m_worker->block)) {
        BumpErrorCounter(m_state.TsSyncErrors);
        return;
    }
    ring.AnalysisRing[count] = m_worker->block;
    ring.AnalysisCount.store(count + 1, std::memory_order_release);
    if (count + 1 == 1) {
        m_state.AnalyseTimerRequest = true;
        m_hooks.enableAnalyseTimer(m_state.AnalyseTimerRequest.exchange(false));
    }
}

void TsReader::record() {
    Worker& w = *m_worker;
    if (!m_state.RecordArmed.load()) {
        if (w.recordFile) {
            closeRecording();
        }
        return;
    }
    if (!w.recordFile) {
        openRecording();
        if (!w.recordFile) {
            return;
        }
    }
    std::memcpy(w.recordBuffer.data() + w.recordHeld, w.block.data(), kBlock);
    w.recordHeld += kBlock;
    if (w.recordHeld == w.recordBuffer.size()) {
        flushRecording();
    }
}

void TsReader::flushRecording() {
    Worker& w = *m_worker;
    if (w.recordFile && w.recordHeld > 0) {
        w.recordFile->write(reinterpret_cast<const char*>(w.recordBuffer.data()),
                            static_cast<qint64>(w.recordHeld));
    }
    w.recordHeld = 0;
}

void TsReader::openRecording() {
    QString folder;
    QString omId;
    {
        std::lock_guard lock(m_configMutex);
        folder = m_recordFolder;
        omId = m_omId;
    }
    const QString name = RecordFileName(omId, QDateTime::currentDateTime());
    const QString path = folder.isEmpty() ? name : QDir(folder).filePath(name);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_state.RecordArmed = false;
        return;
    }
    m_worker->recordFile = std::move(file);
    m_state.RecordFileOpen = true;
    m_hooks.recordingOpened(path);
}

void TsReader::closeRecording() {
    Worker& w = *m_worker;
    if (!w.recordFile) {
        return;
    }
    const QString path = w.recordFile->fileName();
    flushRecording();
    w.recordFile->close();
    w.recordFile.reset();
    m_state.RecordFileOpen = false;
    m_hooks.recordingClosed(path);
}

void TsReader::updateUdpTarget() {
    Worker& w = *m_worker;
    const std::uint32_t version = m_udpTargetVersion.load();
    if (version == w.udpVersionSeen) {
        return;
    }
    w.udpVersionSeen = version;
    QString host;
    QString localIp;
    {
        std::lock_guard lock(m_configMutex);
        host = m_udpHost;
        localIp = m_udpLocalIp;
        w.udpPort = m_udpPort;
    }
    w.socket.reset();
    m_state.UdpConnected = false;
    w.udpHost = QHostAddress(host);
    if (host.isEmpty()) {
        return;
    }
    auto socket = std::make_unique<QUdpSocket>();
    // A plain datagram sender: no system proxy lookup, which would run on a thread of its own.
    socket->setProxy(QNetworkProxy::NoProxy);
    const QHostAddress local =
        localIp.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(localIp);
    if (w.udpHost.isNull() || !socket->bind(local, 0)) {
        m_hooks.udpFailed(w.udpHost.isNull() ? QStringLiteral("bad address ") + host
                                             : socket->errorString());
        return;
    }
    w.socket = std::move(socket);
    m_state.UdpConnected = true;
}

void TsReader::sendUdp() {
    updateUdpTarget();
    Worker& w = *m_worker;
    if (!m_state.UdpOutputOn.load() || !w.socket ||
        !UdpAllowed(m_state.SymbolRateKs.load(), m_state.DemodStandard.load())) {
        return;
    }
    // Errors of a send are ignored: the next block goes out anyway.
    w.socket->writeDatagram(reinterpret_cast<const char*>(w.block.data()), kBlock, w.udpHost,
                            w.udpPort);
}

void TsReader::feedGraph() {
    Worker& w = *m_worker;
    if (!(m_state.FeedGraph.load() && m_state.GraphStarted.load())) {
        w.gatherIndex = 0;
        return;
    }
    if (w.gatherIndex == 0) {
        // A new count is taken only here, so a push never holds more than was gathered.
        w.bufferCount = std::clamp<int>(m_state.TsBufferCount.load(), 1, GraphGatherMaxBlocks);
        const std::size_t length = static_cast<std::size_t>(w.bufferCount) * kBlock;
        if (length != w.announcedLength) {
            w.announcedLength = length;
            m_hooks.setSourceBufferSize(length);
        }
    }
    std::memcpy(w.gather.data() + static_cast<std::size_t>(w.gatherIndex) * kBlock, w.block.data(),
                kBlock);
    if (w.gatherIndex == w.bufferCount - 1) {
        if (m_state.FeedGraph.load() && m_state.GraphStartCount.load() == 1) {
            m_hooks.pushToGraph(w.gather.data(), w.announcedLength);
        }
        w.gatherIndex = 0;
    } else {
        ++w.gatherIndex;
    }
}

}  // namespace stream
