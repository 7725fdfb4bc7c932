#pragma once
// The demodulator side of the chip drivers: register access for the front panel, the start-up
// register sequences, and the values NIM detection decides (address, path offset, crystal).

#include <cstdint>
#include <span>

#include "mpsse_i2c.h"
#include "register_tables.h"

namespace boardlink {

// Demodulator registers named by the NIM start-up (path-1 addresses).
namespace reg {
inline constexpr std::uint16_t MID = 0xF100;
inline constexpr std::uint16_t OUTCFG = 0xF11C;
inline constexpr std::uint16_t I2CRPT = 0xF12A;
inline constexpr std::uint16_t SYNTCTRL = 0xF1B6;
inline constexpr std::uint16_t DMDISTATE = 0xF416;
inline constexpr std::uint16_t TMGTHRISE = 0xF453;
inline constexpr std::uint16_t CAR3CFG = 0xF492;
inline constexpr std::uint16_t VTH34 = 0xF536;
inline constexpr std::uint16_t TSSTATEM = 0xF570;
inline constexpr std::uint16_t TSCFGH = 0xF572;
inline constexpr std::uint16_t TSCFGM = 0xF573;
inline constexpr std::uint16_t TSCFGL = 0xF574;
inline constexpr std::uint16_t P2_TSSYNC = 0xF375;
inline constexpr std::uint16_t TSDIVN = 0xF579;
inline constexpr std::uint16_t TSCFG4 = 0xF57A;
inline constexpr std::uint16_t GENCFG = 0xFA86;
inline constexpr std::uint16_t TSTRES0 = 0xFF11;
inline constexpr std::uint16_t AGCRF1CFG = 0xF152;
inline constexpr std::uint16_t NCOARSE = 0xF1B3;
inline constexpr std::uint16_t NCOARSE1 = 0xF1B4;
inline constexpr std::uint16_t NCOARSE2 = 0xF1B5;
inline constexpr std::uint16_t IQCONST = 0xF400;
inline constexpr std::uint16_t NOSCFG = 0xF401;
inline constexpr std::uint16_t AGC1CFG = 0xF404;
inline constexpr std::uint16_t AGC1CN = 0xF406;
inline constexpr std::uint16_t DEMOD = 0xF410;
inline constexpr std::uint16_t P2_DEMOD = 0xF210;
inline constexpr std::uint16_t P2_DMDISTATE = 0xF216;
inline constexpr std::uint16_t AGC2O = 0xF42C;
inline constexpr std::uint16_t AGC2REF = 0xF42D;
inline constexpr std::uint16_t CFRUP1 = 0xF442;
inline constexpr std::uint16_t CFRLOW1 = 0xF446;
inline constexpr std::uint16_t SFRINIT1 = 0xF45E;
inline constexpr std::uint16_t SFRUP1 = 0xF460;
inline constexpr std::uint16_t SFRLOW1 = 0xF462;
inline constexpr std::uint16_t P2_SFRINIT1 = 0xF25E;
inline constexpr std::uint16_t P2_SFRUP1 = 0xF260;
inline constexpr std::uint16_t P2_SFRLOW1 = 0xF262;
inline constexpr std::uint16_t MODCODLST0 = 0xF4B0;
inline constexpr std::uint16_t PRVIT = 0xF53C;
inline constexpr std::uint16_t ERRCTRL1 = 0xF598;
inline constexpr std::uint16_t ERRCTRL2 = 0xF59C;
inline constexpr std::uint16_t FBERCPT4 = 0xF5A8;
inline constexpr std::uint16_t TSGENERAL = 0xF630;
}  // namespace reg

class Stv09xxDriver {
  public:
    explicit Stv09xxDriver(MpsseI2c& i2c) : i2c(i2c) {}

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
