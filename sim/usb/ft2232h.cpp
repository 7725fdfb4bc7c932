/*
 * Emulates an FT2232H on the USB bus on top of a SimLibrary that holds two open channel handles.
 * Control requests are answered from the descriptor table, the EEPROM image and the string set, or
 * passed on as library calls on channel A's or B's handle. Bulk OUT on A is written to the
 * library, while IN URBs wait in a per-channel queue until advance() fills and completes them.
 * Channel A reads straight from its library queue; channel B's bytes go through the m_fifo ring
 * first, and whatever does not fit is counted in m_fifoLost. Both advance paths use m_scratch as
 * their read buffer, so the host must call submitIn() and then advance() repeatedly, and gets URBs
 * back from advance(), cancel() or unplug().
 */
#include "sim/usb/ft2232h.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {
namespace {

using namespace std::chrono_literals;

// The two modem-status bytes the chip puts at the start of every IN packet.
constexpr std::uint8_t kStatus[2] = {0x32, 0x60};
// 512 minus the two status bytes leaves 510 payload bytes per packet.
constexpr std::size_t kPayload = Ft2232h::kMaxPacket - sizeof kStatus;

// FTDI vendor requests (bRequest).
constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kSetLatency = 0x09;
constexpr std::uint8_t kGetLatency = 0x0A;
constexpr std::uint8_t kSetBitMode = 0x0B;
constexpr std::uint8_t kReadPins = 0x0C;
constexpr std::uint8_t kPollModemStatus = 0x05;
constexpr std::uint8_t kReadEeprom = 0x90;
// wValue of kReset: 1 empties what came from the host, 2 what waits for the host.
constexpr std::uint16_t kPurgeToChip = 1;
constexpr std::uint16_t kPurgeToHost = 2;

// Standard USB request codes, used by standard() with a bmRequestType of 0x00.
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetStatus = 0x00;

// Little-endian 16-bit field of a setup packet, e.g. bytes 0x10, 0x60 give 0x6010.
std::uint16_t word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Finds the device whose serial-number string equals name and opens it by its list index. Returns
// 0 when no entry matches or the open fails.
d2xx::FT_HANDLE openChannel(SimLibrary& library, const std::string& name) {
    std::uint32_t count = 0;
    library.ListDevicesCount(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        char text[64] = {};
        if (library.ListDeviceByIndex(i, text, sizeof text, d2xx::FT_OPEN_BY_SERIAL_NUMBER) ==
                d2xx::FT_OK &&
            name == text) {
            d2xx::FT_HANDLE handle = 0;
            if (library.Open(static_cast<int>(i), handle) == d2xx::FT_OK) {
                return handle;
            }
        }
    }
    return 0;
}

}  // namespace

// boards.at(0) throws when the scenario has no board. The 1 MiB scratch buffer bounds a single
// library Read in advanceA and advanceB.
Ft2232h::Ft2232h(const Scenario& scenario) : m_library(scenario), m_scratch(1 << 20) {
    const BoardSpec& board = scenario.boards.at(0);
    m_strings = {"FTDI", board.model.description, board.serial};
    m_eeprom = ft2232hEeprom(m_strings, board.userArea);
    // Each channel is listed as the board serial with an "A" or "B" suffix; a handle stays 0 if it
    // is not found.
    m_a.handle = openChannel(m_library, board.serial + "A");
    m_b.handle = openChannel(m_library, board.serial + "B");
    // The chip's FIFO is filled as bytes come, whoever reads: no driver time-out in between.
    m_library.SetTimeouts(m_b.handle, 0, 0);
}

Ft2232h::~Ft2232h() {
    m_library.Close(m_a.handle);
    m_library.Close(m_b.handle);
}

// standard() splits this table at byte 18: the first 18 bytes answer a device-descriptor request
// and the rest a configuration request.
std::vector<std::uint8_t> Ft2232h::descriptors() {
    return {// Device: USB 2.0, vendor class, 64-byte endpoint 0, 0403:6010, bcdDevice 7.00,
            // strings 1-3, one configuration.
            0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x03, 0x04, 0x10, 0x60, 0x00, 0x07,
            0x01, 0x02, 0x03, 0x01,
            // Configuration 1: two interfaces, bus powered, 500 mA.
            0x09, 0x02, 0x37, 0x00, 0x02, 0x01, 0x00, 0x80, 0xFA,
            // Interface 0 (A): bulk IN 0x81, bulk OUT 0x02, 512 bytes.
            0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x05, 0x81, 0x02, 0x00,
            0x02, 0x00, 0x07, 0x05, 0x02, 0x02, 0x00, 0x02, 0x00,
            // Interface 1 (B): bulk IN 0x83, bulk OUT 0x04, 512 bytes.
            0x09, 0x04, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x05, 0x83, 0x02, 0x00,
            0x02, 0x00, 0x07, 0x05, 0x04, 0x02, 0x00, 0x02, 0x00};
}

