/*
 * Programs and reads the STV6120's fractional-N synthesizers. Reads go through
 * ReadTunerRegisterD2; writes go through WriteTunerRegister with a demodulator address, fixed at
 * 0xD2 in the frequency setter and d.DemodAddress elsewhere. The setter clamps the request and
 * picks an output divider P. From 2·P·f over the 30 MHz crystal it derives integer N and 18-bit
 * fraction K, writes them with the charge pump and VCO band, then starts and polls VCO
 * calibration. readSynthesizer decodes the same fields with synthesizerKhz, offsetting every
 * register by 10 for synthesizer 2. The filter, gain and path writers read-modify-write registers
 * 1, 6 and 8 so that unrelated bits survive.
 */
#include "boardlink/stv6120.h"

#include <algorithm>
#include <cmath>

namespace boardlink {
namespace {

// The setter always reaches the tuner at 0xC0 through the repeater of the demodulator at 0xD2.
constexpr std::uint8_t kSetterDemodAddress = 0xD2;
// Every SetterBus access uses this address, so the tunerAddress argument of SetStv6120Frequency
// has no effect; writePathBits also reads here.
constexpr std::uint8_t kTunerAddress = 0xC0;

// Registers of synthesizer 1; those of synthesizer 2 lie kSynthesizer2Offset higher.
constexpr std::uint8_t kRegControl = 1;        // bits 0-3 baseband gain, 5 SYN, 6 SDOFF
constexpr std::uint8_t kRegNLow = 2;           // N bits 0-7
constexpr std::uint8_t kRegNHighKLow = 3;      // bit 0 N bit 8, bits 1-7 K bits 0-6
constexpr std::uint8_t kRegKMid = 4;           // K bits 7-14
constexpr std::uint8_t kRegKHighPump = 5;      // bits 0-2 K bits 15-17, bits 4-6 charge pump
constexpr std::uint8_t kRegDividerFilter = 6;  // bits 0-4 filter code, 5-6 P code, 7 RC clock off
constexpr std::uint8_t kRegVcoBand = 7;        // bits 0-4 VCO band
constexpr std::uint8_t kRegStatus = 8;         // bit 0 lock, 1 filter and 2 VCO calibration start
constexpr std::uint8_t kSynthesizer2Offset = 10;

constexpr std::uint8_t kGainMask = 0x0F;
// 0x9F clears only bits 5 and 6, so writePathBits can add SYN and SDOFF with + and no carry.
constexpr std::uint8_t kPathBitsClear = 0x9F;
constexpr std::uint8_t kSynthesizerOn = 0x20;
constexpr std::uint8_t kSigmaDeltaOff = 0x40;
constexpr std::uint8_t kPCodeMask = 0x60;
constexpr int kPCodeShift = 5;
constexpr std::uint8_t kFilterCodeMask = 0x1F;
constexpr std::uint8_t kRcClockOff = 0x80;
// 0x88 keeps register 5 bits 3 and 7, the bits left free by the pump (4-6) and K bits 15-17 (0-2).
constexpr std::uint8_t kPumpKeep = 0x88;
constexpr int kPumpShift = 4;
constexpr std::uint8_t kVcoBandKeep = 0x40;
constexpr std::uint8_t kLocked = 0x01;
constexpr std::uint8_t kFilterCalibrationStart = 0x02;
constexpr std::uint8_t kVcoCalibrationStart = 0x04;

constexpr std::uint32_t kCrystalKhz = 30000;
constexpr std::uint32_t kComparisonKhz = kCrystalKhz / 2;  // R = 2
// K is an 18-bit fraction: the divide ratio is N + K / 2^18.
constexpr std::uint32_t kFractionOne = 1U << 18;
constexpr std::uint32_t kMinKhz = 143'750;
constexpr std::uint32_t kMaxKhz = 2'450'000;
// A getter stores this before any access, so a failed read leaves it in the output.
constexpr std::uint32_t kUnreadKhz = 99999;
constexpr std::uint8_t kMinFilterMhz = 10;
constexpr std::uint8_t kMaxFilterMhz = 72;
constexpr std::uint8_t kMaxFilterCode = 31;
constexpr std::int32_t kMaxGainDb = 16;

// Up to 10 polls, each followed by 1 ms, bound a calibration wait to about 10 ms; a 10 ms settle
// follows.
constexpr int kCalibrationPolls = 10;
constexpr std::uint32_t kPauseUs = 1000;
constexpr std::uint32_t kSettleUs = 10'000;

struct OutputDivider {
    std::uint32_t p;
    std::uint8_t code;
};

// Returns P (2, 4, 8 or 16) and its register-6 code, with P = 2 << code as readSynthesizer decodes
// it. For example, 1,000,000 kHz is at most 1,150,000, so P = 4 and code 1.
OutputDivider outputDivider(std::uint32_t f) {
    if (f <= 287'500)
        return {16, 3};
    if (f <= 575'000)
        return {8, 2};
    if (f <= 1'150'000)
        return {4, 1};
    return {2, 0};
}

// Charge pump from the VCO frequency in MHz. No 5: both bands from 3,389 to 4,395 MHz use 6.
std::uint8_t chargePump(std::uint32_t vcoMhz) {
    struct Band {
        std::uint32_t below;
        std::uint8_t pump;
    };
    // A VCO of 4,000 MHz is not below 3,846 but is below 4,395, so the pump is 6; from 4,395 MHz
    // up the pump is 7.
    constexpr Band kBands[] = {{2473, 0}, {2701, 1}, {3022, 2}, {3389, 3}, {3846, 6}, {4395, 6}};
    for (const Band& band : kBands) {
        if (vcoMhz < band.below)
            return band.pump;
    }
    return 7;
}

// Index into Stv6120VcoTable: the first threshold below three times the frequency in MHz.
std::uint8_t vcoBand(std::uint32_t f) {
    // For f = 1,000,000 kHz the limit is 3,000. Entries 1-5 are at least 3,000, entry 6 (2794)
    // stops the loop, and band 5 is returned. The bound size − 1 leaves the closing 0 unread, so
    // low frequencies end at band 31.
    const std::uint32_t limit = 3 * (f / 1000);
    std::size_t i = 1;
    while (i < Stv6120VcoTable.size() - 1 && Stv6120VcoTable[i] >= limit) {
        ++i;
    }
    return static_cast<std::uint8_t>(i - 1);
}

// (15,000 / P) · (N + K / 2^18), rounded to whole kHz. P = 4, N = 266 and K = 174,763 give
// 1,000,000 kHz.
std::uint32_t synthesizerKhz(std::uint32_t p, std::uint32_t n, std::uint32_t k) {
    const double khz =
        static_cast<double>(kComparisonKhz) / p * (n + static_cast<double>(k) / kFractionOne);
    return static_cast<std::uint32_t>(std::nearbyint(khz));
}

// The frequency setter's accesses: fixed addresses, and a 1 ms pause after each while paced.
struct SetterBus {
    Stv09xxDriver& d;
    bool paced = true;

    // With paced false no delay is taken, and the access result alone decides success.
    bool pause() { return !paced || d.DelayMicroseconds(kPauseUs); }
    bool read(std::uint8_t reg, std::uint8_t& value) {
        return d.i2c.ReadTunerRegisterD2(kTunerAddress, reg, value) && pause();
    }
    bool write(std::uint8_t reg, std::uint8_t value) {
        return d.i2c.WriteTunerRegister(kSetterDemodAddress, kTunerAddress, reg, value) && pause();
    }
};

// Polls until the start bit clears, 1 ms after each read; an unfinished calibration is no error.
template <typename Read>
bool waitCalibration(Stv09xxDriver& d, Read read, std::uint8_t startBit) {
    // The read that finds the bit cleared still gets its 1 ms delay before the loop breaks.
    for (int poll = 0; poll < kCalibrationPolls; ++poll) {
        std::uint8_t value = 0;
        if (!read(value) || !d.DelayMicroseconds(kPauseUs)) {
            return false;
        }
        if ((value & startBit) == 0) {
            break;
        }
    }
    return true;
}

bool readSynthesizer(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t offset,
                     std::uint32_t& frequencyKhz, bool& vcoLocked) {
    frequencyKhz = kUnreadKhz;
    vcoLocked = false;
    // Indexed by register number, so r[kRegNLow] and the others line up with the map above;
    // entries 0 and 1 stay unused.
    std::uint8_t r[kRegDividerFilter + 1] = {};
    for (std::uint8_t reg = kRegNLow; reg <= kRegDividerFilter; ++reg) {
        if (!d.i2c.ReadTunerRegisterD2(tunerAddress, static_cast<std::uint8_t>(offset + reg),
                                       r[reg])) {
            return false;
        }
    }
    std::uint8_t status = 0;
    if (!d.i2c.ReadTunerRegisterD2(tunerAddress, static_cast<std::uint8_t>(offset + kRegStatus),
                                   status)) {
        return false;
    }
    // P = 2 << code. N is 9 bits (register 3 bit 0 above register 2), and K is 18 bits split 7 + 8
    // + 3 across registers 3, 4 and 5.
    const std::uint32_t p = 2U << ((r[kRegDividerFilter] & kPCodeMask) >> kPCodeShift);
    const std::uint32_t n = ((r[kRegNHighKLow] & 1U) << 8) + r[kRegNLow];
    const std::uint32_t k = (r[kRegNHighKLow] >> 1) + (std::uint32_t{r[kRegKMid]} << 7) +
                            ((r[kRegKHighPump] & 7U) << 15);
    frequencyKhz = synthesizerKhz(p, n, k);
    vcoLocked = (status & kLocked) != 0;
    return true;
}

bool writePathBits(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t reg, bool synOn,
                   bool sdOff) {
    std::uint8_t value = 0;
    if (!d.i2c.ReadTunerRegisterD2(kTunerAddress, reg, value)) {
        return false;
    }
    // Only SYN and SDOFF change; every other bit is written back as it was read.
    value = static_cast<std::uint8_t>((value & kPathBitsClear) + (synOn ? kSynthesizerOn : 0) +
                                      (sdOff ? kSigmaDeltaOff : 0));
    return d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, reg, value);
}

}  // namespace

bool SetStv6120Frequency(Stv09xxDriver& d, std::uint8_t /*tunerAddress*/,
                         std::uint32_t frequencyKhz, std::uint32_t& actualKhz) {
    SetterBus bus{d};
    // A request of 100,000 kHz becomes 143,750, and actualKhz then reports the clamped result.
    const std::uint32_t f = std::clamp(frequencyKhz, kMinKhz, kMaxKhz);
    const OutputDivider divider = outputDivider(f);

    // Only the P code changes, which keeps the filter code and the RC clock bit of register 6.
    std::uint8_t r6 = 0;
    if (!bus.read(kRegDividerFilter, r6) ||
        !bus.write(kRegDividerFilter,
                   static_cast<std::uint8_t>((r6 & ~kPCodeMask) + (divider.code << kPCodeShift)))) {
        return false;
    }

    // ratio = 2·P·f, so N = ratio / 30,000 equals P·f / 15,000. For f = 1,000,000 kHz: ratio
    // 8,000,000, N = 266, remainder 20,000, K = round(20,000 · 262,144 / 30,000) = 174,763. The
    // largest ratio, 2·16·287,500 = 9,200,000, fits in 32 bits and keeps N within 9 bits.
    const std::uint32_t ratio = divider.p * f * 2;
    const std::uint32_t n = ratio / kCrystalKhz;
    std::uint32_t k = static_cast<std::uint32_t>(
        std::nearbyint(static_cast<double>(ratio % kCrystalKhz) * kFractionOne / kCrystalKhz));
    if (k >= kFractionOne) {
        k = 0;  // N stays: the fraction is dropped, not carried
    }

    std::uint8_t r5 = 0;
    if (!bus.read(kRegKHighPump, r5)) {
        return false;
    }
    // Pump from the VCO frequency P·f in MHz, which is 4,000 in the example.
    const std::uint8_t pump = chargePump(divider.p * f / 1000);
    // Writes the N low byte, then N bit 8 with K bits 0-6, then K bits 7-14, then K bits 15-17
    // with the pump and register 5's kept bits.
    if (!bus.write(kRegNLow, static_cast<std::uint8_t>(n & 0xFF)) ||
        !bus.write(kRegNHighKLow, static_cast<std::uint8_t>(((k & 0x7F) << 1) + (n >> 8))) ||
        !bus.write(kRegKMid, static_cast<std::uint8_t>((k >> 7) & 0xFF)) ||
        !bus.write(kRegKHighPump, static_cast<std::uint8_t>((r5 & kPumpKeep) +
                                                            (pump << kPumpShift) + (k >> 15)))) {
        return false;
    }

    std::uint8_t r7 = 0;
    // The band (5 in the example) goes in bits 0-4, and register 7 bit 6 is kept.
    if (!bus.read(kRegVcoBand, r7) ||
        !bus.write(kRegVcoBand, static_cast<std::uint8_t>(vcoBand(f) + (r7 & kVcoBandKeep)))) {
        return false;
    }

    // From here no 1 ms pause follows each access; waitCalibration paces its own polls.
    bus.paced = false;
    std::uint8_t r8 = 0;
    // VCO calibration starts only after N, K, the pump and the band are all written. It is then
    // polled and given 10 ms to settle before success is reported.
    if (!bus.read(kRegStatus, r8) ||
        !bus.write(kRegStatus, static_cast<std::uint8_t>(r8 | kVcoCalibrationStart)) ||
        !waitCalibration(
            d, [&](std::uint8_t& value) { return bus.read(kRegStatus, value); },
            kVcoCalibrationStart) ||
        !d.DelayMicroseconds(kSettleUs)) {
        return false;
    }
    // Computed from the written N and K, so it differs from the request by the clamp and by the
    // rounding of K.
    actualKhz = synthesizerKhz(divider.p, n, k);
    return true;
}

bool ReadStv6120Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t& frequencyKhz,
                          bool& vcoLocked) {
    return readSynthesizer(d, tunerAddress, 0, frequencyKhz, vcoLocked);
}

bool ReadStv6120Frequency2(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t& frequencyKhz,
                           bool& vcoLocked) {
    return readSynthesizer(d, tunerAddress, kSynthesizer2Offset, frequencyKhz, vcoLocked);
}

bool WriteStv6120PathEnables(Stv09xxDriver& d, std::uint8_t tunerAddress, bool syn1On, bool sd1Off,
                             bool syn2On, bool sd2Off) {
    return writePathBits(d, tunerAddress, kRegControl, syn1On, sd1Off) &&
           writePathBits(d, tunerAddress,
                         static_cast<std::uint8_t>(kRegControl + kSynthesizer2Offset), syn2On,
                         sd2Off);
}

bool ReadStv6120Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t& mhz) {
    std::uint8_t r6 = 0;
    if (!d.i2c.ReadTunerRegisterD2(tunerAddress, kRegDividerFilter, r6)) {
        return false;
    }
    mhz = static_cast<std::uint8_t>((r6 & kFilterCodeMask) * 2 + kMinFilterMhz);
    return true;
}

