/*
 * Simulates the board's two USB channels and its bus, all sharing the board's one mutex and state.
 * Time moves only in advance(), which fills the ring FIFO from the pattern and drains it, packet
 * by packet, into the transfers queued by ChannelB::submitIn. drain() and the latency timer move
 * finished transfers onto a completed queue. handleEvents() hands that queue to the installed
 * completion outside the lock, and waitSettled() lets a test wait until those callbacks are over
 * and the host has resubmitted. unplug() fails every pending transfer and makes the channels'
 * status calls report that there is no device.
 */
#include "tests/fifo_fake_board.h"

#include <algorithm>
#include <cstring>

namespace kvtest {

using d2xx::InTransfer;
using d2xx::TransferStatus;
using d2xx::UsbError;

// Modem status as the chip sends it when idle.
constexpr std::uint8_t kModemStatus[2] = {0x31, 0x60};

// Channel B carries the stream: its IN transfers are fed from the board's FIFO, and all its state
// lives in the board under the board's mutex.
class FifoFakeBoard::ChannelB final : public d2xx::UsbTransport {
  public:
    explicit ChannelB(FifoFakeBoard& board) : m_board(board) {}

    // The value is kept, and advance() reads it as the latency-timer period in milliseconds.
    int setLatencyTimer(std::uint8_t ms) override {
        std::lock_guard lock(m_board.m_mutex);
        if (m_board.m_gone) {
            return d2xx::kUsbErrorNoDevice;
        }
        m_board.m_latencyMs = ms;
        return d2xx::kUsbOk;
    }
    int setBitMode(std::uint8_t, std::uint8_t) override { return status(); }
    int setChunkSizes(std::uint32_t, std::uint32_t) override { return status(); }
    void setWriteTimeout(std::uint32_t) override {}
    // Discards whatever the FIFO holds. The head stays where it is, so new bytes continue the ring
    // from there, and the discarded bytes are counted neither as sent nor as lost.
    int purgeRx() override {
        std::lock_guard lock(m_board.m_mutex);
        if (m_board.m_gone) {
            return d2xx::kUsbErrorNoDevice;
        }
        m_board.m_fifoFill = 0;
        return d2xx::kUsbOk;
    }
    int purgeTx() override { return status(); }
    int reset() override { return status(); }
    int readSync(std::uint8_t*, int) override { return status(); }
    // While plugged in, everything is accepted: the full size is returned as the count written.
    int write(const std::uint8_t*, int size) override {
        const int result = status();
        return result < 0 ? result : size;
    }
    int readEeprom(std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        return status();
    }
    std::size_t maxPacketSize() const override { return kPacketBytes; }

    void setInCompletion(InCompletion completion) override {
        std::lock_guard lock(m_board.m_mutex);
        m_board.m_completion = std::move(completion);
    }

    // Transfers queue in submission order and are filled strictly front first. The immediate drain
    // lets a FIFO that already holds a packet's worth start filling the new transfer without
    // waiting for advance(). The m_settled notify lets waitSettled see the pending count rise.
    int submitIn(InTransfer& transfer) override {
        std::lock_guard lock(m_board.m_mutex);
        if (m_board.m_gone) {
            return d2xx::kUsbErrorNoDevice;
        }
        if (transfer.buffer.size() % kPacketBytes != 0 || transfer.buffer.empty()) {
            // The chip would overflow such a transfer with its next full packet.
            return d2xx::kUsbErrorInvalidParam;
        }
        // The board appends packets at actualLength, so a reused transfer must start out empty.
        transfer.actualLength = 0;
        m_board.m_pending.push_back(&transfer);
        m_board.drain();
        m_board.m_settled.notify_all();
        return d2xx::kUsbOk;
    }

    // Only a transfer that is still pending can be cancelled. It is reported through the
    // completion on the next handleEvents like any other, with status Cancelled and whatever bytes
    // it had already received.
    int cancelIn(InTransfer& transfer) override {
        std::lock_guard lock(m_board.m_mutex);
        auto& pending = m_board.m_pending;
        auto it = std::find(pending.begin(), pending.end(), &transfer);
        if (it == pending.end()) {
            return d2xx::kUsbErrorNotFound;
        }
        pending.erase(it);
        transfer.status = TransferStatus::Cancelled;
        m_board.m_completed.push_back(&transfer);
        m_board.m_events.notify_all();
        return d2xx::kUsbOk;
    }

