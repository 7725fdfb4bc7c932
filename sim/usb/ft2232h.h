#pragma once
// An FT2232H as the USB bus sees it: descriptors, FTDI vendor requests, and the bulk endpoints
// of its two channels. Channel A's bytes go through the simulator's MPSSE engine; channel B
// comes from the simulator's stream through a model of the chip's 4 KB FIFO. Every IN packet
// starts with the chip's two modem-status bytes. Not thread-safe: the caller serialises.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "sim/usb/ft2232h_eeprom.h"

namespace sim {

class Ft2232h {
  public:
    static constexpr std::size_t kMaxPacket = 512;
    static constexpr std::size_t kFifoBytes = 4096;
    static constexpr std::uint8_t kEndpointInA = 0x81;
    static constexpr std::uint8_t kEndpointOutA = 0x02;
    static constexpr std::uint8_t kEndpointInB = 0x83;
    static constexpr std::uint8_t kEndpointOutB = 0x04;

    // A bulk IN URB in the chip's hands; status is 0 or a negative errno once it is done.
    struct InUrb {
        std::uint64_t id = 0;
        std::uint8_t endpoint = 0;
        std::size_t capacity = 0;
        std::vector<std::uint8_t> data;
        int status = 0;
        SimTimePoint submitted;
    };

    // The first board of the scenario.
    explicit Ft2232h(const Scenario& scenario);
    ~Ft2232h();

    // The device descriptor followed by the configuration (sysfs' "descriptors" file).
    static std::vector<std::uint8_t> descriptors();
    const EepromStrings& strings() const { return m_strings; }
    std::size_t eepromUserAreaBytes() const { return m_eeprom.userAreaBytes; }

    // A control transfer on endpoint 0: bytes returned (IN) or taken (OUT), or -errno.
    int control(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length);
    // A bulk OUT transfer: bytes taken, or -errno.
    int bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length);
    // Takes an IN URB; it comes back from advance() (or cancel()) when done.
    int submitIn(std::unique_ptr<InUrb> urb);
    // The URB taken back with what it holds (status -ENOENT), or null when it is not here.
    std::unique_ptr<InUrb> cancel(std::uint64_t id);
    // Moves the chip on to now; returns the URBs that completed.
    std::vector<std::unique_ptr<InUrb>> advance();
    // The board is gone: every URB comes back with -ESHUTDOWN.
    std::vector<std::unique_ptr<InUrb>> unplug();
    // True once the scenario has unplugged the board.
    bool unpluggedByScenario();

    std::uint64_t fifoBytesLost() const { return m_fifoLost; }

    // The simulator's trace of the board's calls (the simulated board's format), with a line
    // for each interface the host lets go of.
    bool traceTo(const std::string& path);
    void released(unsigned interface);

  private:
    struct Channel {
        d2xx::FT_HANDLE handle = 0;
        std::uint8_t latencyMs = 16;
        std::deque<std::unique_ptr<InUrb>> urbs;
        SimTimePoint lastPacket;
    };
    Channel& channel(int index) { return index == 0 ? m_a : m_b; }
    int vendor(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length);
    int standard(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length);
    // Appends one packet (status bytes then up to 510 payload bytes) to the URB.
    static void addPacket(InUrb& urb, const std::uint8_t* payload, std::size_t count);
    void advanceA(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done);
    void advanceB(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done);
    // Moves whole packets from the FIFO into channel B's URBs.
    void drainFifo(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done);

    SimLibrary m_library;
    EepromStrings m_strings;
    EepromImage m_eeprom;
    Channel m_a;
    Channel m_b;
    ByteRing m_fifo{kFifoBytes};
    std::vector<std::uint8_t> m_scratch;
    std::uint64_t m_fifoLost = 0;
};

}  // namespace sim
