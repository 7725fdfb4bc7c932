#pragma once
// The demodulator side of the chip drivers: register access for the front panel, the start-up
// register sequences, and the values NIM detection decides (address, path offset, crystal).

#include <cstdint>
#include <span>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/register_tables.h"
#include "boardlink/stv09xx_regs.h"

namespace boardlink {

class Stv09xxDriver {
  public:
    explicit Stv09xxDriver(MpsseI2c& master) : i2c(master) {}

    bool DelayMicroseconds(std::uint32_t us) { return i2c.DelayMicroseconds(us); }
    bool ResetNim() { return i2c.ResetNim(); }
    bool Read_register(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& value) {
        return i2c.ReadRegister16(i2cAddress, reg, value);
    }
    bool Write_register(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t value) {
        return i2c.WriteRegister16(i2cAddress, reg, value);
    }

    // Write the sequence in order; the first failed write ends it with false.
    bool runInitSequence(std::uint8_t i2cAddress, std::span<const RegisterWrite> sequence);
    bool InitStv0903Registers(std::uint8_t i2cAddress) {
        return runInitSequence(i2cAddress, Stv0903InitSequence());
    }
    bool InitStv0913Registers(std::uint8_t i2cAddress) {
        return runInitSequence(i2cAddress, Stv0913InitSequence());
    }
    bool InitStv0910Registers(std::uint8_t i2cAddress) {
        return runInitSequence(i2cAddress, Stv0910InitSequence());
    }

    MpsseI2c& i2c;
    std::uint8_t DemodAddress = 0xD0;
    // Subtracted from a path-1 register address to reach the path in use (512 on the STV0910).
    std::uint16_t DemodPathOffset = 0;
    std::uint32_t CrystalFrequency = 16'000'000;
    // Master clocks the conversions between register words and rates use, in Hz.
    std::uint32_t MasterClock = 60'000'000;
    std::uint32_t MasterClockStv0910 = 135'000'000;
    std::uint32_t CrystalFrequencyStv0910 = 30'000'000;
};

}  // namespace boardlink
