/*
 * Tunes the STB6100 tuner and sets its low-pass filter and baseband gain. Where an operation needs
 * current contents it reads all twelve registers with one ReadStb6100Registers call. Writes go one
 * register at a time through the demodulator at kDemodAddress. Tuning derives N and a fraction
 * from the clamped frequency, writes the dividers, restarts the VCO in two passes, writes the
 * dividers again, and reports the frequency those register values give. The setters report their
 * results with the same formulas the matching readers use.
 */
#include "boardlink/stb6100.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "boardlink/stv6110.h"

namespace boardlink {
namespace {

using namespace stb6100;

// Left in frequencyKhz by ReadStb6100Frequency when the register block cannot be read.
constexpr std::uint32_t kUnreadKhz = 99'999;
// The divider's fractional part counts in 1/512 of N.
constexpr double kFractionSteps = 512.0;

using Registers = std::array<std::uint8_t, 12>;

// Writes always go through kDemodAddress, not through the driver's DemodAddress.
bool writeRegister(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t reg,
                   std::uint8_t value) {
    return d.i2c.WriteTunerRegister(kDemodAddress, tunerAddress, reg, value);
}

// The code of the last row whose start `khz` reaches. Rows ascend, so 1,250,000 kHz passes 950,000
// up to 1,200,000 and gets 0x01. The clamped tuning frequency never lies below the first row.
std::uint8_t bandCode(std::uint32_t khz) {
    std::uint8_t code = Stb6100BandTable.front().code;
    for (const Band& band : Stb6100BandTable) {
        if (khz >= band.fromKhz) {
            code = band.code;
        }
    }
    return code;
}

// The VCO is (N + fraction/512) × 27 MHz, rounded to a whole kHz, then scaled by 2^psd2 /
// 2^(odiv+1). Example: N 92, fraction 303, psd2 0, odiv 0 gives 2,499,979 kHz, then 1,249,989 kHz.
std::uint32_t synthesizerKhz(std::uint32_t n, std::uint32_t fraction, int psd2, int odiv) {
    const auto vcoKhz =
        static_cast<std::uint32_t>(std::nearbyint((n + fraction / kFractionSteps) * kReferenceKhz));
    return (vcoKhz << psd2) >> (odiv + 1);
}

}  // namespace

bool SetStb6100Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint32_t frequencyKhz,
                         std::uint32_t& actualKhz) {
    actualKhz = 0;
    const std::uint32_t f = std::clamp(frequencyKhz, kMinKhz, kMaxKhz);
    // ODIV is 1 only up to 1,075,000 kHz. PSD2 is 0 only in (1,075,000, 1,325,000], so at or below
    // 1,075,000 both are 1.
    const int odiv = f <= kOutputDividerMaxKhz ? 1 : 0;
    const int psd2 = f > kPsd2LowKhz && f <= kPsd2HighKhz ? 0 : 1;
    // The inverse of synthesizerKhz: 1,250,000 kHz gives 2,500,000 / 27,000 = 92.59, so N is 92
    // and the fraction is round(0.593 × 512) = 303.
    const double x = static_cast<double>(f << (odiv + 1)) / (kReferenceKhz << psd2);
    const auto n = static_cast<std::uint32_t>(x);
    const auto fraction = static_cast<std::uint32_t>(std::nearbyint((x - n) * kFractionSteps));

    Registers r{};
    // The register image comes first so that VCO control bits, other K bits, G and F keep their
    // current contents through the rewrite.
    if (!d.i2c.ReadStb6100Registers(tunerAddress, r)) {
        return false;
    }
    // `vco` keeps the current OSCH/OCK bits and puts in the new ODIV and band code. `vcoDividers`
    // holds only ODIV and the band code, so the second pass can set OSCH, then OCK, on their own.
    const auto vco =
        static_cast<std::uint8_t>((r[VCO] & VCO_CONTROL) | (odiv << VCO_ODIV_SHIFT) | bandCode(f));
    const auto vcoDividers = static_cast<std::uint8_t>(vco & (VCO_ODIV | VCO_OSM));
    r[NI] = static_cast<std::uint8_t>(n);
    r[NF_LSB] = static_cast<std::uint8_t>(fraction & 0xFF);
    // Bits 0-3 are rebuilt, not added to: adding the tuning bit to a kept one would carry into
    // bit 4 on every retune.
    r[K] = static_cast<std::uint8_t>((r[K] & ~(K_TUNING | K_PSD2 | K_NF_MSB)) |
                                     (psd2 << K_PSD2_SHIFT) | (fraction >> 8) | K_TUNING);
    r[TEST1] = TEST1_TUNING;
    r[TEST3] = TEST3_TUNING;

    // The divider registers go in twice, before and after the VCO restarts.
    const auto writeDividers = [&] {
        // G and F are written back exactly as read; only NI, NF_LSB, K, TEST1 and TEST3 carry new
        // values.
        for (const std::uint8_t reg : {NI, NF_LSB, K, G, F, TEST1, TEST3}) {
            if (!writeRegister(d, tunerAddress, reg, r[reg])) {
                return false;
            }
        }
        return true;
    };
    // First pass: both VCO control bits set, and FCCK in its calibrating value while the dividers
    // are written.
    if (!writeRegister(d, tunerAddress, LPEN, LPEN_FIRST_PASS) ||
        !writeRegister(d, tunerAddress, DLB, DLB_TUNING) ||
        !writeRegister(d, tunerAddress, VCO, static_cast<std::uint8_t>(vco | VCO_CONTROL)) ||
        !writeRegister(d, tunerAddress, FCCK, FCCK_CALIBRATING) || !writeDividers()) {
        return false;
    }
    // Second pass: OSCH, a 10 ms wait, then OCK, each written over the same divider and band bits.
    if (!writeRegister(d, tunerAddress, LPEN, LPEN_SECOND_PASS) ||
        !writeRegister(d, tunerAddress, VCO, static_cast<std::uint8_t>(vcoDividers | VCO_OSCH)) ||
        !d.DelayMicroseconds(10'000) ||
        !writeRegister(d, tunerAddress, VCO, static_cast<std::uint8_t>(vcoDividers | VCO_OCK))) {
        return false;
    }
    // The dividers are written again once the VCO has restarted, then FCCK returns to running and
    // the chip gets 10 ms to settle.
    if (!writeDividers() || !writeRegister(d, tunerAddress, FCCK, FCCK_RUNNING) ||
        !d.DelayMicroseconds(10'000)) {
        return false;
    }
    // Computed from the written N and fraction, so it shows the rounding of the synthesizer and is
    // not a measurement.
    actualKhz = synthesizerKhz(n, fraction, psd2, odiv);
    return true;
}

bool ReadStb6100Frequency(Stv09xxDriver& d, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz) {
    frequencyKhz = kUnreadKhz;
    Registers r{};
    if (!d.i2c.ReadStb6100Registers(tunerAddress, r)) {
        return false;
    }
    // K bits 0-1 supply fraction bits 8-9 above NF_LSB.
    const std::uint32_t fraction = ((r[K] & K_NF_MSB) << 8) | r[NF_LSB];
    frequencyKhz = synthesizerKhz(r[NI], fraction, (r[K] & K_PSD2) >> K_PSD2_SHIFT,
                                  (r[VCO] & VCO_ODIV) >> VCO_ODIV_SHIFT);
    return true;
}

bool ReadStb6100Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t& mhz) {
    Registers r{};
    if (!d.i2c.ReadStb6100Registers(tunerAddress, r)) {
        return false;
    }
    // Inverse of TunerLowPassCode: code 0 reads as 10 MHz, 31 as 72 MHz.
    mhz = static_cast<std::uint8_t>(((r[F] & F_CODE) + 5) * 2);
    return true;
}

bool WriteStb6100Bandwidth(Stv09xxDriver& d, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz) {
    const std::uint8_t code = TunerLowPassCode(mhz);
    // F is not read first: the register becomes F_BASE plus the code, with FCCK held in its
    // calibrating value for 10 ms around the change.
    if (!writeRegister(d, tunerAddress, FCCK, FCCK_CALIBRATING) ||
        !writeRegister(d, tunerAddress, F, static_cast<std::uint8_t>(F_BASE | code)) ||
        !d.DelayMicroseconds(10'000) || !writeRegister(d, tunerAddress, FCCK, FCCK_RUNNING)) {
        return false;
    }
    actualMhz = static_cast<std::uint8_t>((code + 5) * 2);
    return true;
}

bool ReadStb6100BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t& db,
                             bool& pushPull) {
    Registers r{};
    if (!d.i2c.ReadStb6100Registers(tunerAddress, r)) {
        return false;
    }
    // Gain code 7 is 0 dB, and each step is 2 dB. Any of the top three bits counts as push-pull.
    db = ((r[G] & G_GAIN) - 7) * 2;
    pushPull = (r[G] & G_PUSH_PULL) != 0;
    return true;
}

bool WriteStb6100BasebandGain(Stv09xxDriver& d, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb) {
    Registers r{};
    if (!d.i2c.ReadStb6100Registers(tunerAddress, r)) {
        return false;
    }
    // Outside -10..14 the code is pinned to 2 or 14. Inside, the division truncates toward zero: 5
    // dB gives code 9 (4 dB) and -5 dB gives code 5 (-4 dB).
    const std::int32_t code = db <= -10 ? 2 : db >= 14 ? 14 : db / 2 + 7;
    // Of the old value only the G_KEPT bits survive; every other bit of the byte comes from the
    // new code.
    if (!writeRegister(d, tunerAddress, G, static_cast<std::uint8_t>((r[G] & G_KEPT) | code))) {
        return false;
    }
    actualDb = (code - 7) * 2;
    return true;
}

}  // namespace boardlink
