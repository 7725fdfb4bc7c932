/*
 * Detects tuner and LNA chips through the driver's I2C helpers, writes their start-up register
 * tables, reads their registers back and measures the LNA gain. DetectTuner and DetectVglna choose
 * a register-read call by NIM type and pass it to searchIdentification, which walks the registers
 * until one answers with a byte other than kNoDevice. The Init functions and WriteVglnaInit
 * (except InitStb6100) share writeStartUpBytes, which numbers registers from 0 in table order.
 * Each function stops at its first failed access or delay and reports false or kNoDevice, leaving
 * any output array filled only up to that point.
 */
#include "boardlink/tuners.h"

#include "boardlink/tuner_tables.h"

namespace boardlink {
namespace {

// Total reads searchIdentification makes, with failed reads and 0xFF answers both counting.
constexpr int kDetectionAttempts = 4;

// Writes bytes to consecutive registers from `first`, 1 ms after each and 10 ms after the last.
bool writeStartUpBytes(Stv09xxDriver& d, std::uint8_t tunerAddress, const std::uint8_t* bytes,
                       std::size_t count) {
    // Byte i goes to register i, so the table's order is the register order; a 4-byte table takes
    // 4 ms of gaps plus the final 10 ms, 14 ms in all.
    for (std::size_t i = 0; i < count; ++i) {
        if (!d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, static_cast<std::uint8_t>(i),
                                      bytes[i]) ||
            !d.DelayMicroseconds(1000)) {
            return false;
        }
    }
    // True only when every write, every 1 ms gap and this last pause succeeded; an empty table
    // just waits the 10 ms.
    return d.DelayMicroseconds(10'000);
}

// Register 0 and on: a failed read moves to the next register, 0xFF is read again.
template <typename Read>
std::uint8_t searchIdentification(Read read) {
    std::uint8_t reg = 0;
    // Example: a failed read at register 0, then 0xFF twice at register 1, then 0x5A at register 1
    // returns 0x5A on the fourth and last attempt; one more 0xFF there would have ended with
    // kNoDevice.
    for (int attempt = 0; attempt < kDetectionAttempts; ++attempt) {
        std::uint8_t value = kNoDevice;
        if (!read(reg, value)) {
            ++reg;
            continue;
        }
        if (value != kNoDevice) {
            return value;
        }
    }
    return kNoDevice;
}

}  // namespace

// The identification byte comes from registers 0 to 3 for NIM type 3 and from searchIdentification
// for every other type; types 5 and 6 read without the demodulator address, while type 7 and the
// default pass d.DemodAddress to two different read calls.
std::uint8_t DetectTuner(Stv09xxDriver& d, std::uint8_t nimType, std::uint8_t tunerAddress) {
    switch (nimType) {
        case 3: {
            std::array<std::uint8_t, 12> registers{};
            // All twelve registers come from one block read; if that read fails the result is
            // kNoDevice, with no retry.
            if (!d.i2c.ReadStb6100Registers(tunerAddress, registers)) {
                return kNoDevice;
            }
            // Only the first four of the twelve bytes are checked, and the first that is not 0xFF
            // is taken as the identification.
            for (int i = 0; i < 4; ++i) {
                if (registers[i] != kNoDevice) {
                    return registers[i];
                }
            }
            return kNoDevice;
        }
        case 5:
        case 6:
            return searchIdentification([&](std::uint8_t reg, std::uint8_t& value) {
                return d.i2c.ReadTunerRegisterD2(tunerAddress, reg, value);
            });
        case 7:
            return searchIdentification([&](std::uint8_t reg, std::uint8_t& value) {
                return d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, reg, value);
            });
        default:
            return searchIdentification([&](std::uint8_t reg, std::uint8_t& value) {
                return d.i2c.ReadTunerRegisterD0(d.DemodAddress, tunerAddress, reg, value);
            });
    }
}

std::uint8_t DetectVglna(Stv09xxDriver& d, std::uint8_t nimType, std::uint8_t lnaAddress) {
    // Only NIM types 5 and 6 carry this LNA; any other type returns kNoDevice without touching the
    // bus.
    if (nimType != 5 && nimType != 6) {
        return kNoDevice;
    }
    return searchIdentification([&](std::uint8_t reg, std::uint8_t& value) {
        return d.i2c.ReadTunerRegisterD2(lnaAddress, reg, value);
    });
}

bool ReadVglnaRegisters(Stv09xxDriver& d, std::uint8_t lnaAddress,
                        std::array<std::uint8_t, 4>& registers) {
    // Registers are read in order 0 to 3; on a failure the bytes before it are kept and the rest
    // keep whatever the caller passed in.
    for (std::uint8_t reg = 0; reg < 4; ++reg) {
        if (!d.i2c.ReadTunerRegisterD2(lnaAddress, reg, registers[reg])) {
            return false;
        }
        // Register 1 is written back with its own bits plus bit 5, so every other bit read a
        // moment before is kept.
        if (reg == 1) {
            // Bit 5 starts a gain measurement; register 1 then holds its result.
            if (!d.i2c.WriteTunerRegister(d.DemodAddress, lnaAddress, 1,
                                          static_cast<std::uint8_t>(registers[1] | 0x20)) ||
                !d.DelayMicroseconds(5000) ||
                !d.i2c.ReadTunerRegisterD2(lnaAddress, 1, registers[1])) {
                return false;
            }
        }
    }
    return true;
}

