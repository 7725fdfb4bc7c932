/*
 * Tunes the STV6110 tuner through the demodulator at the driver's DemodAddress, and sets its
 * low-pass filter and baseband gain. Reads use ReadTunerRegisterD0 and writes use
 * WriteTunerRegister. Tuning picks the prescaler and divider exponent from the clamped frequency,
 * rounds N to the nearest step, writes TNG1 then TNG0, and runs the VCO calibration. The bandwidth
 * writer sets the low-pass code and runs the RC calibration. Each setter reports the value its
 * written codes give, with the formula the matching reader uses. TunerLowPassCode is also used by
 * the STB6100 bandwidth writer.
 */
#include "boardlink/stv6110.h"

#include <algorithm>
#include <cmath>

namespace boardlink {
namespace {

using namespace stv6110;

// Left in frequencyKhz by ReadStv6110Frequency when either tuning register cannot be read.
constexpr std::uint32_t kUnreadKhz = 99'999;

bool readRegister(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t reg,
                  std::uint8_t& value) {
    return d.i2c.ReadTunerRegisterD0(d.DemodAddress, tunerAddress, reg, value);
}

bool writeRegister(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t reg,
                   std::uint8_t value) {
    return d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, reg, value);
}

// Sets a calibration start bit and polls until the chip clears it; a calibration that does not
// finish within the polls is left running and tuning goes on.
bool calibrate(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t startBit,
               std::uint32_t pauseUs) {
    std::uint8_t stat = 0;
    // STAT1 is read first so that its other bits are written back unchanged next to the start bit.
    if (!readRegister(d, tunerAddress, STAT1, stat) ||
        !writeRegister(d, tunerAddress, STAT1, static_cast<std::uint8_t>(stat | startBit))) {
        return false;
    }
    // Each poll reads STAT1, then pauses pauseUs, even when the bit has just cleared. A failed
    // read or delay gives false; a bit still set after the last poll still gives true.
    for (int poll = 0; poll < kCalibrationPolls; ++poll) {
        if (!readRegister(d, tunerAddress, STAT1, stat) || !d.DelayMicroseconds(pauseUs)) {
            return false;
        }
        if ((stat & startBit) == 0) {
            break;
        }
    }
    return true;
}

// The LO that N gives behind the divider 2^(p + 1) and the prescaler 2^(DIV4SEL + 1).
std::uint32_t synthesizerKhz(std::uint32_t n, int p, int div4sel) {
    // Example: N 2400, p 2, DIV4SEL 1 gives 2400 × 16,000 / 8 / 4 = 1,200,000 kHz.
    const double khz =
        static_cast<double>(n) * kReferenceKhz / (1 << (p + 1)) / (1 << (div4sel + 1));
    return static_cast<std::uint32_t>(std::nearbyint(khz));
}

}  // namespace

// Inverse of the readers' code × 2 + 10. The clamps give 31 from 72 MHz up and 0 at 10 MHz or
// less. nearbyint rounds halves to even in the default rounding mode, so 25 MHz gives 12 - 5 = 7
// (24 MHz) and 27 MHz gives 14 - 5 = 9 (28 MHz).
std::uint8_t TunerLowPassCode(std::uint8_t mhz) {
    if (mhz >= 72) {
        return 31;
    }
    if (mhz <= 10) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::nearbyint(mhz / 2.0) - 5);
}

