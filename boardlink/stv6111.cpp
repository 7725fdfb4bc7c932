/*
 * Tunes the STV6111 fractional-N tuner through the demodulator at the driver's DemodAddress, and
 * sets its low-pass filter. Both public setters run setFrequency and differ only in the Reference
 * they pass. One is a 16 MHz comparison frequency read through ReadTunerRegisterD0; the other is
 * 15 MHz from a 30 MHz crystal with R = 2, read with ReadTunerRegister. The reader has no
 * Reference: it takes 15 MHz only when DemodAddress is kNimType7DemodAddress, and 16 MHz
 * otherwise. Tuning writes the divider select, N, the 18-bit fraction K and the charge pump, then
 * starts and polls a VCO calibration.
 */
#include "boardlink/stv6111.h"

#include <algorithm>
#include <cmath>

namespace boardlink {
namespace {

constexpr std::uint8_t kRegReference = 0;    // bits 0-1 kept, the rest set the R divider
constexpr std::uint8_t kRegLna = 2;          // bit 7 LNA mode
constexpr std::uint8_t kRegDivider = 3;      // bit 7 DIV4SEL, bit 4 status after calibration
constexpr std::uint8_t kRegNLow = 4;         // N bits 0-7
constexpr std::uint8_t kRegNHighKLow = 5;    // bit 0 N bit 8, bits 1-7 K bits 0-6
constexpr std::uint8_t kRegKMid = 6;         // K bits 7-14
constexpr std::uint8_t kRegKHighPump = 7;    // bits 0-2 K bits 15-17, bits 5-7 charge pump
constexpr std::uint8_t kRegFilter = 8;       // bits 2-7 filter code
constexpr std::uint8_t kRegCalibration = 9;  // bit 2 VCO, bit 3 filter calibration start

constexpr std::uint8_t kReferenceKeep = 0x03;
constexpr std::uint8_t kReferenceDivideBy2 = 0x7C;
constexpr std::uint8_t kDiv4Sel = 0x80;
constexpr std::uint8_t kLnaModeBit = 0x80;
constexpr std::uint8_t kCalibrationStatus = 0x10;
constexpr std::uint8_t kKHighKeep = 0xF8;
constexpr std::uint8_t kPumpKeep = 0x07;
constexpr int kPumpShift = 5;
constexpr std::uint8_t kFilterKeep = 0x03;
constexpr int kFilterShift = 2;
constexpr std::uint8_t kVcoCalibrationStart = 0x04;
constexpr std::uint8_t kFilterCalibrationStart = 0x08;

constexpr std::uint8_t kNimType7DemodAddress = 0xD6;
// K counts in 1/262,144 of N, and its 18 bits are spread over registers 5 to 7.
constexpr std::uint32_t kFractionOne = 1U << 18;
constexpr std::uint32_t kMinKhz = 650'000;
constexpr std::uint32_t kMaxKhz = 2'600'000;
// The divider P is 4 up to this frequency and 2 above it.
constexpr std::uint32_t kDivideBy4MaxKhz = 1'300'000;
constexpr std::uint32_t kUnreadKhz = 99999;
// Filter code 0 is 12 MHz, and each code step adds 2 MHz.
constexpr std::uint8_t kMinFilterMhz = 12;
constexpr std::uint8_t kMaxFilterMhz = 100;

constexpr int kCalibrationPolls = 10;
constexpr std::uint32_t kPauseUs = 1000;
constexpr std::uint32_t kSettleUs = 10'000;

// The differences between the two setters: the comparison frequency N and K divide, whether the R
// divider is written, and the read call used.
struct Reference {
    std::uint32_t comparisonKhz;
    bool setsReferenceDivider;  // 30 MHz crystal: R = 2 is set before every tune
    bool readsThroughD0;
};

constexpr Reference kReference16Mhz{16000, false, true};
constexpr Reference kReference30MhzBy2{15000, true, false};

// Charge pump from the VCO frequency in MHz.
std::uint8_t chargePump(std::uint32_t vcoMhz) {
    struct Band {
        std::uint32_t below;
        std::uint8_t pump;
    };
    constexpr Band kBands[] = {{2700, 0}, {2950, 1}, {3300, 2}, {3700, 3}, {4200, 5}, {4800, 6}};
    for (const Band& band : kBands) {
        if (vcoMhz < band.below)
            return band.pump;
    }
    return 7;
}

// LO = comparison / P × (N + K / 2^18). Example: 16,000 / 2 × (187 + 131,072 / 262,144) =
// 1,500,000 kHz.
std::uint32_t synthesizerKhz(std::uint32_t comparisonKhz, std::uint32_t p, std::uint32_t n,
                             std::uint32_t k) {
    const double khz =
        static_cast<double>(comparisonKhz) / p * (n + static_cast<double>(k) / kFractionOne);
    return static_cast<std::uint32_t>(std::nearbyint(khz));
}

template <typename Read>
bool waitCalibration(Stv09xxDriver& d, Read read, std::uint8_t startBit) {
    for (int poll = 0; poll < kCalibrationPolls; ++poll) {
        std::uint8_t value = 0;
        if (!read(kRegCalibration, value) || !d.DelayMicroseconds(kPauseUs)) {
            return false;
        }
        if ((value & startBit) == 0) {
            break;  // an unfinished calibration is no error
        }
    }
    return true;
}

bool setFrequency(Stv09xxDriver& d, const Reference& ref, std::uint8_t tunerAddress,
                  std::uint32_t frequencyKhz, std::uint32_t& actualKhz) {
    // The Reference picks the read call; writes take the same path for both references.
    auto read = [&](std::uint8_t reg, std::uint8_t& value) {
        return ref.readsThroughD0
                   ? d.i2c.ReadTunerRegisterD0(d.DemodAddress, tunerAddress, reg, value)
                   : d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, reg, value);
    };
    auto write = [&](std::uint8_t reg, std::uint8_t value) {
        return d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, reg, value);
    };

