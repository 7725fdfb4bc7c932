#pragma once
// Channel B of the simulated board: the bytes of the transport stream waiting in the driver's
// receive queue, with the driver's read time-out, queue status, purge and stop/restart.
// Bytes are pushed by a producer (the pacing thread or a test) and read by the TS reader.
//
// Both the chip's buffer and the driver's queue are rings of fixed size: at the FT2232H's
// 40 MB/s a push or a read is one or two block copies under the lock, never work per byte.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/d2xx/d2xx.h"

namespace sim {

// A byte ring of fixed capacity: appends and takes are block copies.
class ByteRing {
  public:
    // The bytes are left unset: the memory is only touched as the ring fills.
    explicit ByteRing(std::size_t capacity)
        : m_bytes(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), m_capacity(capacity) {}
    std::size_t size() const { return m_size; }
    std::size_t room() const { return m_capacity - m_size; }
    void clear() { m_head = m_size = 0; }
    // Appends the first min(count, room()) bytes; returns how many.
    std::size_t append(const std::uint8_t* data, std::size_t count);
    // Takes up to `count` bytes from the front; returns how many.
    std::size_t take(std::uint8_t* out, std::size_t count);
    // Drops up to `count` bytes from the front.
    void drop(std::size_t count);

  private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_capacity;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

class ChannelB {
  public:
    ChannelB();

    void push(const std::uint8_t* data, std::size_t count);

    d2xx::FT_STATUS read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    std::uint32_t queued();
    void purge();
    void setReadTimeoutMs(std::uint32_t ms);
    // While stopped the driver takes nothing from the device: pushed bytes wait on the board.
    void setStopped(bool stopped);
    // Every read from then on fails with this status (0 = reads work again); a board
    // unplugged mid-stream answers 4.
    void failReads(d2xx::FT_STATUS status);
    // The most a single read returns, to provoke short reads (0 = no limit).
    void limitReads(std::uint32_t maxBytes);
    // The board is gone: reads fail with the driver's I/O error, and so do queue polls.
    void unplug();
    bool unplugged();
    // Wakes a reader waiting on its time-out (closing the channel).
    void wake();

    std::uint64_t bytesDelivered();
    // Bytes lost because the driver's queue was full when they came off the board.
    std::uint64_t bytesOverrun();

  private:
    void takeFromBoard();

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    ByteRing m_queue;
    ByteRing m_onBoard;
    std::uint32_t m_readTimeoutMs = 0;
    bool m_stopped = false;
    d2xx::FT_STATUS m_failStatus = d2xx::FT_OK;
    std::uint32_t m_maxRead = 0;
    bool m_unplugged = false;
    std::uint64_t m_delivered = 0;
    std::uint64_t m_overrun = 0;
    std::uint64_t m_wakeCount = 0;
};

}  // namespace sim