bool SetStv6110Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t frequencyKhz,
                         std::uint32_t& actualKhz) {
    actualKhz = 0;
    const std::uint32_t f = std::clamp(frequencyKhz, kMinKhz, kMaxKhz);

    std::uint8_t ctrl2 = 0;
    // CTRL1 is set outright; CTRL2 keeps every bit but CO_DIV, which is cleared.
    if (!writeRegister(d, tunerAddress, CTRL1, CTRL1_TUNING) ||
        !readRegister(d, tunerAddress, CTRL2, ctrl2) ||
        !writeRegister(d, tunerAddress, CTRL2, static_cast<std::uint8_t>(ctrl2 & ~CTRL2_CO_DIV))) {
        return false;
    }

    // The divide-by-4 prescaler covers up to 1,300,000 kHz. PRESC32 is chosen for (1,023,000,
    // 1,300,000] and above 2,046,000.
    const int div4sel = f <= 1'300'000 ? 1 : 0;
    const bool presc32 = (f > 1'023'000 && f <= 1'300'000) || f > 2'046'000;
    std::uint8_t tng1 = 0;
    if (!readRegister(d, tunerAddress, TNG1, tng1)) {
        return false;
    }
    // The divider exponent is 3 below 1,023,750 kHz (with DIV4SEL) or below 2,047,500 kHz
    // (without), and 2 otherwise.
    const int p = (div4sel == 1 ? f < 1'023'750 : f < 2'047'500) ? 3 : 2;
    // One N step in Hz. Example: 1,200,000 kHz has DIV4SEL 1 and p 2, so the step is 16,000,000 /
    // (8 × 4) = 500,000 Hz. N is then (1,200,000,000 + 250,000) / 500,000 = 2400. The divisors are
    // powers of two up to 64, so the step is exact.
    const std::uint32_t stepHz = kReferenceKhz * 1000 / ((1u << (p + 1)) * (1u << (div4sel + 1)));
    // Nearest whole step, halves up.
    const auto n = static_cast<std::uint32_t>((std::uint64_t{f} * 1000 + stepHz / 2) / stepHz);

    // Only the divider, prescaler and N-high fields are rebuilt; the other TNG1 bits keep what was
    // read.
    tng1 &= static_cast<std::uint8_t>(~(TNG1_R_DIV | TNG1_PRESC32 | TNG1_DIV4SEL | TNG1_N_HIGH));
    tng1 |= static_cast<std::uint8_t>((p << TNG1_R_DIV_SHIFT) | (presc32 ? TNG1_PRESC32 : 0) |
                                      (div4sel ? TNG1_DIV4SEL : 0) | ((n >> 8) & TNG1_N_HIGH));
    // TNG1 goes before TNG0. The VCO calibration then polls with 2 ms pauses, followed by 10 ms to
    // settle.
    if (!writeRegister(d, tunerAddress, TNG1, tng1) ||
        !writeRegister(d, tunerAddress, TNG0, static_cast<std::uint8_t>(n & 0xFF)) ||
        !calibrate(d, tunerAddress, STAT1_CALVCO_STRT, 2000) || !d.DelayMicroseconds(10'000)) {
        return false;
    }
    actualKhz = synthesizerKhz(n, p, div4sel);
    return true;
}

bool ReadStv6110Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz) {
    frequencyKhz = kUnreadKhz;
    std::uint8_t tng0 = 0;
    std::uint8_t tng1 = 0;
    if (!readRegister(d, tunerAddress, TNG0, tng0) || !readRegister(d, tunerAddress, TNG1, tng1)) {
        return false;
    }
    // N is 12 bits: the TNG1 low nibble above TNG0. The top two bits of TNG1 are the exponent p.
    const std::uint32_t n = ((tng1 & TNG1_N_HIGH) << 8) | tng0;
    frequencyKhz = synthesizerKhz(n, tng1 >> TNG1_R_DIV_SHIFT, (tng1 & TNG1_DIV4SEL) != 0 ? 1 : 0);
    return true;
}

bool ReadStv6110Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t& mhz) {
    std::uint8_t ctrl3 = 0;
    if (!readRegister(d, tunerAddress, CTRL3, ctrl3)) {
        return false;
    }
    // Code 7 reads as 24 MHz, the inverse of TunerLowPassCode.
    mhz = static_cast<std::uint8_t>((ctrl3 & CTRL3_CF) * 2 + 10);
    return true;
}

bool WriteStv6110Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz) {
    const std::uint8_t code = TunerLowPassCode(mhz);
    std::uint8_t ctrl3 = 0;
    // The RC clock runs (RCCLK_OFF clear) while the filter calibrates.
    if (!readRegister(d, tunerAddress, CTRL3, ctrl3) ||
        !writeRegister(d, tunerAddress, CTRL3,
                       static_cast<std::uint8_t>((ctrl3 & CTRL3_KEPT) | code)) ||
        !calibrate(d, tunerAddress, STAT1_CALRC_STRT, 1000) || !d.DelayMicroseconds(10'000)) {
        return false;
    }
    // Re-read so the new cut-off code stays in place.
    if (!readRegister(d, tunerAddress, CTRL3, ctrl3) ||
        !writeRegister(d, tunerAddress, CTRL3,
                       static_cast<std::uint8_t>(ctrl3 | CTRL3_RCCLK_OFF))) {
        return false;
    }
    // Taken from the code written, not from the final CTRL3 read.
    actualMhz = static_cast<std::uint8_t>(code * 2 + 10);
    return true;
}

bool ReadStv6110BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t& db) {
    std::uint8_t ctrl2 = 0;
    if (!readRegister(d, tunerAddress, CTRL2, ctrl2)) {
        return false;
    }
    // Each gain step is 2 dB, so code 8 reads as 16 dB.
    db = (ctrl2 & CTRL2_BBGAIN) * 2;
    return true;
}

bool WriteStv6110BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb) {
    // After clamping, the halving truncates: 5 dB gives 2 steps (4 dB), 16 dB gives 8 steps.
    const std::int32_t steps = std::clamp(db, 0, 16) / 2;
    std::uint8_t ctrl2 = 0;
    if (!readRegister(d, tunerAddress, CTRL2, ctrl2) ||
        !writeRegister(d, tunerAddress, CTRL2,
                       static_cast<std::uint8_t>((ctrl2 & ~CTRL2_BBGAIN) | steps))) {
        return false;
    }
    actualDb = steps * 2;
    return true;
}

}  // namespace boardlink