int Ft2232h::control(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length) {
    // Bits 5 and 6 of bmRequestType give the request type, so class requests (0x20) and reserved
    // ones end in a stall (-EPIPE).
    const std::uint8_t kind = setup[0] & 0x60;
    if (kind == 0x40) {
        return vendor(setup, data, length);
    }
    if (kind == 0x00) {
        return standard(setup, data, length);
    }
    return -EPIPE;
}

int Ft2232h::standard(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length) {
    const std::uint8_t request = setup[1];
    const std::uint16_t value = word(setup + 2);
    std::vector<std::uint8_t> reply;
    if (request == kGetStatus) {
        reply = {0, 0};
    } else if (request == kGetDescriptor) {
        // wValue carries the descriptor type in its high byte and the index in its low byte.
        const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
        const std::uint8_t index = static_cast<std::uint8_t>(value & 0xFF);
        const std::vector<std::uint8_t> all = descriptors();
        if (type == 1) {
            reply.assign(all.begin(), all.begin() + 18);
        } else if (type == 2 && index == 0) {
            reply.assign(all.begin() + 18, all.end());
        } else if (type == 3 && index == 0) {
            reply = {0x04, 0x03, 0x09, 0x04};  // English (US)
        } else if (type == 3 && index <= 3) {
            const std::string& text = index == 1   ? m_strings.manufacturer
                                      : index == 2 ? m_strings.product
                                                   : m_strings.serial;
            // The length counts two header bytes plus two bytes per character, e.g. a 4-character
            // string gives 10.
            reply = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
            for (const char c : text) {
                reply.push_back(static_cast<std::uint8_t>(c));
                reply.push_back(0);
            }
        } else {
            return -EPIPE;
        }
    } else {
        return -EPIPE;
    }
    // The reply is cut to the host's buffer, e.g. a 9-byte request for the configuration gets only
    // its first 9 bytes.
    const std::size_t n = std::min(reply.size(), length);
    std::memcpy(data, reply.data(), n);
    return static_cast<int>(n);
}

int Ft2232h::vendor(const std::uint8_t setup[8], std::uint8_t* data, std::size_t length) {
    const std::uint8_t request = setup[1];
    const std::uint16_t value = word(setup + 2);
    const std::uint16_t index = word(setup + 4);
    if (request == kReadEeprom) {
        // wIndex is a word address, so a 256-byte image accepts indexes 0 to 127 and stalls on
        // anything past that.
        if (length < 2 || index >= m_eeprom.bytes.size() / 2) {
            return -EPIPE;
        }
        data[0] = m_eeprom.bytes[2 * index];
        data[1] = m_eeprom.bytes[2 * index + 1];
        return 2;
    }
    // wIndex's low byte names the channel: 1 = A, 2 = B.
    const int which = (index & 0xFF) - 1;
    if (which != 0 && which != 1) {
        return -EPIPE;
    }
    Channel& ch = channel(which);
    switch (request) {
        case kReset:
            // Only channel B has the FIFO model, so only a reset or receive purge of B also
            // empties m_fifo.
            if (value == 0) {
                m_library.ResetDevice(ch.handle);
                if (which == 1) {
                    m_fifo.clear();
                }
            } else if (value == kPurgeToHost) {
                m_library.Purge(ch.handle, d2xx::FT_PURGE_RX);
                if (which == 1) {
                    m_fifo.clear();
                }
            } else if (value == kPurgeToChip) {
                m_library.Purge(ch.handle, d2xx::FT_PURGE_TX);
            } else {
                return -EPIPE;
            }
            return 0;
        case kSetLatency:
            // Only the low byte counts, and 0 is raised to 1 ms so the latency timer never fires
            // at once on every advance.
            ch.latencyMs = static_cast<std::uint8_t>(std::max<std::uint16_t>(1, value & 0xFF));
            return 0;
        case kGetLatency:
            if (length < 1) {
                return -EPIPE;
            }
            data[0] = ch.latencyMs;
            return 1;
        case kSetBitMode:
            // The low byte of wValue and then the high byte are passed to SetBitMode.
            m_library.SetBitMode(ch.handle, static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>(value >> 8));
            return 0;
        case kPollModemStatus:
            if (length < 2) {
                return -EPIPE;
            }
            // The same two bytes that open every IN packet.
            data[0] = kStatus[0];
            data[1] = kStatus[1];
            return 2;
        case kReadPins:
            if (length < 1) {
                return -EPIPE;
            }
            // The pins always read as 0.
            data[0] = 0;
            return 1;
        default:
            // Modem and flow control, baud rate, data format, event and error characters:
            // taken and without effect on an MPSSE or FIFO channel.
            return request <= 0x07 ? 0 : -EPIPE;
    }
}

