/*
 * The write side of the demodulator: the master clock PLL for each NIM type, symbol rate words and
 * search limits, the demod state machine, AGC1 and AGC2 settings, constellation and error-counter
 * setup, FEC rate and MODCOD lists, I/Q compensation, TS crossing and board LEDs. Path registers
 * are named by their path-1 address and reached through `at`, which subtracts `pathOffset`. A
 * chain of register accesses stops at its first failed access and returns false; the remaining
 * steps are skipped. The master clock setters store MasterClock or MasterClockStv0910 in the
 * driver, and the symbol rate setters divide by that value, so the clock must be set before a
 * rate.
 */
#include "boardlink/demod_settings.h"

#include <algorithm>
#include <cmath>

#include "boardlink/register_fields.h"

namespace boardlink {
namespace {

// Ceiling for a requested symbol rate and for every upper search limit computed below.
constexpr std::uint32_t kMaxSymbolRateSps = 45'000'000;
// Every mode write in this file is preceded by this reset value in DMDISTATE.
constexpr std::uint8_t kDemodReset = 0x1F;
constexpr std::uint8_t kDemodStopped = 0x1C;
constexpr std::uint8_t kColdStart = 0x15;

// Example: with offset 512, a path-1 register at address A is reached at A − 512; with offset 0
// the address is unchanged.
std::uint16_t at(std::uint16_t path1Address, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(path1Address - pathOffset);
}

// Writes to the chip at d.DemodAddress, using a 16-bit register address.
bool write(Stv09xxDriver& d, std::uint16_t address, std::uint8_t value) {
    return d.i2c.WriteRegister16(d.DemodAddress, address, value);
}

bool read(Stv09xxDriver& d, std::uint16_t address, std::uint8_t& value) {
    return d.i2c.ReadRegister16(d.DemodAddress, address, value);
}

// Read-modify-write of a field at a chip address the driver does not hold yet (the master clock
// is set before NIM detection settles `DemodAddress`); nothing is written after a failed read.
bool updateFieldAt(Stv09xxDriver& d, std::uint8_t i2cAddress, std::uint16_t address, Field field,
                   unsigned value) {
    std::uint8_t current = 0;
    if (!d.i2c.ReadRegister16(i2cAddress, address, current)) {
        return false;
    }
    // Only the bits of `field` change; the other bits of the register keep the values just read.
    return d.i2c.WriteRegister16(i2cAddress, address, withField(current, field, value));
}

// A register pair: high byte (7 bits) then low byte.
bool writePair(Stv09xxDriver& d, std::uint16_t highAddress, std::uint32_t value) {
    // The high byte goes through the SFRINIT1_RATE field mask for every pair, including the SFRUP
    // and SFRLOW limits, so bits above that field are dropped. The low byte is not written if the
    // high byte fails. Example: 0x3426 is written as 0x34, then 0x26.
    return write(d, highAddress, fieldBits(fld::SFRINIT1_RATE, value >> 8)) &&
           write(d, static_cast<std::uint16_t>(highAddress + 1),
                 static_cast<std::uint8_t>(value & 0xFF));
}

// A search limit saturates at the largest word the pair holds.
bool writeLimit(Stv09xxDriver& d, std::uint16_t highAddress, std::uint32_t value) {
    // Example: a computed limit word of 0x9000 is written as 0x7FFF.
    return writePair(d, highAddress, std::min<std::uint32_t>(value, 0x7FFF));
}

}  // namespace

// word = rate × 65536 / clock. The shifts are split so the shifted rate stays below 2^32, and
// slower rates keep more bits of the clock. Example: 27,500,000 sps at 135 MHz gives 1,760,000,000
// / 131,835 = 13,350.
std::uint32_t symbolRateWord(std::uint32_t rateSps, std::uint32_t masterClockHz) {
    if (rateSps > 6'000'000) {
        return (rateSps << 6) / (masterClockHz >> 10);
    }
    return (rateSps << 9) / (masterClockHz >> 7);
}

// Same formula as symbolRateWord, but rounded to the nearest integer instead of truncated. The
// shift of the rate is still done in 32-bit integers before the conversion to double.
std::uint32_t symbolRateWordStv0910(std::uint32_t rateSps, std::uint32_t masterClockHz) {
    const double word = rateSps > 6'000'000
                            ? static_cast<double>(rateSps << 6) / (masterClockHz >> 10)
                            : static_cast<double>(rateSps << 9) / (masterClockHz >> 7);
    return static_cast<std::uint32_t>(std::nearbyint(word));
}

// Chooses a table row by NIM type, holding the chip I2C address, crystal, SYNTCTRL, NCOARSE, an
// optional NCOARSE1 and the resulting clock. Any other type returns false and leaves the driver
// untouched. `pathOffset` is ignored.
bool SetMasterClock(Stv09xxDriver& d, std::uint8_t nimType, bool lowSymbolRate,
                    std::uint16_t /*pathOffset*/) {
    struct Row {
        std::uint8_t address;
        std::uint32_t crystal;
        std::uint8_t syntctrl;
        std::uint8_t ncoarse;
        // Present only for NIM type 2; when set, it triggers the NCOARSE1 and NCOARSE2 writes.
        std::optional<std::uint8_t> ncoarse1;
        std::uint32_t clock;
    };
    Row row{};
    switch (nimType) {
        case 1:
        case 4:
            row = lowSymbolRate ? Row{0xD0, 16'000'000, 0x22, 14, std::nullopt, 60'000'000}
                                : Row{0xD0, 16'000'000, 0x22, 29, std::nullopt, 120'000'000};
            break;
        case 2:
            row = lowSymbolRate ? Row{0xD0, 16'000'000, 0x02, 0x39, 0x0F, 60'000'000}
                                : Row{0xD0, 16'000'000, 0x02, 0x39, 0x1E, 120'000'000};
            break;
        case 3:
            row = lowSymbolRate ? Row{0xD4, 27'000'000, 0x02, 11, std::nullopt, 54'000'000}
                                : Row{0xD4, 27'000'000, 0x22, 19, std::nullopt, 135'000'000};
            break;
        default:
            return false;
    }
    // Set before any write, so it changes even when the writes that follow fail.
    d.CrystalFrequency = row.crystal;
    auto writeAt = [&](std::uint16_t address, std::uint8_t value) {
        return d.i2c.WriteRegister16(row.address, address, value);
    };
    if (!writeAt(reg::SYNTCTRL, row.syntctrl)) {
        return false;
    }
    // For NIM type 3 at the high rate, MasterClock already holds 135 MHz if the NCOARSE write
    // fails. In every other case it changes only after NCOARSE is acknowledged.
    const bool clockFirst = nimType == 3 && !lowSymbolRate;
    if (clockFirst) {
        d.MasterClock = row.clock;
    }
    if (!writeAt(reg::NCOARSE, row.ncoarse)) {
        return false;
    }
    d.MasterClock = row.clock;
    if (row.ncoarse1 &&
        (!writeAt(stv0910::NCOARSE1, *row.ncoarse1) || !writeAt(stv0910::NCOARSE2, 0x04))) {
        return false;
    }
    // The rate-range field is set to 0 for low symbol rates and 1 otherwise. This is a
    // read-modify-write at the row's chip address, not at DemodAddress.
    return updateFieldAt(d, row.address, reg::DEMOD, fld::DEMOD_RATE_RANGE, lowSymbolRate ? 0 : 1);
}

// Only NIM types 5 to 7 are handled; type 7 uses chip 0xD6, types 5 and 6 use 0xD2. The crystal
// and clock fields are stored before the PLL writes, so they hold the new values even when the
// function returns false.
bool SetMasterClockStv0910(Stv09xxDriver& d, std::uint8_t nimType, std::uint8_t pllMultiplier) {
    if (nimType < 5 || nimType > 7) {
        return false;
    }
    const std::uint8_t address = nimType == 7 ? 0xD6 : 0xD2;
    auto writeAt = [&](std::uint16_t reg16, std::uint8_t value) {
        return d.i2c.WriteRegister16(address, reg16, value);
    };
    d.CrystalFrequencyStv0910 = 30'000'000;
    if (!writeAt(reg::SYNTCTRL, 0xC2)) {
        return false;
    }
    const bool low = pllMultiplier >= 6 && pllMultiplier <= 9;
    // A multiplier of 6 to 9 is kept; anything else becomes 18. Examples: 18 gives 7.5 MHz × 18 =
    // 135 MHz; 8 gives 60 MHz.
    const std::uint8_t m = low ? pllMultiplier : 18;
    // The PLL runs at 2 x crystal x m; the master clock is an eighth of it.
    d.MasterClockStv0910 = 2 * 30'000'000u / 8 * m;
    // Both paths are reset and then stopped before the dividers change. These four results are
    // ignored, so a failure here does not stop the sequence.
    d.i2c.WriteRegister16(address, reg::DMDISTATE, kDemodReset);
    d.i2c.WriteRegister16(address, reg::DMDISTATE, kDemodStopped);
    d.i2c.WriteRegister16(address, stv0910::P2_DMDISTATE, kDemodReset);
    d.i2c.WriteRegister16(address, stv0910::P2_DMDISTATE, kDemodStopped);
    if (!writeAt(reg::NCOARSE, 0x39) || !writeAt(stv0910::NCOARSE1, m) ||
        !writeAt(stv0910::NCOARSE2, 0x04)) {
        return false;
    }
    // At a low multiplier, both paths get rate-range 1.
    if (low && (!updateFieldAt(d, address, reg::DEMOD, fld::DEMOD_RATE_RANGE, 1) ||
                !updateFieldAt(d, address, stv0910::P2_DEMOD, fld::DEMOD_RATE_RANGE, 1))) {
        return false;
    }
    // SYNTCTRL goes to 0xC2 before the divider writes, and to 0x42 and then 0x02 after them.
    if (!writeAt(reg::SYNTCTRL, 0x42) || !writeAt(reg::SYNTCTRL, 0x02)) {
        return false;
    }
    // The mode is written only if the reset was acknowledged. Neither result is reported, so the
    // function returns true once the SYNTCTRL writes succeed.
    auto restart = [&](std::uint16_t dmdistate, std::uint8_t mode) {
        if (d.i2c.WriteRegister16(address, dmdistate, kDemodReset)) {
            d.i2c.WriteRegister16(address, dmdistate, mode);
        }
    };
    // At the full clock only path 2 runs; path 1 stays stopped.
    if (low) {
        restart(reg::DMDISTATE, kColdStart);
    }
    restart(stv0910::P2_DMDISTATE, kColdStart);
    return true;
}

bool SetSymbolRate(Stv09xxDriver& d, std::uint32_t symbolRateKs, bool wideSearch,
                   std::uint32_t& sfrInit, std::uint16_t pathOffset) {
    // The multiplication is done in 64 bits so that a large ks value cannot wrap past the 45 Msps
    // check. Example: 27,500 ks gives 27,500,000 sps.
    const std::uint64_t rate64 = std::uint64_t{symbolRateKs} * 1000;
    if (rate64 > kMaxSymbolRateSps) {
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(rate64);
    const std::uint32_t word = symbolRateWord(rate, d.MasterClock);
    if (!writePair(d, at(reg::SFRINIT1, pathOffset), word)) {
        return false;
    }
    // Updated only after the initial pair is written. A later failure on a limit write still
    // returns false with this value updated.
    sfrInit = word;
    // Example at 27,500 ks: hundredth is 275,000. A narrow search gives limits of 28,050,000 and
    // 26,950,000; a wide search gives 41,250,000 and 13,750,000. At 100 ks, the wide lower limit
    // of 50,000 is raised to 65,000.
    const std::uint32_t hundredth = rate / 100;
    const std::uint32_t upper =
        wideSearch ? std::min<std::uint32_t>(150 * hundredth, kMaxSymbolRateSps) : 102 * hundredth;
    const std::uint32_t lower =
        wideSearch ? std::max<std::uint32_t>(50 * hundredth, 65'000) : 98 * hundredth;
    return writeLimit(d, at(reg::SFRUP1, pathOffset), symbolRateWord(upper, d.MasterClock)) &&
           writeLimit(d, at(reg::SFRLOW1, pathOffset), symbolRateWord(lower, d.MasterClock));
}

// Always targets the path-2 registers, using MasterClockStv0910.
bool SetSymbolRateStv0910(Stv09xxDriver& d, std::uint32_t symbolRateKs, std::uint8_t marginPercent,
                          std::uint32_t& sfrInit) {
    const std::uint64_t rate64 = std::uint64_t{symbolRateKs} * 1000;
    if (rate64 > kMaxSymbolRateSps) {
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(rate64);
    const std::uint32_t clock = d.MasterClockStv0910;
    const std::uint32_t word = symbolRateWordStv0910(rate, clock);
    if (!writePair(d, stv0910::P2_SFRINIT1, word)) {
        return false;
    }
    sfrInit = word;
    // Example: a margin of 0 becomes 2, and 80 becomes 50.
    const std::uint32_t margin = std::clamp<std::uint32_t>(marginPercent, 2, 50);
    const std::uint32_t hundredth = rate / 100;
    const std::uint32_t upper =
        std::min<std::uint32_t>((100 + margin) * hundredth, kMaxSymbolRateSps);
    // Example: at 135 MHz, 1,000 ks with a 10 % margin gives limits of 1,100,000 and 900,000. A
    // lower limit below 65,000 is raised to 65,000; at clocks of 100 MHz or less the floor is
    // 22,000.
    const std::uint32_t floor = clock > 100'000'000 ? 65'000 : 22'000;
    const std::uint32_t lower = std::max<std::uint32_t>((100 - margin) * hundredth, floor);
    return writeLimit(d, stv0910::P2_SFRUP1, symbolRateWordStv0910(upper, clock)) &&
           writeLimit(d, stv0910::P2_SFRLOW1, symbolRateWordStv0910(lower, clock));
}

bool ReadCarrierLimits(Stv09xxDriver& d, std::int32_t& up, std::int32_t& low,
                       std::uint16_t pathOffset) {
    std::uint8_t bytes[4] = {};
    const std::uint16_t addresses[4] = {at(reg::CFRUP1, pathOffset), at(reg::CFRUP0, pathOffset),
                                        at(reg::CFRLOW1, pathOffset), at(reg::CFRLOW0, pathOffset)};
    // All four bytes must be read before either output is written.
    for (int i = 0; i < 4; ++i) {
        if (!read(d, addresses[i], bytes[i])) {
            return false;
        }
    }
    // Each pair is read high byte first as a signed 16-bit value. Example: bytes 0xFF, 0x00 give
    // −256.
    up = static_cast<std::int16_t>((bytes[0] << 8) | bytes[1]);
    low = static_cast<std::int16_t>((bytes[2] << 8) | bytes[3]);
    return true;
}

bool WriteDemodMode(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset) {
    const std::uint16_t address = at(reg::DMDISTATE, pathOffset);
    // The mode, masked to the DMDISTATE_MODE field, is written only after the reset is
    // acknowledged.
    return write(d, address, kDemodReset) &&
           write(d, address, fieldBits(fld::DMDISTATE_MODE, mode));
}

bool WriteDemodModeP1(Stv09xxDriver& d, std::uint8_t mode) {
    return WriteDemodMode(d, mode, 0);
}

// Uses the fixed path-2 address instead of an offset.
bool WriteDemodModeP2(Stv09xxDriver& d, std::uint8_t mode) {
    return write(d, stv0910::P2_DMDISTATE, kDemodReset) &&
           write(d, stv0910::P2_DMDISTATE, fieldBits(fld::DMDISTATE_MODE, mode));
}

bool WriteAgc1PushPull(Stv09xxDriver& d, bool pushPull, std::uint16_t pathOffset) {
    // The AGC1 output pad's configuration is a chip-wide register, not a path register: moved
    // by the path offset it would land on no register of the STV0910. There the pad sits at the
    // same address, named after the general-purpose pin it is.
    const Field openDrain = pathOffset == 0 ? fld::AGCRF1CFG_OPEN_DRAIN : fld::GPIO18CFG_OPEN_DRAIN;
    // Open-drain is 1 when pushPull is false.
    return UpdateField(d, openDrain, pushPull ? 0 : 1, pathOffset);
}

bool ReadAgc1Ref(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read(d, at(reg::AGC1REF, pathOffset), value);
}

bool WriteAgc1Ref(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset) {
    return write(d, at(reg::AGC1REF, pathOffset), value);
}

bool ReadAgc1BetaAndPwm(Stv09xxDriver& d, std::uint8_t& beta, std::uint8_t& pwmPeriod,
                        std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read(d, at(reg::AGC1CN, pathOffset), value)) {
        return false;
    }
    // Both fields come from a single read of AGC1CN.
    beta = fieldOf(value, fld::AGC1CN_BETA);
    pwmPeriod = fieldOf(value, fld::AGC1CN_PWM_PERIOD);
    return true;
}

bool WriteAgc1BetaAndPwm(Stv09xxDriver& d, std::uint8_t beta, std::uint8_t pwmPeriod,
                         std::uint16_t pathOffset) {
    // Both fields are merged into the byte read from the BETA field's register and sent in one
    // write, so the register is never left with only one of them changed.
    const std::uint16_t address = fieldAddress(fld::AGC1CN_BETA, pathOffset);
    std::uint8_t value = 0;
    if (!read(d, address, value)) {
        return false;
    }
    value = withField(withField(value, fld::AGC1CN_BETA, beta), fld::AGC1CN_PWM_PERIOD, pwmPeriod);
    return write(d, address, value);
}

bool ReadAgc2Coef(Stv09xxDriver& d, std::uint8_t& coef, std::uint16_t pathOffset) {
    return ReadField(d, fld::AGC2O_COEF, coef, pathOffset);
}

bool WriteAgc2Coef(Stv09xxDriver& d, std::uint8_t coef, std::uint16_t pathOffset) {
    return UpdateField(d, fld::AGC2O_COEF, coef, pathOffset);
}

bool ReadAgc2Ref(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read(d, at(reg::AGC2REF, pathOffset), value);
}

bool WriteAgc2Ref(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset) {
    return write(d, at(reg::AGC2REF, pathOffset), value);
}

bool WriteConstellModeAndPoint(Stv09xxDriver& d, std::uint8_t mode, std::uint8_t pointOfMeasure,
                               std::uint16_t pathOffset) {
    // The whole IQCONST byte is built from these two fields alone, so any other bits in it are
    // written as 0.
    return write(d, at(reg::IQCONST, pathOffset),
                 withField(fieldBits(fld::IQCONST_MODE, mode), fld::IQCONST_POINT, pointOfMeasure));
}

bool ReadConstellModeAndPoint(Stv09xxDriver& d, std::uint8_t& mode, std::uint8_t& pointOfMeasure,
                              std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read(d, at(reg::IQCONST, pathOffset), value)) {
        return false;
    }
    mode = fieldOf(value, fld::IQCONST_MODE);
    pointOfMeasure = fieldOf(value, fld::IQCONST_POINT);
    return true;
}

bool ReadConstellSpeed(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    // Returns the whole NOSCFG byte, while WriteConstellSpeed changes only its SPEED field.
    return read(d, at(reg::NOSCFG, pathOffset), value);
}

bool WriteConstellSpeed(Stv09xxDriver& d, std::uint8_t speed, std::uint16_t pathOffset) {
    return UpdateField(d, fld::NOSCFG_SPEED, speed, pathOffset);
}

bool WriteErrorCounterControl(Stv09xxDriver& d, std::uint8_t errCtrl1, std::uint8_t errCtrl2,
                              std::uint16_t pathOffset) {
    if (!write(d, at(reg::ERRCTRL1, pathOffset), errCtrl1) ||
        !write(d, at(reg::ERRCTRL2, pathOffset), errCtrl2)) {
        return false;
    }
    // Clears five consecutive counter registers, starting at FBERCPT4. Writing stops at the first
    // failure.
    for (std::uint16_t i = 0; i < 5; ++i) {
        if (!write(d, at(static_cast<std::uint16_t>(reg::FBERCPT4 + i), pathOffset), 0)) {
            return false;
        }
    }
    return true;
}

bool WriteDvbsFecRates(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset) {
    return write(d, at(reg::PRVIT, pathOffset), value);
}

bool ReadDvbsFecRates(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read(d, at(reg::PRVIT, pathOffset), value);
}

bool WriteModcodList(Stv09xxDriver& d, const std::array<std::uint8_t, 16>& list,
                     std::uint16_t pathOffset) {
    // list[i] goes to MODCODLST0 + i. After a failure, the entries already written stay on the
    // chip.
    for (std::uint16_t i = 0; i < 16; ++i) {
        if (!write(d, at(static_cast<std::uint16_t>(reg::MODCODLST0 + i), pathOffset), list[i])) {
            return false;
        }
    }
    return true;
}

bool ReadModcodList(Stv09xxDriver& d, std::array<std::uint8_t, 16>& list,
                    std::uint16_t pathOffset) {
    // After a failed read, the entries before it are updated and the rest keep their values.
    for (std::uint16_t i = 0; i < 16; ++i) {
        if (!read(d, at(static_cast<std::uint16_t>(reg::MODCODLST0 + i), pathOffset), list[i])) {
            return false;
        }
    }
    return true;
}

bool ReadIqCompensation(Stv09xxDriver& d, std::uint8_t& dcOffsetMode, std::uint8_t& amplitudeMode,
                        std::uint8_t& quadratureMode, std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read(d, at(reg::AGC1CFG, pathOffset), value)) {
        return false;
    }
    // All three modes come from a single read of AGC1CFG.
    dcOffsetMode = fieldOf(value, fld::AGC1CFG_DC_OFFSET);
    amplitudeMode = fieldOf(value, fld::AGC1CFG_AMPLITUDE);
    quadratureMode = fieldOf(value, fld::AGC1CFG_QUADRATURE);
    return true;
}

bool WriteDcOffsetComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset) {
    // The chip is not written when it already holds the mode.
    return UpdateField(d, fld::AGC1CFG_DC_OFFSET, mode, pathOffset, FieldWrite::IfChanged);
}