bool WriteStv6120Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz) {
    // Between the limits, code = round(mhz / 2) − 5, and nearbyint rounds halves to even in the
    // default mode. So 36 MHz → 13, 15 → 7.5 → 8 → code 3 (16 MHz), and 13 → 6.5 → 6 → code 1 (12
    // MHz). 10 or less gives code 0; 72 or more gives 31.
    std::uint8_t code = 0;
    if (mhz >= kMaxFilterMhz) {
        code = kMaxFilterCode;
    } else if (mhz > kMinFilterMhz) {
        code = static_cast<std::uint8_t>(std::nearbyint(mhz / 2.0) - kMinFilterMhz / 2);
    }
    auto read = [&](std::uint8_t reg, std::uint8_t& value) {
        return d.i2c.ReadTunerRegisterD2(tunerAddress, reg, value);
    };
    auto write = [&](std::uint8_t reg, std::uint8_t value) {
        return d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, reg, value);
    };

    std::uint8_t r6 = 0;
    std::uint8_t r8 = 0;
    if (!read(kRegDividerFilter, r6)) {
        return false;
    }
    r6 = static_cast<std::uint8_t>((r6 & ~kFilterCodeMask) + code);
    // The order is: new filter code into register 6, filter calibration start in register 8, poll,
    // 10 ms settle, then RC clock off in register 6.
    if (!write(kRegDividerFilter, r6) || !read(kRegStatus, r8) ||
        !write(kRegStatus, static_cast<std::uint8_t>(r8 | kFilterCalibrationStart)) ||
        !waitCalibration(
            d, [&](std::uint8_t& value) { return read(kRegStatus, value); },
            kFilterCalibrationStart) ||
        !d.DelayMicroseconds(kSettleUs) ||
        // r6 already holds the new code; the value first read would undo it.
        !write(kRegDividerFilter, static_cast<std::uint8_t>(r6 | kRcClockOff))) {
        return false;
    }
    // Code 13 gives (13 + 5) · 2 = 36 MHz, within the range 10 to 72.
    actualMhz = static_cast<std::uint8_t>((code + kMinFilterMhz / 2) * 2);
    return true;
}

bool ReadStv6120BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t& db) {
    std::uint8_t r1 = 0;
    if (!d.i2c.ReadTunerRegisterD2(tunerAddress, kRegControl, r1)) {
        return false;
    }
    // A register field of 9 to 15 would read back as 18 to 30 dB.
    db = (r1 & kGainMask) * 2;
    return true;
}

bool WriteStv6120BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb) {
    // db is clamped to 0..16 and halved with truncation: 5 dB → 2 steps → 4 dB, and −3 dB → 0.
    const std::int32_t steps = std::clamp(db, 0, kMaxGainDb) / 2;
    std::uint8_t r1 = 0;
    if (!d.i2c.ReadTunerRegisterD2(tunerAddress, kRegControl, r1) ||
        !d.i2c.WriteTunerRegister(d.DemodAddress, tunerAddress, kRegControl,
                                  static_cast<std::uint8_t>((r1 & ~kGainMask) + steps))) {
        return false;
    }
    actualDb = steps * 2;
    return true;
}

}  // namespace boardlink
