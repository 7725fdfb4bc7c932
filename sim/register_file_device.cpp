/*
 * Implements I2cDevice over a 64 KiB register array. Addressing for a write clears the
 * pointer-byte count, the first one or two bytes then build the pointer, and later bytes are
 * logged in m_writes and passed to registerWritten. Reads come through registerRead, and every
 * data byte steps the pointer, wrapping at 8 or 16 bits.
 */
#include "sim/register_file_device.h"

namespace sim {

bool RegisterFileDevice::addressed(bool read) {
    if (!read) {
        m_pointerBytesSeen = 0;
    }
    return !(read && m_unreadable == m_pointer);
}

bool RegisterFileDevice::received(std::uint8_t byte) {
    if (m_pointerBytesSeen < m_pointerBytes) {
        // With a two-byte pointer, 0x12 then 0x34 give 0x1200 and then 0x1234.
        m_pointer = m_pointerBytesSeen == 0 && m_pointerBytes == 2
                        ? static_cast<std::uint16_t>(byte << 8)
                        : static_cast<std::uint16_t>(m_pointer | byte);
        if (m_pointerBytes == 1) {
            m_pointer = byte;
        }
        ++m_pointerBytesSeen;
        return true;
    }
    m_writes.push_back({m_pointer, byte});
    registerWritten(m_pointer, byte);
    m_pointer = wrap(m_pointer + 1u);
    return true;
}

std::uint8_t RegisterFileDevice::transmit() {
    const std::uint8_t value = registerRead(m_pointer);
    m_pointer = wrap(m_pointer + 1u);
    return value;
}

void RegisterFileDevice::registerWritten(std::uint16_t address, std::uint8_t value) {
    m_registers[address] = value;
}

std::uint8_t RegisterFileDevice::registerRead(std::uint16_t address) {
    return m_registers[address];
}

}  // namespace sim