// A failing write on A becomes -EPROTO. OUT data for B is acknowledged in full and dropped, and
// any other endpoint gets -ENOENT.
int Ft2232h::bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length) {
    if (endpoint == kEndpointOutA) {
        std::uint32_t written = 0;
        const d2xx::FT_STATUS status =
            m_library.Write(m_a.handle, data, static_cast<std::uint32_t>(length), written);
        return status == d2xx::FT_OK ? static_cast<int>(written) : -EPROTO;
    }
    if (endpoint == kEndpointOutB) {
        return static_cast<int>(length);  // channel B carries nothing towards the board
    }
    return -ENOENT;
}

int Ft2232h::submitIn(std::unique_ptr<InUrb> urb) {
    if (urb->endpoint != kEndpointInA && urb->endpoint != kEndpointInB) {
        return -ENOENT;
    }
    // The submission time starts the latency timer that advanceA and advanceB measure against.
    urb->submitted = m_library.board(0).now();
    channel(urb->endpoint == kEndpointInA ? 0 : 1).urbs.push_back(std::move(urb));
    return 0;
}

// The URB keeps whatever packets it has gathered so far, which for channel B can be several.
std::unique_ptr<Ft2232h::InUrb> Ft2232h::cancel(std::uint64_t id) {
    for (Channel* ch : {&m_a, &m_b}) {
        for (auto it = ch->urbs.begin(); it != ch->urbs.end(); ++it) {
            if ((*it)->id == id) {
                std::unique_ptr<InUrb> urb = std::move(*it);
                ch->urbs.erase(it);
                urb->status = -ENOENT;
                return urb;
            }
        }
    }
    return nullptr;
}

// A null payload with a count of 0 appends the status bytes alone.
void Ft2232h::addPacket(InUrb& urb, const std::uint8_t* payload, std::size_t count) {
    urb.data.insert(urb.data.end(), kStatus, kStatus + sizeof kStatus);
    urb.data.insert(urb.data.end(), payload, payload + count);
}

std::vector<std::unique_ptr<Ft2232h::InUrb>> Ft2232h::advance() {
    std::vector<std::unique_ptr<InUrb>> done;
    // Both channels are advanced against the same instant.
    const SimTimePoint now = m_library.board(0).now();
    advanceA(now, done);
    advanceB(now, done);
    return done;
}

void Ft2232h::advanceA(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done) {
    while (!m_a.urbs.empty()) {
        InUrb& urb = *m_a.urbs.front();
        std::uint32_t waiting = 0;
        m_library.GetQueueStatus(m_a.handle, waiting);
        // Whole 512-byte packets the URB can hold, e.g. capacity 4096 gives 8 (up to 4080 payload
        // bytes) and capacity 300 gives 0.
        const std::size_t packets = urb.capacity / kMaxPacket;
        if (waiting > 0 && packets == 0) {
            // The chip sends a whole packet whatever the host asked for: one that does not fit
            // the URB overflows it, as the host controller reports.
            const std::size_t want = std::min<std::size_t>(waiting, kPayload);
            std::uint32_t got = 0;
            m_library.Read(m_a.handle, m_scratch.data(), static_cast<std::uint32_t>(want), got);
            addPacket(urb, m_scratch.data(), got);
            // E.g. capacity 300 with 400 bytes waiting: 402 bytes are appended, the URB is marked
            // -EOVERFLOW, and the data is then cut back to 300.
            if (urb.data.size() > urb.capacity) {
                urb.status = -EOVERFLOW;
            }
        } else if (waiting > 0) {
            // Replies go out as soon as they are back from the engine's round trip.
            const std::size_t want = std::min<std::size_t>(waiting, packets * kPayload);
            std::uint32_t got = 0;
            m_library.Read(m_a.handle, m_scratch.data(), static_cast<std::uint32_t>(want), got);
            for (std::size_t at = 0; at < got; at += kPayload) {
                addPacket(urb, m_scratch.data() + at, std::min<std::size_t>(kPayload, got - at));
            }
        } else if (now - urb.submitted >= std::chrono::milliseconds(m_a.latencyMs) ||
                   urb.capacity < sizeof kStatus) {
            addPacket(urb, nullptr, 0);  // the latency timer: status bytes alone
        } else {
            // Nothing is waiting and the timer has not run out. Later URBs queue behind the front
            // one, so none of them can complete either.
            return;
        }
        // Keeps the data within the URB's capacity in every branch.
        urb.data.resize(std::min(urb.data.size(), urb.capacity));
        done.push_back(std::move(m_a.urbs.front()));
        m_a.urbs.pop_front();
    }
}

