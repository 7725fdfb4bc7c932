#include "stream/ts_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace stream {

using d2xx::FT_OK;
using d2xx::FT_STATUS;

namespace {

constexpr std::size_t kBlock = TsBlockSize;
constexpr std::uint32_t kChannelTimeoutMs = 100;
constexpr std::uint32_t kPollSleepMs = 8;
constexpr std::uint32_t kFastReadMinRateKs = 400;

// A reader held off the processor loses stream once the driver's queue is full, so it runs
// ahead of the window's and the machine's other work where the system lets it; otherwise it
// keeps the default.
constexpr int kReaderNice = -10;

void raiseReaderPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReaderNice);
}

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

std::size_t StepBreak(std::span<const std::uint8_t, TsBlockSize> block) {
    for (std::size_t p = 1; p < TsPacketsPerBlock; ++p) {
        if (block[p * TsPacketSize] == TsSyncByte) {
            continue;
        }
        if (p + 1 == TsPacketsPerBlock || block[(p + 1) * TsPacketSize] != TsSyncByte) {
            return p;
        }
    }
    return 0;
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

TsReader::TsReader(boardlink::UsbDevices& usb, TsReaderState& state, ReaderMailbox& mail,
                   platform::DelayClock& clock)
    : m_usb(usb), m_state(state), m_mail(mail), m_clock(clock) {}

TsReader::~TsReader() {
    stop();
}

void TsReader::setSinks(std::vector<TsSink*> sinks) {
    m_sinks = std::move(sinks);
}

void TsReader::start(bool paused) {
    stop();
    m_terminate = false;
    m_pauseRequested = paused;
    m_paused = false;
    m_ended = false;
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
    m_mail.askAnalyseTimer(false);
}

bool TsReader::stopWithin(int timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    {
        std::unique_lock lock(m_pauseMutex);
        m_terminate = true;
        m_pauseRequested = false;
        m_pauseChanged.notify_all();
        if (!m_pauseChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [this] { return m_ended; })) {
            return false;
        }
    }
    stop();
    return true;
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

// --- Reader thread ----------------------------------------------------------------------------

void TsReader::execute() {
    raiseReaderPriority();
    m_block.fill(0);
    m_bytesRead = 0;
    m_carried = 0;
    m_state.TsThreadRunning = true;
    m_state.NullPacketCount = 0;
    m_state.FNullPacketCount = 0;
    m_state.VideoPacketCount = 0;
    m_state.AudioPacketCount = 0;
    m_usb.ShowFtErrors = false;
    m_state.TsTotalBytes = 0;
    resetTsChannel();
    // The channel was just purged: whatever comes is of the present generation.
    m_consumed = 0;
    m_generationFrom = 0;
    m_generation = m_state.StreamGeneration.load();
    m_olderGeneration = m_generation;

    while (!m_terminate.load()) {
        pauseIfAsked();
        if (m_terminate.load()) {
            break;
        }
        serviceRequests();
        for (TsSink* sink : m_sinks) {
            sink->startRun();
        }
        while (!stopping() && readTsChunk()) {
            m_state.TsTotalBytes.fetch_add(m_bytesRead, std::memory_order_relaxed);
            if (m_state.PidStatsOn.load(std::memory_order_relaxed)) {
                CountTsPids(m_block, m_state);
            }
            // Each sink takes up the window's requests with the block itself.
            handOn();
        }
        if (m_bytesRead == 0 && !stopping()) {
            waitForTsBytes(static_cast<std::uint32_t>(kBlock), 3000);
        }
    }

    for (TsSink* sink : m_sinks) {
        sink->readerEnding();
    }
    m_state.TsThreadRunning = false;
    const std::lock_guard lock(m_pauseMutex);
    m_ended = true;
    m_pauseChanged.notify_all();
}

void TsReader::pauseIfAsked() {
    std::unique_lock lock(m_pauseMutex);
    if (!m_pauseRequested.load() || m_terminate.load()) {
        return;
    }
    m_paused = true;
    // What comes after the pause need not follow on from what came before it.
    m_carried = 0;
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
    for (TsSink* sink : m_sinks) {
        sink->service();
    }
}

void TsReader::resetTsChannel() {
    m_usb.StopInTaskB();
    const FT_STATUS purge = m_usb.PurgeRxB();
    if (purge != FT_OK) {
        m_mail.showBox(QStringLiteral("no more USB device"));
        stopTsOnError(purge);
    }
    if (m_usb.RestartInTaskB() != FT_OK) {
        m_mail.showBox(QStringLiteral("pb restart USB deviceB"));
    }
    if (m_usb.SetTimeoutsB(kChannelTimeoutMs, kChannelTimeoutMs) != FT_OK) {
        m_mail.showBox(QStringLiteral("pb DeviceB timeout"));
    }
}

void TsReader::stopTsOnError(FT_STATUS status) {
    for (TsSink* sink : m_sinks) {
        sink->channelFailed();
    }
    m_mail.channelFailed(status);
    m_state.TsThreadRunning = false;
    // Any request for the analysis timer is answered by now: it goes off.
    m_mail.askAnalyseTimer(false);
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
    std::memcpy(m_block.data() + destination, m_usb.RxBufferB.data() + source, count);
}

bool TsReader::readTsChunk() {
    if (!m_state.FastRead.load()) {
        waitForTsBytes(TsMinRead, 1000);
        if (stopping()) {
            m_bytesRead = -1;
            return false;
        }
    }
    noteStreamGeneration();
    // Never more than a block together with what a short read left.
    const std::uint32_t n = readFromDevice(static_cast<std::uint32_t>(kBlock - m_carried));
    m_bytesRead = static_cast<std::int32_t>(n);
    m_state.TsBytesRead.store(m_bytesRead, std::memory_order_relaxed);
    if (n < TsMinRead) {
        BumpErrorCounter(m_state.TsShortReads);
        if (m_state.FastRead.load() && m_state.SymbolRateKs.load() < kFastReadMinRateKs) {
            m_state.FastRead = false;
        }
    }
    // A short read's bytes are kept for the next attempt rather than dropped: a stream that
    // comes late (a loaded machine, a slow rate) loses no packet by it.
    std::span<const std::uint8_t> bytes(m_usb.RxBufferB.data(), n);
    if (m_carried > 0) {
        std::memcpy(m_carry.data() + m_carried, bytes.data(), n);
        m_carried += n;
        bytes = std::span<const std::uint8_t>(m_carry.data(), m_carried);
    }
    if (bytes.size() < TsMinRead) {
        if (m_carried == 0) {
            std::memcpy(m_carry.data(), bytes.data(), bytes.size());
            m_carried = bytes.size();
        }
        countBlockWithoutSync();
        return false;
    }
    m_carried = 0;
    bool ok = false;
    if (const int i = FindSyncPair(bytes, bytes.size()); i >= 0) {
        const std::size_t kept = bytes.size() - static_cast<std::size_t>(i);
        std::memcpy(m_block.data(), bytes.data() + i, kept);
        m_bytesRead = static_cast<std::int32_t>(kept);
        m_state.TsBytesRead.store(m_bytesRead, std::memory_order_relaxed);
        for (int topUps = 0;
             m_bytesRead < static_cast<std::int32_t>(kBlock) && topUps < TsMaxTopUpReads;
             ++topUps) {
            if (stopping()) {
                // Abandoned, not a stream fault: nothing is counted.
                m_bytesRead = -1;
                return false;
            }
            const std::uint32_t m =
                readFromDevice(static_cast<std::uint32_t>(kBlock) - m_bytesRead);
            copyTsBytes(static_cast<std::size_t>(m_bytesRead), 0, m);
            m_bytesRead += static_cast<std::int32_t>(m);
            m_state.TsBytesRead.store(m_bytesRead, std::memory_order_relaxed);
        }
        ok = m_bytesRead == static_cast<std::int32_t>(kBlock);
        if (!ok) {
            BumpErrorCounter(m_state.TsIncompleteChunks);
        } else if (const std::size_t p = StepBreak(m_block); p > 0) {
            // The stream jumped inside the block (a new lock joined mid-packet, bytes lost on
            // the way): no sink may take the shifted packets. The bytes after the break are
            // searched for the sync byte again with the next read; the block is dropped.
            const std::size_t from = p * TsPacketSize + 1;
            m_carried = kBlock - from;
            std::memcpy(m_carry.data(), m_block.data() + from, m_carried);
            BumpErrorCounter(m_state.TsSyncErrors);
            return false;
        }
        // The block is the last kBlock bytes taken.
        m_blockGeneration =
            m_consumed - kBlock >= m_generationFrom ? m_generation : m_olderGeneration;
    }
    // A block always starts at a sync pair, so this counts the failed reads made while the
    // block is still the one cleared at the reader's start.
    return countBlockWithoutSync() && ok;
}

bool TsReader::countBlockWithoutSync() {
    if (m_block[0] != TsSyncByte) {
        BumpErrorCounter(m_state.TsSyncErrors);
        return false;
    }
    return true;
}

void TsReader::handOn() {
    for (std::size_t i = 0; i < m_sinks.size(); ++i) {
        // Told to end while the block was being handed on: the rest of the chain is skipped.
        if (i > 0 && m_terminate.load(std::memory_order_relaxed)) {
            return;
        }
        m_sinks[i]->takeStampedBlock(m_block, m_blockGeneration);
    }
}

void TsReader::noteStreamGeneration() {
    const std::uint32_t wanted = m_state.StreamGeneration.load();
    if (wanted == m_generation) {
        return;
    }
    // What waits in the driver's queue now was received before the change.
    std::uint64_t queued = 0;
    if (m_usb.GetQueueStatusB() == FT_OK) {
        queued = m_usb.QueueBytesB;
    }
    m_olderGeneration = m_consumed >= m_generationFrom ? m_generation : m_olderGeneration;
    m_generation = wanted;
    m_generationFrom = m_consumed + queued;
}

std::uint32_t TsReader::readFromDevice(std::uint32_t count) {
    const std::uint32_t n = m_usb.ReadDeviceB(count);
    m_consumed += n;
    return n;
}

}  // namespace stream
