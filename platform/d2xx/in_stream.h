#pragma once
// A channel that reads all the time, as the vendor driver does for a FIFO channel: several bulk
// IN transfers stay in flight, and what they bring is kept in a ring that reads serve from.
// The chip holds only 4 KB (about 100 us at 40 MB/s), so reading only when asked would lose data.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/usb_transport.h"

namespace d2xx {

// Eight 64 KB transfers keep about 13 ms of a 40 MB/s stream on the wire: more than the
// scheduler takes to run the event thread again on a busy machine.
inline constexpr std::size_t kInTransfers = 8;
inline constexpr std::size_t kInTransferBytes = 64 * 1024;
// 16 MB holds about 0.4 s at 40 MB/s: room for a stream reader held up by a busy window.
inline constexpr std::size_t kInRingBytes = 16 * 1024 * 1024;
// Short packets every 2 ms keep a slow stream moving without a completion per few bytes.
inline constexpr std::uint8_t kInLatencyTimerMs = 2;

struct InStreamCounters {
    std::uint64_t bytesReceived = 0;
    // Bytes that came in while the ring was full.
    std::uint64_t bytesLost = 0;
    // False once the event thread has ended: on a close, or when the device is gone.
    bool readerRunning = false;
};

class InStream {
  public:
    // Starts reading at once; the transport must outlive the stream.
    explicit InStream(UsbTransport& transport);
    ~InStream();
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Waits up to timeout for count bytes; a stopped stream returns what it holds at once.
    FT_STATUS read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& bytesRead,
                   std::chrono::milliseconds timeout);
    FT_STATUS queueStatus(std::uint32_t& bytesWaiting);
    // Empties the ring and the chip's FIFO.
    FT_STATUS purgeRx();
    // Takes the transfers off the wire: nothing more comes into the ring until restart.
    FT_STATUS stop();
    FT_STATUS restart();

    InStreamCounters counters() const;
    // False when a transfer never came back: the transport must then not be released.
    bool transfersReturned() const;

  private:
    struct Slot {
        InTransfer transfer;
        std::vector<std::uint8_t> spare;
        bool inFlight = false;
    };

    void run();
    void completed(InTransfer& transfer);
    void submitIdle();
    void cancelInFlight();
    void fail(FT_STATUS status);
    bool running() const { return !m_paused && !m_closing && m_failed == FT_OK; }
    void keep(const std::uint8_t* data, std::size_t length);
    std::size_t take(std::uint8_t* buffer, std::size_t count);

    UsbTransport& m_transport;
    std::size_t m_packetBytes;

    // Guards everything below; m_changed tells of new bytes, returned transfers and new state.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_slots;
    std::size_t m_inFlight = 0;
    bool m_paused = false;
    bool m_closing = false;
    bool m_abandoned = false;
    bool m_readerRunning = true;
    FT_STATUS m_failed = FT_OK;
    std::vector<std::uint8_t> m_ring;
    std::size_t m_ringHead = 0;
    std::size_t m_ringFill = 0;
    InStreamCounters m_counters;

    std::thread m_thread;
};

}  // namespace d2xx