    // With a positive maxWait, blocks until a completion is queued, interruptEvents is called, or
    // the wait runs out; zero or less only collects what is already there. The interrupt flag is
    // cleared either way.
    int handleEvents(std::chrono::microseconds maxWait) override {
        std::deque<InTransfer*> done;
        InCompletion completion;
        {
            std::unique_lock lock(m_board.m_mutex);
            ++m_board.m_handleEventsCalls;
            if (maxWait.count() > 0) {
                m_board.m_events.wait_for(lock, maxWait, [&] {
                    return !m_board.m_completed.empty() || m_board.m_interrupted;
                });
            }
            m_board.m_interrupted = false;
            done.swap(m_board.m_completed);
            completion = m_board.m_completion;
            // Counted before the lock is dropped, so waitSettled cannot report settled while these
            // callbacks are still to run.
            m_board.m_inCallbacks += done.size();
        }
        // As libusb does, completions run without the transport's own lock held.
        for (InTransfer* transfer : done) {
            if (completion) {
                completion(*transfer);
            }
            // Each finished callback lowers the count and wakes waitSettled, which may be waiting
            // for the host to resubmit.
            std::lock_guard lock(m_board.m_mutex);
            --m_board.m_inCallbacks;
            m_board.m_settled.notify_all();
        }
        return d2xx::kUsbOk;
    }

    void interruptEvents() override {
        std::lock_guard lock(m_board.m_mutex);
        m_board.m_interrupted = true;
        m_board.m_events.notify_all();
    }

  private:
    int status() const { return m_board.usbStatus(); }

    FifoFakeBoard& m_board;
};

// Channel A of the board: accepts what it is sent, answers nothing, fails once unplugged.
class FifoFakeBoard::ChannelA final : public d2xx::UsbTransport {
  public:
    explicit ChannelA(FifoFakeBoard& board) : m_board(board) {}

    int setLatencyTimer(std::uint8_t) override { return status(); }
    int setBitMode(std::uint8_t, std::uint8_t) override { return status(); }
    int setChunkSizes(std::uint32_t, std::uint32_t) override { return status(); }
    void setWriteTimeout(std::uint32_t) override {}
    int purgeRx() override { return status(); }
    int purgeTx() override { return status(); }
    int reset() override { return status(); }
    int readSync(std::uint8_t*, int) override { return status(); }
    int write(const std::uint8_t*, int size) override {
        const int result = status();
        return result < 0 ? result : size;
    }
    int readEeprom(std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        return status();
    }
    std::size_t maxPacketSize() const override { return kPacketBytes; }
    void setInCompletion(InCompletion) override {}
    // Channel A carries no stream: IN transfers are refused, and nothing is ever pending that
    // could be cancelled.
    int submitIn(InTransfer&) override { return d2xx::kUsbErrorNotSupported; }
    int cancelIn(InTransfer&) override { return d2xx::kUsbErrorNotFound; }
    int handleEvents(std::chrono::microseconds) override { return status(); }
    void interruptEvents() override {}

  private:
    int status() const { return m_board.usbStatus(); }

    FifoFakeBoard& m_board;
};

class FifoFakeBoard::Bus final : public d2xx::UsbBus {
  public:
    explicit Bus(FifoFakeBoard& board) : m_board(board) {}

    // Lists one device entry while plugged in and none after unplug; the call itself succeeds
    // either way.
    int listDevices(std::vector<d2xx::UsbDeviceEntry>& devices) override {
        devices.clear();
        if (!gone()) {
            devices.push_back({"FK000001", "Fake FIFO board", 0x0102});
        }
        return d2xx::kUsbOk;
    }