void Ft2232h::drainFifo(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done) {
    // Only full 510-byte packets move here; a shorter remainder waits for the latency timer in
    // advanceB.
    while (!m_b.urbs.empty() && m_fifo.size() >= kPayload) {
        InUrb& urb = *m_b.urbs.front();
        std::uint8_t packet[kPayload];
        m_fifo.take(packet, kPayload);
        addPacket(urb, packet, kPayload);
        // Each full packet restarts channel B's latency timer.
        m_b.lastPacket = now;
        // The URB completes once another full packet would not fit, e.g. capacity 4096 completes
        // after its 8th packet (4096 + 512 > 4096).
        if (urb.data.size() + kMaxPacket > urb.capacity) {
            done.push_back(std::move(m_b.urbs.front()));
            m_b.urbs.pop_front();
        }
    }
}

void Ft2232h::advanceB(SimTimePoint now, std::vector<std::unique_ptr<InUrb>>& done) {
    std::uint32_t waiting = 0;
    if (m_library.GetQueueStatus(m_b.handle, waiting) != d2xx::FT_OK) {
        return;
    }
    while (waiting > 0) {
        const std::size_t want = std::min<std::size_t>(waiting, m_scratch.size());
        std::uint32_t got = 0;
        if (m_library.Read(m_b.handle, m_scratch.data(), static_cast<std::uint32_t>(want), got) !=
                d2xx::FT_OK ||
            got == 0) {
            break;
        }
        // The min keeps waiting from wrapping if the read returned more than the queue reported.
        waiting -= std::min(waiting, got);
        // The FIFO takes what it has room for while the URBs take it away packet by packet;
        // with no URB to take it, the rest is lost.
        std::size_t at = 0;
        while (at < got) {
            drainFifo(now, done);
            // Draining first frees FIFO room, and append returns how many bytes it actually took.
            const std::size_t taken = m_fifo.append(m_scratch.data() + at, got - at);
            at += taken;
            // The FIFO is full and cannot drain because there is no URB or no whole packet, so the
            // rest of this read is dropped and counted.
            if (taken == 0 && (m_b.urbs.empty() || m_fifo.size() < kPayload)) {
                m_fifoLost += got - at;
                break;
            }
        }
    }
    drainFifo(now, done);
    // Less than a packet waiting: a short packet once the latency timer runs out, which ends
    // the URB.
    if (!m_b.urbs.empty()) {
        InUrb& urb = *m_b.urbs.front();
        // The timer runs from whichever is later: the last packet sent or the URB's submission.
        const SimTimePoint since = std::max(m_b.lastPacket, urb.submitted);
        if (now - since >= std::chrono::milliseconds(m_b.latencyMs)) {
            std::uint8_t packet[kPayload];
            // n can be 0, giving a packet of status bytes only that still completes the URB.
            const std::size_t n = m_fifo.take(packet, kPayload);
            addPacket(urb, packet, n);
            m_b.lastPacket = now;
            done.push_back(std::move(m_b.urbs.front()));
            m_b.urbs.pop_front();
        }
    }
}

std::vector<std::unique_ptr<Ft2232h::InUrb>> Ft2232h::unplug() {
    std::vector<std::unique_ptr<InUrb>> done;
    for (Channel* ch : {&m_a, &m_b}) {
        for (auto& urb : ch->urbs) {
            // Each queued URB on both channels is moved out with this status, and the queues are
            // left empty.
            urb->status = -ESHUTDOWN;
            done.push_back(std::move(urb));
        }
        ch->urbs.clear();
    }
    return done;
}

bool Ft2232h::unpluggedByScenario() {
    std::uint32_t waiting = 0;
    // The library reports FT_IO_ERROR on channel B's queue once the scenario has unplugged the
    // board.
    return m_library.GetQueueStatus(m_b.handle, waiting) == d2xx::FT_IO_ERROR;
}

bool Ft2232h::traceTo(const std::string& path) {
    return m_library.traceTo(path);
}

void Ft2232h::released(unsigned interface) {
    // Interface 0 is traced as channel A and any other number as B.
    m_library.traceNote(interface == 0 ? "A= Release" : "B= Release");
}

}  // namespace sim
