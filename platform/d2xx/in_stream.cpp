/*
 * Keeps a channel's bulk IN endpoint busy with several transfers at once and gathers their payload
 * into a ring that read() drains. A background thread submits idle slots and pumps the transport's
 * events. Each completion runs on that thread: it resubmits its transfer with the slot's spare
 * buffer swapped in, then strips the two status bytes from every max-packet and appends the rest
 * to the ring. One mutex guards slots, ring, counters and state, and m_changed wakes waiters. The
 * first failure cancels everything and sticks: the status-returning calls report it from then on.
 */
#include "platform/d2xx/in_stream.h"

#include <algorithm>
#include <cstring>

namespace d2xx {
namespace {

// How long the event thread waits for USB at a time: also how soon it sees a close.
constexpr std::chrono::milliseconds kEventWait{100};
// How long a stop or a close waits for the transfers it cancelled to come back.
constexpr std::chrono::seconds kReturnWait{2};

bool carriesData(TransferStatus status) {
    // A cancelled or timed-out transfer still holds what arrived before it ended.
    return status == TransferStatus::Completed || status == TransferStatus::TimedOut ||
           status == TransferStatus::Cancelled;
}

}  // namespace

InStream::InStream(UsbTransport& transport)
    : m_transport(transport),
      m_packetBytes(std::max<std::size_t>(transport.maxPacketSize(), 64)),
      m_slots(kInTransfers),
      m_ring(kInRingBytes) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].transfer.slot = i;
        m_slots[i].transfer.buffer.resize(kInTransferBytes);
        m_slots[i].spare.resize(kInTransferBytes);
    }
    // Set before the thread starts, so no completion can arrive without a handler.
    m_transport.setInCompletion([this](InTransfer& transfer) { completed(transfer); });
    m_thread = std::thread([this] { run(); });
}

InStream::~InStream() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        cancelInFlight();
        m_changed.notify_all();
    }
    // Called outside the lock so a handleEvents() blocked in run() returns at once; join() then
    // waits for run() to see every cancelled transfer back or give up.
    m_transport.interruptEvents();
    m_thread.join();
}

