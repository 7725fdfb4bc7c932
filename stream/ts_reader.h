#pragma once
// The TS reader: a worker thread that reads channel B in 1316-byte blocks, realigns them on the
// sync byte, keeps the TS counters and hands every good block to its sinks (the PSI capture,
// the recording, the UDP output and the player feed), in that order.
//
// The counters and the stream values shared with the window thread live in TsReaderState, owned
// by the caller; each sink owns its own flags. What the reader asks of the window goes through
// the mailbox.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "stream/reader_mail.h"
#include "stream/ts_parser.h"
#include "stream/ts_sink.h"

namespace stream {

constexpr std::uint8_t TsSyncByte = 0x47;
constexpr std::uint16_t FNullPid = 0x1FFE;
// Reads shorter than this count as short reads and are dropped.
constexpr std::uint32_t TsMinRead = 376;
constexpr int TsMaxTopUpReads = 200;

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

    std::atomic<bool> TsThreadRunning{false};

    // Raised by the window when what the stream carries changes (a retune re-arms the PSI
    // detection). Each block is handed on with the number of its bytes: those still queued in
    // the driver when the reader sees a new number keep the old one.
    std::atomic<std::uint32_t> StreamGeneration{0};
};

// Adds one, going from 65534 to 0; safe against a reset from another thread.
void BumpErrorCounter(std::atomic<std::uint16_t>& counter);
// The first i with bytes[i] and bytes[i + 188] both 0x47 among the first n bytes, or -1.
int FindSyncPair(std::span<const std::uint8_t> bytes, std::size_t n);
// True when all seven packets of the block start with the sync byte.
bool BlockAligned(std::span<const std::uint8_t, TsBlockSize> block);
// The first packet (1..6) of a block that starts on a sync byte at which the packets fall out of
// step: one without a sync byte whose follower, when the block holds one, has none either (a
// single damaged sync byte keeps its packet in place). 0 when the block keeps its step.
std::size_t StepBreak(std::span<const std::uint8_t, TsBlockSize> block);
// Counts the aligned packets of a block per PID into the state's packet counters.
void CountTsPids(std::span<const std::uint8_t, TsBlockSize> block, TsReaderState& state);

class TsReader {
  public:
    TsReader(boardlink::UsbDevices& usb, TsReaderState& state, ReaderMailbox& mail,
             platform::DelayClock& clock = platform::systemDelayClock());
    ~TsReader();
    TsReader(const TsReader&) = delete;
    TsReader& operator=(const TsReader&) = delete;

    // The sinks every good block goes to, in this order. They outlive the reader; set them
    // before start().
    void setSinks(std::vector<TsSink*> sinks);

    // Starts the thread; with `paused` it runs its start steps and then waits for resume().
    void start(bool paused);
    // Ends the thread; returns within about one channel-B read time-out. Then asks the window
    // to turn the analysis timer off.
    void stop();
    // The same with a bound: false when the thread has not ended within timeoutMs (a read stuck
    // in the driver); it is then still running and still uses the channel and the sinks.
    bool stopWithin(int timeoutMs);
    bool exists() const { return m_thread.joinable(); }
    // Cooperative pause at the top of the block loop.
    void suspend();
    void resume();
    bool suspended() const { return m_pauseRequested.load(); }
    // Waits up to timeoutMs for the thread to sit in its pause; true when it does.
    bool waitPaused(int timeoutMs);

  private:
    void execute();
    bool stopping() const { return m_terminate.load() || m_pauseRequested.load(); }
    void pauseIfAsked();
    void serviceRequests();
    void resetTsChannel();
    void stopTsOnError(d2xx::FT_STATUS status);
    void waitForTsBytes(std::uint32_t minBytes, std::uint32_t timeoutMs);
    bool readTsChunk();
    // Counts a sync error when the block does not start with one; false then.
    bool countBlockWithoutSync();
    void copyTsBytes(std::size_t destination, std::size_t source, std::size_t count);
    void handOn();
    void noteStreamGeneration();
    std::uint32_t readFromDevice(std::uint32_t count);

    boardlink::UsbDevices& m_usb;
    TsReaderState& m_state;
    ReaderMailbox& m_mail;
    platform::DelayClock& m_clock;
    std::vector<TsSink*> m_sinks;

    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_pauseRequested{false};
    std::atomic<bool> m_paused{false};
    // Set under m_pauseMutex as the thread's last step.
    bool m_ended = false;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;

    // The reader thread's own.
    TsBlock m_block{};
    std::int32_t m_bytesRead = 0;
    // Bytes taken from channel B since the start; the stream generation of the bytes from
    // m_generationFrom on, of those before it, and of the block being handed on.
    std::uint64_t m_consumed = 0;
    std::uint64_t m_generationFrom = 0;
    std::uint32_t m_generation = 0;
    std::uint32_t m_olderGeneration = 0;
    std::uint32_t m_blockGeneration = 0;
    // The bytes of short reads, ahead of the next read's; with it never more than a block.
    std::array<std::uint8_t, TsBlockSize> m_carry{};
    std::size_t m_carried = 0;
};

}  // namespace stream
