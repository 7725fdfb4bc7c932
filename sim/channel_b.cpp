#include "sim/channel_b.h"

#include <chrono>

namespace sim {

// The FT2232H's own buffer in front of the USB link.
constexpr std::size_t kBoardBufferBytes = 4096;
// The driver's receive queue; what does not fit is lost, as on a real overrun.
constexpr std::size_t kQueueLimitBytes = 1 << 20;

void ChannelB::push(const std::uint8_t* data, std::size_t count) {
    {
        std::lock_guard lock(m_mutex);
        m_onBoard.insert(m_onBoard.end(), data, data + count);
        if (m_stopped && m_onBoard.size() > kBoardBufferBytes) {
            m_onBoard.erase(m_onBoard.begin(),
                            m_onBoard.end() - static_cast<std::ptrdiff_t>(kBoardBufferBytes));
        }
        takeFromBoard();
    }
    m_arrived.notify_all();
}

void ChannelB::takeFromBoard() {
    if (m_stopped) {
        return;
    }
    const std::size_t room =
        m_queue.size() < kQueueLimitBytes ? kQueueLimitBytes - m_queue.size() : 0;
    const std::size_t n = std::min(room, m_onBoard.size());
    m_queue.insert(m_queue.end(), m_onBoard.begin(),
                   m_onBoard.begin() + static_cast<std::ptrdiff_t>(n));
    m_onBoard.clear();
}

d2xx::FT_STATUS ChannelB::read(std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t& bytesRead) {
    bytesRead = 0;
    std::unique_lock lock(m_mutex);
    if (m_failStatus != d2xx::FT_OK) {
        return m_failStatus;
    }
    const std::uint32_t wanted = m_maxRead != 0 ? std::min(count, m_maxRead) : count;
    const std::uint64_t wake = m_wakeCount;
    m_arrived.wait_for(lock, std::chrono::milliseconds(m_readTimeoutMs), [&] {
        return m_queue.size() >= wanted || m_failStatus != d2xx::FT_OK || m_wakeCount != wake;
    });
    if (m_failStatus != d2xx::FT_OK) {
        return m_failStatus;
    }
    const std::size_t n = std::min<std::size_t>(wanted, m_queue.size());
    std::copy(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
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

}  // namespace sim
