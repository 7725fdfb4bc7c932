#pragma once
// The TS reader: a worker thread that reads channel B in 1316-byte blocks, realigns them on the
// sync byte, keeps the TS counters and hands every good block to the PSI capture, the recording
// file, the UDP output and the graph feed, in that order.
//
// All state shared with the window thread lives in TsReaderState, owned by the caller. The
// reader alone touches the recording file, the UDP socket and the gather buffer; the window
// thread only raises flags, which the reader acts on at its next safe point.

#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "delay_clock.h"
#include "ts_parser.h"
#include "usb_devices.h"

namespace stream {

constexpr std::uint8_t TsSyncByte = 0x47;
constexpr std::uint16_t FNullPid = 0x1FFE;
// Reads shorter than this count as short reads and are dropped.
constexpr std::uint32_t TsMinRead = 376;
constexpr int TsMaxTopUpReads = 200;
constexpr std::uint16_t AnalysisLimitMax = 9360;
// Room for 73 blocks; the settings allow at most 30 per push.
constexpr std::size_t GraphGatherBytes = 96256;
constexpr int GraphGatherMaxBlocks = static_cast<int>(GraphGatherBytes / TsBlockSize);
// At or above this rate, DVB-S2 streams are never sent by UDP.
constexpr std::uint32_t UdpMaxDvbS2RateKs = 27500;
constexpr std::uint8_t DemodStandardDvbS2 = 2;

struct TsReaderState {
    // Counters: written by the reader, read and reset by the front panel.
    std::atomic<std::int64_t> TsTotalBytes{0};
    std::atomic<std::int32_t> TsBytesRead{0};
    std::atomic<std::uint64_t> NullPacketCount{0};
    std::atomic<std::uint64_t> FNullPacketCount{0};
    std::atomic<std::uint64_t> VideoPacketCount{0};
    std::atomic<std::uint64_t> AudioPacketCount{0};
    // Never hold 65535: see BumpErrorCounter.
    std::atomic<std::uint16_t> TsSyncErrors{0};
    std::atomic<std::uint16_t> TsIncompleteChunks{0};
    std::atomic<std::uint16_t> TsShortReads{0};

    std::atomic<std::uint16_t> SelectedVideoPid{NoPid};
    std::atomic<std::uint16_t> SelectedAudioPid{NoPid};
    std::atomic<bool> PidStatsOn{true};
    // Read a block without first waiting for queued bytes.
    std::atomic<bool> FastRead{true};
    std::atomic<std::uint32_t> SymbolRateKs{0};
    std::atomic<std::uint8_t> DemodStandard{0};

    // PSI capture. Capture.Generation and the ring are written by the reader only; a clearing
    // is asked for with ClearCaptureRequest and is done once the flag reads false again.
    AnalysisCapture Capture;
    std::atomic<std::uint16_t> AnalysisLimit{0};
    std::atomic<bool> AutoPidArmed{true};
    std::atomic<bool> CaptureFull{false};
    std::atomic<bool> ClearCaptureRequest{false};
    std::atomic<bool> AnalyseTimerRequest{false};

    // Recording: armed by the window thread; opened, written and closed by the reader, which
    // also disarms it when the file cannot be created or the channel fails.
    std::atomic<bool> RecordArmed{false};
    std::atomic<bool> RecordFileOpen{false};

    std::atomic<bool> UdpOutputOn{false};
    // The reader's socket is bound and has a destination.
    std::atomic<bool> UdpConnected{false};

    std::atomic<bool> FeedGraph{false};
    std::atomic<bool> GraphStarted{false};
    std::atomic<int> GraphStartCount{0};
    // Blocks per graph push; a change is adopted at the next push boundary.
    std::atomic<std::int32_t> TsBufferCount{10};

