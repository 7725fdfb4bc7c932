#pragma once
// An FT2232H at the USB boundary, for the libftdi1 backend's tests: channel B's 4 KB FIFO fills
// at a set byte rate from a TS-like pattern on a clock the test moves, and empties only into
// transfers the host has pending. As on the chip, bytes that find the FIFO full are lost, every
// 512-byte packet starts with two status bytes, a full transfer completes, and the latency
// timer sends a short packet that completes one early. Channel A answers nothing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/d2xx/usb_transport.h"

namespace kvtest {

class FifoFakeBoard {
  public:
    static constexpr std::size_t kFifoBytes = 4096;
    static constexpr std::size_t kPacketBytes = 512;
    static constexpr std::size_t kPacketData = kPacketBytes - 2;

    explicit FifoFakeBoard(std::uint64_t bytesPerSecond);

    // The byte at that place of the stream the board sends: 188-byte packets after a sync byte.
    static std::uint8_t patternByte(std::uint64_t index);

    // A bus with this one board on it; the board must outlive it.
    std::unique_ptr<d2xx::UsbBus> bus();

    // From now on; 0 stops the stream (what the FIFO holds still goes out).
    void setRate(std::uint64_t bytesPerSecond);
    // Moves the fake clock: the stream comes in, the FIFO drains into pending transfers.
    void advance(std::chrono::nanoseconds step);
    // Every transfer that ends from now on says the device is gone, as do all calls; the bus
    // lists the board no more and will not open it.
    void unplug();
    // Waits (bounded) until the completions have all been handed over and that many transfers
    // are pending again.
    bool waitSettled(std::size_t pendingTransfers, std::chrono::milliseconds bound);

    // Bytes the stream brought to the chip, and those of them sent on to the host.
    std::uint64_t bytesProduced() const;
    std::uint64_t bytesSent() const;
    std::uint64_t bytesLostInFifo() const;
    std::uint64_t handleEventsCalls() const;
    std::size_t pendingTransfers() const;
    std::size_t fifoFill() const;

  private:
    // What a call on the board returns now: failure once it is unplugged.
    int usbStatus() const;
    class ChannelB;
    class ChannelA;
    class Bus;

    void drain();
    void completeFront(d2xx::TransferStatus status);
    void sendPacket(std::size_t dataBytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_events;
    std::condition_variable m_settled;

    std::uint64_t m_bytesPerSecond;
    // Byte-nanoseconds not yet a whole byte, so small steps add up to the exact rate.
    std::uint64_t m_rateCarry = 0;
    std::uint64_t m_nowNs = 0;
    std::uint64_t m_lastPacketNs = 0;
    std::uint8_t m_latencyMs = 16;
    bool m_gone = false;
    bool m_interrupted = false;

    std::uint64_t m_produced = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_lost = 0;
    std::uint64_t m_handleEventsCalls = 0;
    std::size_t m_inCallbacks = 0;

    std::vector<std::uint8_t> m_fifo = std::vector<std::uint8_t>(kFifoBytes);
    std::size_t m_fifoHead = 0;
    std::size_t m_fifoFill = 0;

    d2xx::UsbTransport::InCompletion m_completion;
    std::deque<d2xx::InTransfer*> m_pending;
    std::deque<d2xx::InTransfer*> m_completed;
};

}  // namespace kvtest
