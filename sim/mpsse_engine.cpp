/*
 * Runs the MPSSE command stream written to channel A and turns it into SCL and SDA levels on the
 * I2cBus. write buffers the bytes, commandLength finds where each complete command ends, and run
 * executes it; a command split across writes waits in m_pending. Clocking commands toggle the low
 * byte's clock and data-out bits through pushPins, which hands the levels to the bus, and they
 * read SDA back from it. Answers queue in m_replies in command order, and m_streamNs adds up the
 * wire time of clocked bits.
 */
#include "sim/mpsse_engine.h"

namespace sim {
namespace {

// Low-byte pins: bit 0 is SCL, bit 1 drives SDA, and bit 2 reads the bus's SDA back through
// readLow.
constexpr std::uint8_t kSclBit = 0x01;
constexpr std::uint8_t kDataOutBit = 0x02;
constexpr std::uint8_t kDataInBit = 0x04;

// Opcode bits of the clocking commands 0x10..0x3F.
constexpr std::uint8_t kClockBits = 0x02;
constexpr std::uint8_t kDataOut = 0x10;
constexpr std::uint8_t kDataIn = 0x20;
constexpr std::uint8_t kInOnFalling = 0x04;
constexpr std::uint8_t kLsbFirst = 0x08;

}  // namespace

void MpsseEngine::setBitMode(std::uint8_t /*mask*/, std::uint8_t mode) {
    // Only mode 0x02 enables the engine. A half-received command is dropped, while the pins and
    // queued replies stay.
    m_mpsse = mode == 0x02;
    m_pending.clear();
}

void MpsseEngine::reset() {
    m_mpsse = false;
    m_pending.clear();
    m_replies.clear();
    // All directions at 0 make every pin an input, so pushPins releases SCL high and stops driving
    // SDA.
    m_lowDir = 0;
    m_highDir = 0;
    pushPins();
}

void MpsseEngine::write(const std::uint8_t* data, std::size_t count) {
    if (!m_mpsse || m_silent) {
        // Outside MPSSE mode the bytes would leave as serial data: nothing comes back.
        return;
    }
    m_pending.insert(m_pending.end(), data, data + count);
    std::size_t at = 0;
    while (at < m_pending.size()) {
        const std::size_t length = commandLength(m_pending.data() + at, m_pending.size() - at);
        if (length == 0) {
            break;
        }
        run(m_pending.data() + at);
        at += length;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

std::size_t MpsseEngine::commandLength(const std::uint8_t* data, std::size_t available) const {
    const std::uint8_t op = data[0];
    std::size_t length = 1;
    // Byte-length clock commands carry a little-endian length n and, when they output, n + 1 data
    // bytes, so 0x11 0x01 0x00 followed by two bytes is five bytes in all. Bit-length commands are
    // two bytes, or three with an output byte.
    if (op >= 0x10 && op <= 0x3F) {
        if ((op & kClockBits) != 0) {
            length = (op & kDataOut) != 0 ? 3 : 2;
        } else {
            if (available < 3) {
                return 0;
            }
            length = 3;
            if ((op & kDataOut) != 0) {
                length += static_cast<std::size_t>(data[1] | (data[2] << 8)) + 1;
            }
        }
    } else if (op == 0x80 || op == 0x82 || op == 0x86 || op == 0x8F || op == 0x9E) {
        length = 3;
    } else if (op == 0x8E) {
        length = 2;
    }
    return available >= length ? length : 0;
}

void MpsseEngine::run(const std::uint8_t* command) {
    const std::uint8_t op = command[0];
    if (op >= 0x10 && op <= 0x3F) {
        clock(op, command);
        return;
    }
    switch (op) {
        case 0x80:
            m_lowValue = command[1];
            m_lowDir = command[2];
            pushPins();
            break;
        case 0x82:
            m_highValue = command[1];
            m_highDir = command[2];
            m_highHistory.push_back(m_highValue);
            if (onHighByte) {
                onHighByte(m_highValue);
            }
            break;
        case 0x81:
            m_replies.push_back(readLow());
            break;
        case 0x83:
            m_replies.push_back(readHigh());
            break;
        case 0x86:
            m_divisor = static_cast<std::uint16_t>(command[1] | (command[2] << 8));
            break;
        case 0x8C:
            m_threePhase = true;
            break;
        case 0x8D:
            m_threePhase = false;
            break;
        case 0x8A:
            m_divideBy5 = false;
            break;
        case 0x8B:
            m_divideBy5 = true;
            break;
        case 0x8E:  // clocks with no data: time passes, no pin moves that is not an output
            clockTime(static_cast<std::uint32_t>(command[1] & 0x07) + 1, false);
            break;
        case 0x8F:
            // 0x8F counts bytes of eight clocks, so 0x01 0x00 means 16 bits of time. Neither this
            // nor 0x8E moves SCL, so the bus sees nothing.
            clockTime(8 * (static_cast<std::uint32_t>(command[1] | (command[2] << 8)) + 1), false);
            break;
        case 0x84:  // loop-back on/off, send immediate, clock and adaptive settings: no reply
        case 0x85:
        case 0x87:
        case 0x96:
        case 0x97:
        case 0x9E:
            break;
        default:
            // Any opcode not handled above is answered with 0xFA followed by the opcode itself.
            m_replies.push_back(0xFA);
            m_replies.push_back(op);
            break;
    }
}

void MpsseEngine::clock(std::uint8_t op, const std::uint8_t* command) {
    const bool outputs = (op & kDataOut) != 0;
    const bool inputs = (op & kDataIn) != 0;
    const bool lsbFirst = (op & kLsbFirst) != 0;
    const bool sampleOnFalling = (op & kInOnFalling) != 0;
    auto clockByte = [&](std::uint8_t out, int bits) {
        std::uint8_t in = 0;
        for (int i = 0; i < bits; ++i) {
            const int index = lsbFirst ? i : 7 - i;
            const bool bit = clockBit(((out >> index) & 1) != 0, outputs, inputs, sampleOnFalling);
            // LSB first shifts each bit in at the top, so after eight bits the first one sits at
            // bit 0, and a shorter read stays in the high bits.
            if (lsbFirst) {
                in = static_cast<std::uint8_t>((in >> 1) | (bit ? 0x80 : 0));
            } else {
                in = static_cast<std::uint8_t>((in << 1) | (bit ? 1 : 0));
            }
        }
        return in;
    };
    if ((op & kClockBits) != 0) {
        // A length field of 7 clocks 8 bits; when MSB first, output starts from bit 7.
        const int bits = (command[1] & 0x07) + 1;
        const std::uint8_t in = clockByte(outputs ? command[2] : 0, bits);
        if (inputs) {
            m_replies.push_back(in);
        }
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(command[1] | (command[2] << 8)) + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t in = clockByte(outputs ? command[3 + i] : 0, 8);
        if (inputs) {
            m_replies.push_back(in);
        }
    }
}

void MpsseEngine::clockTime(std::uint32_t bits, bool dataClocking) {
    const double baseHz = m_divideBy5 ? 12e6 : 60e6;
    // Example: divisor 299 on the 60 MHz base gives 2 × 300 / 60 MHz = 10 µs per bit, a 100 kHz
    // clock.
    const double periodNs = 1e9 * 2 * (1 + m_divisor) / baseHz;
    m_streamNs += bits * periodNs * (dataClocking && m_threePhase ? 1.5 : 1.0);
}

bool MpsseEngine::clockBit(bool outBit, bool outputs, bool inputs, bool sampleOnFalling) {
    clockTime(1, true);
    if (outputs) {
        // The data bit is set before the clock moves, so it never changes while SCL is high and
        // cannot read as a START or STOP.
        m_lowValue =
            static_cast<std::uint8_t>((m_lowValue & ~kDataOutBit) | (outBit ? kDataOutBit : 0));
        pushPins();
    }
    // One clock pulse away from the idle level and back; the input is read on its edge.
    bool sampled = false;
    for (int edge = 0; edge < 2; ++edge) {
        // Each toggle flips SCL from where it stands, so a clock idling low gives a rising then a
        // falling edge. sampleOnFalling picks which edge's SDA is kept.
        m_lowValue = static_cast<std::uint8_t>(m_lowValue ^ kSclBit);
        pushPins();
        const bool falling = (m_lowValue & kSclBit) == 0;
        if (inputs && falling == sampleOnFalling) {
            sampled = m_bus.sda();
        }
    }
    return sampled;
}

void MpsseEngine::pushPins() {
    const bool scl = (m_lowDir & kSclBit) == 0 || (m_lowValue & kSclBit) != 0;
    const bool drives = (m_lowDir & kDataOutBit) != 0;
    m_bus.update(scl, drives, (m_lowValue & kDataOutBit) != 0);
}

std::uint8_t MpsseEngine::readLow() const {
    std::uint8_t value =
        static_cast<std::uint8_t>((m_lowValue & m_lowDir) | (m_lowInputs & ~m_lowDir));
    value = static_cast<std::uint8_t>((value & ~(kSclBit | kDataInBit)) |
                                      (m_bus.scl() ? kSclBit : 0) | (m_bus.sda() ? kDataInBit : 0));
    return value;
}

std::uint8_t MpsseEngine::readHigh() const {
    return static_cast<std::uint8_t>((m_highValue & m_highDir) | (m_highInputs & ~m_highDir));
}

}  // namespace sim