void InStream::run() {
    std::unique_lock lock(m_mutex);
    // A default time point means the give-up clock has not started yet.
    std::chrono::steady_clock::time_point giveUpAt{};
    while (true) {
        if (m_closing || m_failed != FT_OK) {
            if (m_inFlight == 0) {
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (giveUpAt == std::chrono::steady_clock::time_point{}) {
                giveUpAt = now + kReturnWait;
            } else if (now >= giveUpAt) {
                // Set once kReturnWait has passed and transfers are still out, so that
                // transfersReturned() tells the owner the transport must be kept.
                m_abandoned = true;
                break;
            }
        }
        submitIdle();
        if (m_inFlight == 0) {
            m_changed.wait_for(lock, kEventWait);
            continue;
        }
        // completed() takes the mutex on this same thread during handleEvents(), so holding it
        // here would deadlock.
        lock.unlock();
        m_transport.handleEvents(kEventWait);
        lock.lock();
    }
    m_readerRunning = false;
    m_changed.notify_all();
}

void InStream::submitIdle() {
    for (Slot& slot : m_slots) {
        if (!running()) {
            return;
        }
        if (slot.inFlight) {
            continue;
        }
        slot.transfer.actualLength = 0;
        const int result = m_transport.submitIn(slot.transfer);
        if (result != kUsbOk) {
            fail(FT_IO_ERROR);
            return;
        }
        slot.inFlight = true;
        ++m_inFlight;
    }
}

void InStream::completed(InTransfer& transfer) {
    std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[transfer.slot];
    slot.inFlight = false;
    --m_inFlight;
    // Guards against a reported length larger than the buffer.
    const std::size_t length = std::min(transfer.actualLength, transfer.buffer.size());
    const bool ok = carriesData(transfer.status);
    if (!ok) {
        fail(FT_IO_ERROR);
    }
    // The next transfer goes on the wire before this one's bytes are dealt with, so the chip's
    // FIFO is drained while they are copied.
    const std::uint8_t* data = transfer.buffer.data();
    if (ok && running()) {
        // The resubmitted transfer gets the spare buffer, and data now points at the bytes just
        // received, which stay in the slot until its next completion.
        std::swap(transfer.buffer, slot.spare);
        data = slot.spare.data();
        transfer.actualLength = 0;
        if (m_transport.submitIn(transfer) == kUsbOk) {
            slot.inFlight = true;
            ++m_inFlight;
        } else {
            fail(FT_IO_ERROR);
        }
    }
    if (ok) {
        // Each max-packet starts with the chip's two modem-status bytes.
        for (std::size_t offset = 0; offset < length; offset += m_packetBytes) {
            const std::size_t end = std::min(offset + m_packetBytes, length);
            // A packet holding only its status bytes adds nothing.
            if (end > offset + 2) {
                keep(data + offset + 2, end - offset - 2);
            }
        }
    }
    m_changed.notify_all();
}

void InStream::keep(const std::uint8_t* data, std::size_t length) {
    m_counters.bytesReceived += length;
    const std::size_t room = m_ring.size() - m_ringFill;
    // A full ring drops the newest bytes and counts them as lost, leaving older unread data in
    // place.
    if (length > room) {
        m_counters.bytesLost += length - room;
        length = room;
    }
    // The copy wraps at most once, so the loop runs at most twice.
    std::size_t tail = (m_ringHead + m_ringFill) % m_ring.size();
    while (length > 0) {
        const std::size_t n = std::min(length, m_ring.size() - tail);
        std::memcpy(m_ring.data() + tail, data, n);
        data += n;
        length -= n;
        m_ringFill += n;
        tail = 0;
    }
}

std::size_t InStream::take(std::uint8_t* buffer, std::size_t count) {
    // Caller holds the mutex; returns fewer than count when the ring holds less.
    const std::size_t total = std::min(count, m_ringFill);
    std::size_t left = total;
    while (left > 0) {
        const std::size_t n = std::min(left, m_ring.size() - m_ringHead);
        std::memcpy(buffer, m_ring.data() + m_ringHead, n);
        buffer += n;
        left -= n;
        m_ringFill -= n;
        m_ringHead = (m_ringHead + n) % m_ring.size();
    }
    return total;
}

void InStream::cancelInFlight() {
    for (Slot& slot : m_slots) {
        if (slot.inFlight) {
            m_transport.cancelIn(slot.transfer);
        }
    }
}

void InStream::fail(FT_STATUS status) {
    // Only the first failure is kept, and in-flight transfers are cancelled just once.
    if (m_failed == FT_OK) {
        m_failed = status;
        cancelInFlight();
    }
}

FT_STATUS InStream::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& bytesRead,
                         std::chrono::milliseconds timeout) {
    bytesRead = 0;
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // On timeout this falls through and returns whatever the ring holds, possibly fewer than
    // count, still with FT_OK.
    m_changed.wait_until(lock, deadline, [&] {
        return m_failed != FT_OK || m_ringFill >= count || (m_paused && m_inFlight == 0);
    });
    if (m_failed != FT_OK) {
        return m_failed;
    }
    bytesRead = static_cast<std::uint32_t>(take(buffer, count));
    return FT_OK;
}

FT_STATUS InStream::queueStatus(std::uint32_t& bytesWaiting) {
    std::lock_guard lock(m_mutex);
    bytesWaiting = 0;
    if (m_failed != FT_OK) {
        return m_failed;
    }
    bytesWaiting = static_cast<std::uint32_t>(m_ringFill);
    return FT_OK;
}

FT_STATUS InStream::purgeRx() {
    {
        std::lock_guard lock(m_mutex);
        if (m_failed != FT_OK) {
            return m_failed;
        }
        m_ringHead = 0;
        m_ringFill = 0;
    }
    // The chip flush runs without the mutex, so completions can keep landing meanwhile.
    const int result = m_transport.purgeRx();
    if (result < 0) {
        std::lock_guard lock(m_mutex);
        fail(FT_IO_ERROR);
        m_changed.notify_all();
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS InStream::stop() {
    std::unique_lock lock(m_mutex);
    if (m_failed != FT_OK) {
        return m_failed;
    }
    m_paused = true;
    cancelInFlight();
    lock.unlock();
    // Wakes the event thread so the cancelled transfers' completions run promptly.
    m_transport.interruptEvents();
    lock.lock();
    // If transfers are still out after kReturnWait, this still returns FT_OK.
    m_changed.wait_for(lock, kReturnWait, [&] { return m_inFlight == 0 || m_failed != FT_OK; });
    return m_failed;
}

FT_STATUS InStream::restart() {
    std::lock_guard lock(m_mutex);
    if (m_failed != FT_OK) {
        return m_failed;
    }
    m_paused = false;
    // Wakes run() from its idle wait so submitIdle() puts the slots back on the wire.
    m_changed.notify_all();
    return FT_OK;
}

InStreamCounters InStream::counters() const {
    std::lock_guard lock(m_mutex);
    InStreamCounters counters = m_counters;
    counters.readerRunning = m_readerRunning;
    return counters;
}

bool InStream::transfersReturned() const {
    std::lock_guard lock(m_mutex);
    return !m_abandoned;
}

}  // namespace d2xx
