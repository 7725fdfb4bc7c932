#pragma once
// Channel B of the simulated board: the bytes of the transport stream waiting in the driver's
// receive queue, with the driver's read time-out, queue status, purge and stop/restart.
// Bytes are pushed by a producer (the pacing thread or a test) and read by the TS reader.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/d2xx/d2xx.h"

namespace sim {

class ChannelB {
  public:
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

  private:
    void takeFromBoard();

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::uint8_t> m_queue;
    std::deque<std::uint8_t> m_onBoard;
    std::uint32_t m_readTimeoutMs = 0;
    bool m_stopped = false;
    d2xx::FT_STATUS m_failStatus = d2xx::FT_OK;
    std::uint32_t m_maxRead = 0;
    bool m_unplugged = false;
    std::uint64_t m_delivered = 0;
    std::uint64_t m_wakeCount = 0;
};

}  // namespace sim