bool WriteIqAmplitudeComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset) {
    // The chip is not written when it already holds the mode.
    return UpdateField(d, fld::AGC1CFG_AMPLITUDE, mode, pathOffset, FieldWrite::IfChanged);
}

bool WriteIqQuadratureComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset) {
    // The chip is not written when it already holds the mode.
    return UpdateField(d, fld::AGC1CFG_QUADRATURE, mode, pathOffset, FieldWrite::IfChanged);
}

bool WriteTsCrossing(Stv09xxDriver& d, bool crossed) {
    // Only the STV0910 has two TS outputs to cross.
    if (d.DemodAddress != 0xD2 && d.DemodAddress != 0xD6) {
        return false;
    }
    // TSGENERAL is not path-offset. It is written as 10 when crossed and 8 otherwise.
    return write(d, reg::TSGENERAL, crossed ? 10 : 8);
}

bool SetBoardLeds(MpsseI2c& i2c, bool ledA, bool ledB) {
    // The LED bits are low when lit: 0x20 for A and 0x40 for B. Example: both lit gives 0x00, both
    // dark gives 0x60, and all other bits are 0.
    const auto value = static_cast<std::uint8_t>((ledA ? 0 : 0x20) | (ledB ? 0 : 0x40));
    i2c.WriteGpioHigh(value, true, false);
    // Always returns true; the result of the GPIO write is not passed on.
    return true;
}

}  // namespace boardlink