    std::atomic<bool> TsThreadRunning{false};
};

// Calls made on the reader thread. They must not wait for the window thread (stop() joins
// the reader from there): post to it instead. Set them before start().
struct TsReaderHooks {
    // The analysis timer on or off (the first captured block turns it on).
    std::function<void(bool on)> enableAnalyseTimer = [](bool) {};
    // A failure box of the channel reset.
    std::function<void(const QString& text)> showMessage = [](const QString&) {};
    // A channel-B call failed: the TS data LED goes red when the status is 4.
    std::function<void(d2xx::FT_STATUS status)> tsDataLost = [](d2xx::FT_STATUS) {};
    // The graph source's buffer size, whenever the push length it will receive changes.
    std::function<void(std::size_t bytes)> setSourceBufferSize = [](std::size_t) {};
    // TsBufferCount blocks for the graph source.
    std::function<void(const std::uint8_t* data, std::size_t bytes)> pushToGraph =
        [](const std::uint8_t*, std::size_t) {};
    std::function<void(const QString& path)> recordingOpened = [](const QString&) {};
    std::function<void(const QString& path)> recordingClosed = [](const QString&) {};
    // The UDP socket could not be bound: the output stays silent.
    std::function<void(const QString& error)> udpFailed = [](const QString&) {};
};

// Adds one, going from 65534 to 0; safe against a reset from another thread.
void BumpErrorCounter(std::atomic<std::uint16_t>& counter);
// The first i with bytes[i] and bytes[i + 188] both 0x47 among the first n bytes, or -1.
int FindSyncPair(std::span<const std::uint8_t> bytes, std::size_t n);
// True when all seven packets of the block start with the sync byte.
bool BlockAligned(std::span<const std::uint8_t, TsBlockSize> block);
// Counts the aligned packets of a block per PID into the state's packet counters.
void CountTsPids(std::span<const std::uint8_t, TsBlockSize> block, TsReaderState& state);
bool UdpAllowed(std::uint32_t symbolRateKs, std::uint8_t demodStandard);
// OM_ID + "_dd_MM_yyyy_HHhmm_ss.TS", with whatever in OM_ID could make a path replaced.
QString RecordFileName(const QString& omId, const QDateTime& when);

class TsReader {
  public:
    TsReader(boardlink::UsbDevices& usb, TsReaderState& state,
             platform::DelayClock& clock = platform::systemDelayClock());
    ~TsReader();
    TsReader(const TsReader&) = delete;
    TsReader& operator=(const TsReader&) = delete;

    void setHooks(TsReaderHooks hooks);
    // Used for the next recording file name.
    void setOmId(const QString& omId);
    // Folder of the recordings; empty = the process's current folder.
    void setRecordFolder(const QString& folder);
    // Empty host: no destination, nothing is sent. Taken up by the reader between blocks.
    void setUdpTarget(const QString& host, quint16 port, const QString& localIp);

    // Starts the thread; with `paused` it runs its start steps and then waits for resume().
    void start(bool paused);
    // Ends the thread; returns within about one channel-B read time-out. Then turns the
    // analysis timer off on the calling thread.
    void stop();
    bool exists() const { return m_thread.joinable(); }
    // Cooperative pause at the top of the block loop.
    void suspend();
    void resume();
    bool suspended() const { return m_pauseRequested.load(); }
    // Waits up to timeoutMs for the thread to sit in its pause; true when it does.
    bool waitPaused(int timeoutMs);
    // Clears the capture ring from the reader (at once when no thread runs).
    void requestCaptureClear();

  private:
    void execute();
    bool stopping() const { return m_terminate.load() || m_pauseRequested.load(); }
    void pauseIfAsked();
    void serviceRequests();
    void resetTsChannel();
    void stopTsOnError(d2xx::FT_STATUS status);
    void waitForTsBytes(std::uint32_t minBytes, std::uint32_t timeoutMs);
    bool readTsChunk();
    void copyTsBytes(std::size_t destination, std::size_t source, std::size_t count);
    void handOn();
    void capture();
    void record();
    void openRecording();
    void closeRecording();
    void flushRecording();
    void sendUdp();
    void feedGraph();
    void updateUdpTarget();

    boardlink::UsbDevices& m_usb;
    TsReaderState& m_state;
    platform::DelayClock& m_clock;
    TsReaderHooks m_hooks;

    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_pauseRequested{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;

    // Settings from the window thread, read by the reader when it needs them.
    std::mutex m_configMutex;
    QString m_omId;
    QString m_recordFolder;
    QString m_udpHost;
    quint16 m_udpPort = 0;
    QString m_udpLocalIp;
    std::atomic<std::uint32_t> m_udpTargetVersion{0};

    struct Worker;
    // The reader thread's own working state; only that thread touches it.
    Worker* m_worker = nullptr;
};

}  // namespace stream