    // Bits 2-7 are cleared before kReferenceDivideBy2 is added, so the sum cannot carry into the
    // kept bits 0-1.
    if (ref.setsReferenceDivider) {
        std::uint8_t r0 = 0;
        if (!read(kRegReference, r0) ||
            !write(kRegReference,
                   static_cast<std::uint8_t>((r0 & kReferenceKeep) + kReferenceDivideBy2))) {
            return false;
        }
    }

    const std::uint32_t f = std::clamp(frequencyKhz, kMinKhz, kMaxKhz);
    const bool divideBy4 = f <= kDivideBy4MaxKhz;
    const std::uint32_t p = divideBy4 ? 4 : 2;
    std::uint8_t r3 = 0;
    // DIV4SEL is cleared before it is added, so the addition acts as setting the bit.
    if (!read(kRegDivider, r3) ||
        !write(kRegDivider,
               static_cast<std::uint8_t>((r3 & ~kDiv4Sel) + (divideBy4 ? kDiv4Sel : 0)))) {
        return false;
    }

    // N is the whole part of P × f / comparison, and K rounds the remainder to 1/2^18. Example:
    // 1,500,000 kHz at 16 MHz gives P 2 and 3,000,000 / 16,000. N is 187 with 8,000 left over, so
    // K is 8,000 × 262,144 / 16,000 = 131,072. P × f stays at or below 5,200,000, so N is at most
    // 346 and fits its 9 bits.
    const std::uint32_t n = p * f / ref.comparisonKhz;
    const std::uint32_t k = static_cast<std::uint32_t>(std::nearbyint(
        static_cast<double>(p * f % ref.comparisonKhz) * kFractionOne / ref.comparisonKhz));
    // Register 5 holds K bits 0-6 moved up one place, with N bit 8 in bit 0. Register 6 holds K
    // bits 7-14.
    if (!write(kRegNLow, static_cast<std::uint8_t>(n & 0xFF)) ||
        !write(kRegNHighKLow, static_cast<std::uint8_t>(((k & 0x7F) << 1) + (n >> 8))) ||
        !write(kRegKMid, static_cast<std::uint8_t>((k >> 7) & 0xFF))) {
        return false;
    }

    std::uint8_t r7 = 0;
    if (!read(kRegKHighPump, r7)) {
        return false;
    }
    // K bits 15-17 go into bits 0-2 of register 7, after those bits are cleared.
    r7 = static_cast<std::uint8_t>((r7 & kKHighKeep) + ((k >> 15) & 7));
    // Bits 3-7 are cleared before the new pump goes in: OR-ing into the old bits would keep
    // a 7 from an earlier high tune for every later one.
    r7 = static_cast<std::uint8_t>((r7 & kPumpKeep) | (chargePump(p * f / 1000) << kPumpShift));
    if (!write(kRegKHighPump, r7)) {
        return false;
    }

