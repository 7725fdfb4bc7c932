/*
 * Simulates the receive side of channel B with two byte rings under one mutex: a small ring for
 * the chip's own buffer and a large one for the driver's queue. A push goes straight into the
 * queue unless the channel is stopped, in which case it waits in the board ring until
 * setStopped(false) moves it across. Readers block on a condition variable until enough bytes, a
 * failure status or a wake arrives, or until the time-out passes, and every change of state
 * notifies them.
 */
#include "sim/channel_b.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sim {

// The FT2232H's own buffer in front of the USB link.
constexpr std::size_t kBoardBufferBytes = 4096;
// The driver's receive queue; what does not fit is lost, as on a real overrun. 100 ms of the
// FT2232H's 40 MB/s: a reader held off the processor that long loses nothing.
constexpr std::size_t kQueueLimitBytes = 4 << 20;

// The write may wrap: the part up to the end of storage goes first, the rest to the front. With
// capacity 8, head 6 and size 1 the tail is 7, so appending 3 bytes copies 1 byte to slot 7 and 2
// to slots 0 and 1; the second copy has zero length when nothing wraps.
std::size_t ByteRing::append(const std::uint8_t* data, std::size_t count) {
    const std::size_t n = std::min(count, room());
    if (n == 0) {
        // memcpy must not be handed the null pointer of an empty block.
        return 0;
    }
    const std::size_t capacity = m_capacity;
    const std::size_t tail = (m_head + m_size) % capacity;
    const std::size_t first = std::min(n, capacity - tail);
    std::memcpy(m_bytes.get() + tail, data, first);
    std::memcpy(m_bytes.get(), data + first, n - first);
    m_size += n;
    return n;
}

// Mirrors append: copies from the head to the end of storage, then from the front, and leaves
// moving the head to drop.
std::size_t ByteRing::take(std::uint8_t* out, std::size_t count) {
    const std::size_t n = std::min(count, m_size);
    if (n == 0) {
        return 0;
    }
    const std::size_t first = std::min(n, m_capacity - m_head);
    std::memcpy(out, m_bytes.get() + m_head, first);
    std::memcpy(out + first, m_bytes.get(), n - first);
    drop(n);
    return n;
}

void ByteRing::drop(std::size_t count) {
    const std::size_t n = std::min(count, m_size);
    m_head = (m_head + n) % m_capacity;
    m_size -= n;
    // An emptied ring starts again at slot 0, so the next block copy begins at the front instead
    // of being split at the end of storage.
    if (m_size == 0) {
        m_head = 0;
    }
}

ChannelB::ChannelB() : m_queue(kQueueLimitBytes), m_onBoard(kBoardBufferBytes) {}

void ChannelB::push(const std::uint8_t* data, std::size_t count) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            // The chip keeps the newest bytes it can hold.
            if (count >= kBoardBufferBytes) {
                m_onBoard.clear();
                m_onBoard.append(data + (count - kBoardBufferBytes), kBoardBufferBytes);
            } else {
                m_onBoard.drop(count - std::min(count, m_onBoard.room()));
                m_onBoard.append(data, count);
            }
        } else {
            // Bytes held during a stop go ahead of the new ones, so the stream stays in order;
            // whatever the queue cannot take is counted as overrun.
            takeFromBoard();
            const std::size_t n = m_queue.append(data, count);
            m_overrun += count - n;
        }
    }
    m_arrived.notify_all();
}

void ChannelB::takeFromBoard() {
    if (m_stopped || m_onBoard.size() == 0) {
        return;
    }
    // The board ring never holds more than kBoardBufferBytes, so one take empties it into this
    // stack block.
    std::uint8_t held[kBoardBufferBytes];
    const std::size_t count = m_onBoard.take(held, sizeof held);
    const std::size_t n = m_queue.append(held, count);
    m_overrun += count - n;
}

d2xx::FT_STATUS ChannelB::read(std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t& bytesRead) {
    bytesRead = 0;
    std::unique_lock lock(m_mutex);
    if (m_failStatus != d2xx::FT_OK) {
        return m_failStatus;
    }
    // The wait ends early only when the whole request, as limited, is queued, when reads fail, or
    // when wake() moves the counter. Otherwise the read returns after the time-out with whatever
    // is queued, possibly nothing, and still FT_OK. A time-out of 0 returns at once.
    const std::uint32_t wanted = m_maxRead != 0 ? std::min(count, m_maxRead) : count;
    const std::uint64_t wake = m_wakeCount;
    m_arrived.wait_for(lock, std::chrono::milliseconds(m_readTimeoutMs), [&] {
        return m_queue.size() >= wanted || m_failStatus != d2xx::FT_OK || m_wakeCount != wake;
    });
    if (m_failStatus != d2xx::FT_OK) {
        return m_failStatus;
    }
    const std::size_t n = m_queue.take(buffer, wanted);
    bytesRead = static_cast<std::uint32_t>(n);
    m_delivered += n;
    return d2xx::FT_OK;
}

std::uint32_t ChannelB::queued() {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint32_t>(m_queue.size());
}

void ChannelB::purge() {
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_onBoard.clear();
}

void ChannelB::setReadTimeoutMs(std::uint32_t ms) {
    std::lock_guard lock(m_mutex);
    m_readTimeoutMs = ms;
}

void ChannelB::setStopped(bool stopped) {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = stopped;
        // Restarting moves the held bytes into the queue at once, and the notify below lets a
        // waiting reader see them.
        takeFromBoard();
    }
    m_arrived.notify_all();
}

void ChannelB::failReads(d2xx::FT_STATUS status) {
    {
        std::lock_guard lock(m_mutex);
        m_failStatus = status;
    }
    m_arrived.notify_all();
}

void ChannelB::unplug() {
    {
        std::lock_guard lock(m_mutex);
        m_unplugged = true;
        m_failStatus = d2xx::FT_IO_ERROR;
        m_queue.clear();
    }
    m_arrived.notify_all();
}

bool ChannelB::unplugged() {
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}

void ChannelB::limitReads(std::uint32_t maxBytes) {
    std::lock_guard lock(m_mutex);
    m_maxRead = maxBytes;
}

void ChannelB::wake() {
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeCount;
    }
    m_arrived.notify_all();
}

std::uint64_t ChannelB::bytesDelivered() {
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

std::uint64_t ChannelB::bytesOverrun() {
    std::lock_guard lock(m_mutex);
    return m_overrun;
}

}  // namespace sim
