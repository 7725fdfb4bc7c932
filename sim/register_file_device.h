#pragma once
// An I2C device made of registers: the first byte(s) of a write set the register pointer
// (8 or 16 bits, high byte first), later bytes are written from it on; reads continue from
// the pointer. The pointer moves on by one after every byte. Chip models build on it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/i2c_bus.h"

namespace sim {

class RegisterFileDevice : public I2cDevice {
  public:
    explicit RegisterFileDevice(int pointerBits) : m_pointerBytes(pointerBits == 16 ? 2 : 1) {}

    std::uint8_t reg(std::uint16_t address) const { return m_registers[address]; }
    void setReg(std::uint16_t address, std::uint8_t value) { m_registers[address] = value; }
    std::uint16_t pointer() const { return m_pointer; }
    void setPointer(std::uint16_t pointer) { m_pointer = pointer; }

    // Every register write the master made, in order.
    struct Write {
        std::uint16_t address;
        std::uint8_t value;
    };
    const std::vector<Write>& writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    // A register that cannot be read: the read address goes unacknowledged while the pointer
    // stands on it; writes to it still go through. nullopt: every register reads.
    void refuseReadsAt(std::optional<std::uint16_t> address) { m_unreadable = address; }

    bool addressed(bool read) override;
    bool received(std::uint8_t byte) override;
    std::uint8_t transmit() override;

  protected:
    // Chip models react to register writes and reads here.
    virtual void registerWritten(std::uint16_t address, std::uint8_t value);
    virtual std::uint8_t registerRead(std::uint16_t address);
    std::uint16_t wrap(std::uint32_t address) const {
        return static_cast<std::uint16_t>(m_pointerBytes == 2 ? address & 0xFFFF : address & 0xFF);
    }

    std::array<std::uint8_t, 65536> m_registers{};

  private:
    int m_pointerBytes;
    int m_pointerBytesSeen = 0;
    std::uint16_t m_pointer = 0;
    std::vector<Write> m_writes;
    std::optional<std::uint16_t> m_unreadable;
};

}  // namespace sim