    // LNA mode is set for the VCO calibration. It is cleared again afterwards only when the status
    // bit in register 3 is set.
    std::uint8_t r2 = 0;
    std::uint8_t r9 = 0;
    if (!read(kRegLna, r2)) {
        return false;
    }
    r2 = static_cast<std::uint8_t>(r2 | kLnaModeBit);
    // The VCO start bit is cleared, then added, so the write sets it and leaves the rest of
    // register 9 as read.
    if (!write(kRegLna, r2) || !read(kRegCalibration, r9) ||
        !write(kRegCalibration,
               static_cast<std::uint8_t>((r9 & ~kVcoCalibrationStart) + kVcoCalibrationStart)) ||
        !waitCalibration(d, read, kVcoCalibrationStart) || !d.DelayMicroseconds(kSettleUs) ||
        !read(kRegDivider, r3)) {
        return false;
    }
    if ((r3 & kCalibrationStatus) != 0 &&
        !write(kRegLna, static_cast<std::uint8_t>(r2 & ~kLnaModeBit))) {
        return false;
    }
    if (!d.DelayMicroseconds(kSettleUs)) {
        return false;
    }
    // Computed from the written N and K, so it shows the rounding of K.
    actualKhz = synthesizerKhz(ref.comparisonKhz, p, n, k);
    return true;
}

}  // namespace

bool SetStv6111FrequencyD0(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t frequencyKhz,
                           std::uint32_t& actualKhz) {
    return setFrequency(d, kReference16Mhz, tunerAddress, frequencyKhz, actualKhz);
}

bool SetStv6111Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t frequencyKhz,
                         std::uint32_t& actualKhz) {
    return setFrequency(d, kReference30MhzBy2, tunerAddress, frequencyKhz, actualKhz);
}

bool ReadStv6111Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz) {
    // Left in frequencyKhz when any register read fails.
    frequencyKhz = kUnreadKhz;
    std::uint8_t r[kRegKHighPump + 1] = {};
    // Registers 3 to 7 are read one by one with ReadTunerRegister, whichever setter tuned. `r` is
    // indexed by register number, so entries 0-2 stay zero.
    for (std::uint8_t reg = kRegDivider; reg <= kRegKHighPump; ++reg) {
        if (!d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, reg, r[reg])) {
            return false;
        }
    }
    const std::uint32_t comparisonKhz = d.DemodAddress == kNimType7DemodAddress
                                            ? kReference30MhzBy2.comparisonKhz
                                            : kReference16Mhz.comparisonKhz;
    // DIV4SEL (bit 7) doubles P from 2 to 4.
    const std::uint32_t p = 2U << (r[kRegDivider] >> 7);
    const std::uint32_t n = ((r[kRegNHighKLow] & 1U) << 8) + r[kRegNLow];
    const std::uint32_t k = (r[kRegNHighKLow] >> 1) + (std::uint32_t{r[kRegKMid]} << 7) +
                            ((r[kRegKHighPump] & 7U) << 15);
    frequencyKhz = synthesizerKhz(comparisonKhz, p, n, k);
    return true;
}

bool ReadStv6111Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t& mhz) {
    std::uint8_t r8 = 0;
    if (!d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, kRegFilter, r8)) {
        return false;
    }
    // The code sits in bits 2-7, so code 12 reads as 36 MHz.
    mhz = static_cast<std::uint8_t>((r8 >> kFilterShift) * 2 + kMinFilterMhz);
    return true;
}

bool WriteStv6111Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz) {
    auto read = [&](std::uint8_t reg, std::uint8_t& value) {
        return d.i2c.ReadTunerRegister(d.DemodAddress, tunerAddress, reg, value);
    };
    auto write = [&](std::uint8_t reg, std::uint8_t value) {
        return d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, reg, value);
    };
    const std::uint8_t limited = std::clamp(mhz, kMinFilterMhz, kMaxFilterMhz);
    // Code = round(limited / 2) - 6, with halves to even. 36 MHz gives 12, and 13 MHz gives 6 - 6
    // = 0 (12 MHz). The clamp keeps the code between 0 and 44.
    const auto code = static_cast<std::uint8_t>(std::nearbyint(limited / 2.0) - kMinFilterMhz / 2);
    std::uint8_t r8 = 0;
    std::uint8_t r9 = 0;
    // The filter register keeps bits 0-1. The calibration start bit is set over the rest of
    // register 9, then polled, followed by 10 ms to settle.
    if (!read(kRegFilter, r8) ||
        !write(kRegFilter,
               static_cast<std::uint8_t>((r8 & kFilterKeep) + (code << kFilterShift))) ||
        !read(kRegCalibration, r9) ||
        !write(kRegCalibration, static_cast<std::uint8_t>(r9 | kFilterCalibrationStart)) ||
        !waitCalibration(d, read, kFilterCalibrationStart) || !d.DelayMicroseconds(kSettleUs)) {
        return false;
    }
    // Taken from the code written, the same formula ReadStv6111Bandwidth uses.
    actualMhz = static_cast<std::uint8_t>((code + kMinFilterMhz / 2) * 2);
    return true;
}

}  // namespace boardlink