    // Index 0 is the only device. The interface picks which channel type is returned, each a fresh
    // object bound to this board.
    std::unique_ptr<d2xx::UsbTransport> open(std::size_t device, d2xx::UsbInterface which,
                                             int& error) override {
        if (device != 0) {
            error = d2xx::kUsbErrorNotFound;
            return nullptr;
        }
        // Opened from a list made before the unplug: libusb finds no device behind the entry.
        if (gone()) {
            error = d2xx::kUsbErrorNoDevice;
            return nullptr;
        }
        error = d2xx::kUsbOk;
        if (which == d2xx::UsbInterface::A) {
            return std::make_unique<ChannelA>(m_board);
        }
        return std::make_unique<ChannelB>(m_board);
    }

  private:
    bool gone() const {
        std::lock_guard lock(m_board.m_mutex);
        return m_board.m_gone;
    }

    FifoFakeBoard& m_board;
};

FifoFakeBoard::FifoFakeBoard(std::uint64_t bytesPerSecond) : m_bytesPerSecond(bytesPerSecond) {}

// Example: index 189 is packet 1, offset 1, giving 1*13 + 1*7 + 0 = 20, and index 188 is 0x47.
// advance() writes the same values, so a test can check any received data byte against patternByte
// of its stream position.
std::uint8_t FifoFakeBoard::patternByte(std::uint64_t index) {
    const std::uint64_t packet = index / 188;
    const std::uint64_t offset = index % 188;
    if (offset == 0) {
        return 0x47;
    }
    // Mixes the packet number in, so a lost or repeated stretch shows wherever it falls.
    return static_cast<std::uint8_t>(offset * 13 + packet * 7 + (packet >> 8));
}

std::unique_ptr<d2xx::UsbBus> FifoFakeBoard::bus() {
    return std::make_unique<Bus>(*this);
}

void FifoFakeBoard::setRate(std::uint64_t bytesPerSecond) {
    std::lock_guard lock(m_mutex);
    m_bytesPerSecond = bytesPerSecond;
}

// Example: at 1,000,000 bytes/s, a 500 ns step adds 5e8 to the carry and no byte; a second such
// step makes 1e9, which is one byte, and the carry goes back to 0. Bytes are written in chunks no
// larger than the FIFO's free space, with a drain after each chunk so pending transfers make room.
void FifoFakeBoard::advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(m_mutex);
    m_nowNs += static_cast<std::uint64_t>(step.count());
    m_rateCarry += static_cast<std::uint64_t>(step.count()) * m_bytesPerSecond;
    std::uint64_t incoming = m_rateCarry / 1000000000u;
    m_rateCarry %= 1000000000u;
    while (incoming > 0) {
        // Drains first, because a full FIFO may only be waiting for a pending transfer. If no
        // transfer takes anything, the rest of this step's bytes are lost but still counted as
        // produced, so the pattern position of later bytes moves past them.
        if (m_fifoFill == kFifoBytes) {
            drain();
            if (m_fifoFill == kFifoBytes) {
                m_lost += incoming;
                m_produced += incoming;
                break;
            }
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(incoming, kFifoBytes - m_fifoFill));
        // The ring's write position is head plus fill, wrapping at kFifoBytes.
        std::size_t tail = (m_fifoHead + m_fifoFill) % kFifoBytes;
        // patternByte, stepped along without a division per byte.
        std::uint64_t packet = m_produced / 188;
        std::uint64_t offset = m_produced % 188;
        for (std::size_t i = 0; i < take; ++i) {
            m_fifo[tail] =
                offset == 0 ? 0x47
                            : static_cast<std::uint8_t>(offset * 13 + packet * 7 + (packet >> 8));
            tail = tail + 1 == kFifoBytes ? 0 : tail + 1;
            if (++offset == 188) {
                offset = 0;
                ++packet;
            }
        }
        m_fifoFill += take;
        m_produced += take;
        incoming -= take;
        drain();
    }
    // The latency timer: what the FIFO holds goes out in a short packet, which ends the transfer.
    if (!m_gone && !m_pending.empty() &&
        m_nowNs - m_lastPacketNs >= static_cast<std::uint64_t>(m_latencyMs) * 1000000u) {
        // Enough time has passed since the last packet: the FIFO's content, up to one packet's
        // data, goes out as a short packet, and the front transfer completes though not full. With
        // an empty FIFO the packet is just the two status bytes. The timer only fires while a
        // transfer is pending and restarts on every packet sent.
        sendPacket(std::min(m_fifoFill, kPacketData));
        completeFront(TransferStatus::Completed);
    }
    // Wakes a waiting handleEvents once there is something to hand over.
    if (!m_completed.empty()) {
        m_events.notify_all();
    }
}