// Starts the same measurement as ReadVglnaRegisters, then turns registers 1 and 3 into a gain in
// dB through VglnaGainTable.
bool ReadVglnaGain(Stv09xxDriver& d, std::uint8_t lnaAddress, double& gainDb) {
    std::uint8_t reg1 = 0;
    if (!d.i2c.ReadTunerRegisterD2(lnaAddress, 1, reg1)) {
        return false;
    }
    // Unlike ReadVglnaRegisters, this write also clears bit 6 (mask 0xBF) while setting bit 5; the
    // 5 ms wait comes before the result is read.
    if (!d.i2c.WriteTunerRegister(d.DemodAddress, lnaAddress, 1,
                                  static_cast<std::uint8_t>((reg1 & 0xBF) | 0x20)) ||
        !d.DelayMicroseconds(5000)) {
        return false;
    }
    std::uint8_t reg3 = 0;
    // Register 1 is read again after the wait because it now holds the result, not the value just
    // written.
    if (!d.i2c.ReadTunerRegisterD2(lnaAddress, 3, reg3) ||
        !d.i2c.ReadTunerRegisterD2(lnaAddress, 1, reg1)) {
        return false;
    }
    // The row comes from the low five bits of register 1 (0 to 31) and the column from the low two
    // bits of register 3 (0 to 3); entries are hundredths of a dB, so reg1 0x2A and reg3 0x06
    // select row 10, column 2, and a stored 1234 gives 12.34.
    gainDb = VglnaGainTable[reg1 & 0x1F][reg3 & 0x03] / 100.0;
    return true;
}

bool WriteVglnaInit(Stv09xxDriver& d, std::uint8_t lnaAddress,
                    const std::array<std::uint8_t, 4>& bytes) {
    return writeStartUpBytes(d, lnaAddress, bytes.data(), bytes.size());
}

bool InitStv6120(Stv09xxDriver& d, std::uint8_t tunerAddress) {
    return writeStartUpBytes(d, tunerAddress, Stv6120InitBytes.data(), Stv6120InitBytes.size());
}

bool InitStv6111(Stv09xxDriver& d, std::uint8_t tunerAddress) {
    return writeStartUpBytes(d, tunerAddress, Stv6111InitBytes.data(), Stv6111InitBytes.size());
}

bool InitStv6110(Stv09xxDriver& d, std::uint8_t tunerAddress) {
    // Only the first five bytes of Stv6110InitBytes are written, whatever the table's length.
    return writeStartUpBytes(d, tunerAddress, Stv6110InitBytes.data(), 5);
}

bool InitStb6100(Stv09xxDriver& d, std::uint8_t tunerAddress) {
    // Writes go through the fixed address 0xD4 in place of d.DemodAddress, start at register 1
    // rather than 0, and have no delays between them.
    for (std::size_t i = 0; i < Stb6100InitBytes.size(); ++i) {
        if (!d.i2c.WriteTunerRegister(0xD4, tunerAddress, static_cast<std::uint8_t>(i + 1),
                                      Stb6100InitBytes[i])) {
            return false;
        }
    }
    return true;
}

bool ReadStv6110Registers(Stv09xxDriver& d, std::uint8_t tunerAddress,
                          std::array<std::uint8_t, 8>& registers) {
    for (std::uint8_t reg = 0; reg < registers.size(); ++reg) {
        if (!d.i2c.ReadTunerRegisterD0(d.DemodAddress, tunerAddress, reg, registers[reg])) {
            return false;
        }
    }
    return true;
}

bool ReadStv6111Registers(Stv09xxDriver& d, std::uint8_t tunerAddress,
                          std::array<std::uint8_t, 11>& registers) {
    for (std::uint8_t reg = 0; reg < registers.size(); ++reg) {
        if (!d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, reg, registers[reg])) {
            return false;
        }
    }
    return true;
}

// The tunerAddress argument is not used: every read goes to the fixed address 0xC0.
bool ReadStv6120Registers(Stv09xxDriver& d, std::uint8_t /*tunerAddress*/,
                          std::array<std::uint8_t, 25>& registers) {
    // One 10 ms pause before the first read and one after each of the 25, so a full read-out takes
    // at least 260 ms.
    if (!d.DelayMicroseconds(10'000)) {
        return false;
    }
    for (std::uint8_t reg = 0; reg < registers.size(); ++reg) {
        if (!d.i2c.ReadTunerRegisterD2(0xC0, reg, registers[reg]) || !d.DelayMicroseconds(10'000)) {
            return false;
        }
    }
    return true;
}

}  // namespace boardlink