// Sends full packets only, while the FIFO holds at least kPacketData bytes and a transfer is
// pending. A transfer completes when its buffer is exactly full, which works out because submitIn
// only takes multiples of kPacketBytes and each full packet adds kPacketBytes.
void FifoFakeBoard::drain() {
    while (!m_gone && m_fifoFill >= kPacketData && !m_pending.empty()) {
        sendPacket(kPacketData);
        InTransfer* front = m_pending.front();
        if (front->actualLength == front->buffer.size()) {
            completeFront(TransferStatus::Completed);
        }
    }
}

// Callers hold the mutex and guarantee a pending front transfer with room for 2 + dataBytes, and a
// FIFO holding at least dataBytes. The copy is split at the ring's end: with the head at 4000 and
// 510 bytes, 96 come from the end and 414 from the start, and the head moves to 414.
void FifoFakeBoard::sendPacket(std::size_t dataBytes) {
    InTransfer* front = m_pending.front();
    std::uint8_t* out = front->buffer.data() + front->actualLength;
    std::memcpy(out, kModemStatus, sizeof kModemStatus);
    const std::size_t first = std::min(dataBytes, kFifoBytes - m_fifoHead);
    std::memcpy(out + 2, m_fifo.data() + m_fifoHead, first);
    std::memcpy(out + 2 + first, m_fifo.data(), dataBytes - first);
    m_fifoHead = (m_fifoHead + dataBytes) % kFifoBytes;
    m_fifoFill -= dataBytes;
    m_sent += dataBytes;
    front->actualLength += 2 + dataBytes;
    // Restarts the latency timer.
    m_lastPacketNs = m_nowNs;
}

// Only queues the transfer for handleEvents; it does not wake a handleEvents that is waiting.
void FifoFakeBoard::completeFront(TransferStatus status) {
    InTransfer* front = m_pending.front();
    m_pending.pop_front();
    front->status = status;
    m_completed.push_back(front);
}

// Also wakes waitSettled, whose condition now depends on the callbacks for these failed transfers.
void FifoFakeBoard::unplug() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
    while (!m_pending.empty()) {
        completeFront(TransferStatus::NoDevice);
    }
    m_events.notify_all();
    m_settled.notify_all();
}

// True when no completed transfer is left undelivered, no completion callback is running, and at
// least pendingTransfers transfers are queued; false if the bound passes first.
bool FifoFakeBoard::waitSettled(std::size_t pendingTransfers, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    return m_settled.wait_for(lock, bound, [&] {
        return m_completed.empty() && m_inCallbacks == 0 && m_pending.size() >= pendingTransfers;
    });
}

std::uint64_t FifoFakeBoard::bytesProduced() const {
    std::lock_guard lock(m_mutex);
    return m_produced;
}

std::uint64_t FifoFakeBoard::bytesSent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::uint64_t FifoFakeBoard::bytesLostInFifo() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

std::uint64_t FifoFakeBoard::handleEventsCalls() const {
    std::lock_guard lock(m_mutex);
    return m_handleEventsCalls;
}

std::size_t FifoFakeBoard::pendingTransfers() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::size_t FifoFakeBoard::fifoFill() const {
    std::lock_guard lock(m_mutex);
    return m_fifoFill;
}

// Called by the channels' calls, which must not already hold m_mutex.
int FifoFakeBoard::usbStatus() const {
    std::lock_guard lock(m_mutex);
    return m_gone ? d2xx::kUsbErrorNoDevice : d2xx::kUsbOk;
}

}  // namespace kvtest
