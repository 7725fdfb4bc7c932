/*
 * Builds a NimProfile for each NIM type. forType sets the chips, the tuner's frequency setter and
 * the gain facts, then placeAt adds the facts that follow from the demodulator's address. foundAt
 * maps a probed address, and at 0xD0 an identification byte, to a type. lnaFound adds type 6's
 * facts to type 5 when an LNA turns up, and frontEndGainDb interpolates the gain from the
 * profile's slope.
 */
#include "receiver/startup/nim_profile.h"

#include <cmath>

#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"

namespace receiver {
namespace {

using boardlink::TunerChip;

// Sets the address-dependent facts: path offset, crystal, tuning range and the common minimum
// symbol rate. foundAt calls it again to move a profile to 0xD0.
void placeAt(NimProfile& p, std::uint8_t demodAddress) {
    p.DemodAddress = demodAddress;
    p.SymbolRateMin = 65'000;
    switch (demodAddress) {
        case 0xD2:
            // The STV0910's path 2: path-1 addresses less 512.
            p.DemodPathOffset = 512;
            p.CrystalFrequency = 30'000'000;
            p.TuningRangeMinKhz = 144'000;
            p.TuningRangeMaxKhz = 2'450'000;
            break;
        case 0xD4:
            p.DemodPathOffset = 0;
            p.CrystalFrequency = 27'000'000;
            p.TuningRangeMinKhz = 950'000;
            p.TuningRangeMaxKhz = 2'150'000;
            break;
        case 0xD6:
            p.DemodPathOffset = 512;
            p.CrystalFrequency = 30'000'000;
            p.TuningRangeMinKhz = 650'000;
            p.TuningRangeMaxKhz = 2'600'000;
            break;
        // 0xD0 and any other address take these facts.
        default:
            p.DemodPathOffset = 0;
            p.CrystalFrequency = 16'000'000;
            p.TuningRangeMinKhz = 650'000;
            p.TuningRangeMaxKhz = 2'600'000;
            break;
    }
}

}  // namespace

NimProfile NimProfile::forType(std::uint8_t nimType) {
    NimProfile p;
    p.NimType = nimType;
    switch (nimType) {
        case 1:
        case 4:
            p.demodulator = DemodChip::Stv0903;
            p.tuner = TunerChip::Stv6110;
            p.SetTunerFrequency = boardlink::SetStv6110Frequency;
            placeAt(p, 0xD0);
            // Type 4 shares type 1's chips but has no bandwidth bar maximum and no gain slope, so
            // frontEndGainDb returns nothing for it.
            if (nimType == 1) {
                p.BandwidthBarMaximum = 31;
                p.frontEndGain = FrontEndGainSlope{23, 650'000, 13, 1'950'000};
            }
            break;
        case 2:
            p.demodulator = DemodChip::Stv0913;
            p.tuner = TunerChip::Stv6111;
            p.SetTunerFrequency = boardlink::SetStv6111FrequencyD0;
            p.spectrumInverted = true;
            placeAt(p, 0xD0);
            p.BandwidthBarMaximum = 44;
            p.autoBasebandGainBox = false;
            break;
        case 3:
            p.demodulator = DemodChip::Stv0903;
            p.tuner = TunerChip::Stb6100;
            p.SetTunerFrequency = boardlink::SetStb6100Frequency;
            placeAt(p, 0xD4);
            p.BandwidthBarMaximum = 31;
            p.frontEndGain = FrontEndGainSlope{21, 950'000, 6, 1'200'000};
            p.rfLevelOffsetDb = -13;
            break;
        case 5:
        case 6:
            p.demodulator = DemodChip::Stv0910;
            p.tuner = TunerChip::Stv6120;
            p.SetTunerFrequency = boardlink::SetStv6120Frequency;
            p.spectrumInverted = true;
            placeAt(p, 0xD2);
            p.BandwidthBarMaximum = 31;
            p.lnaSlots = true;
            p.autoBasebandGainBox = false;
            p.hasLna = nimType == 6;
            // The LNA of NimType 6 adds its gain in front of the tuner.
            p.rfLevelOffsetDb = nimType == 6 ? 1 : -9;
            break;
        case 7:
            p.demodulator = DemodChip::Stv0910;
            p.tuner = TunerChip::Stv6111;
            p.SetTunerFrequency = boardlink::SetStv6111Frequency;
            p.spectrumInverted = true;
            placeAt(p, 0xD6);
            p.BandwidthBarMaximum = 44;
            p.secondTunerAddress = 0xC6;
            p.frontEndGain = FrontEndGainSlope{22, 650'000, 12, 1'950'000};
            p.rfLevelOffsetDb = 11;
            break;
        // An unknown type keeps the default chips and gets only the facts for 0xD0.
        default:
            placeAt(p, 0xD0);
            break;
    }
    return p;
}

NimProfile NimProfile::foundAt(std::uint8_t demodAddress, std::uint8_t identification,
                               std::uint8_t previousType) {
    switch (demodAddress) {
        case 0xD0:
            if (identification == 0x20) {
                return forType(1);
            }
            if (identification == 0x51) {
                return forType(2);
            }
            // At 0xD0 with another identification byte, the previous type's profile is taken,
            // moved to 0xD0 and stripped of its bar maximum. A previous type of 5, for example,
            // keeps its STV0910 chips but takes path offset 0, a 16 MHz crystal and the range
            // 650000 to 2600000 kHz.
            break;
        case 0xD2:
            return forType(5);
        case 0xD4:
            return forType(3);
        case 0xD6:
            return forType(7);
        // Any other address gives forType(0), which falls to forType's default case.
        default:
            return forType(0);
    }
    NimProfile p = forType(previousType);
    placeAt(p, 0xD0);
    p.BandwidthBarMaximum.reset();
    return p;
}

std::optional<std::int64_t> NimProfile::frontEndGainDb(std::uint32_t tunerKhz) const {
    if (!frontEndGain) {
        return std::nullopt;
    }
    const FrontEndGainSlope& s = *frontEndGain;
    const double fromStart = static_cast<double>(tunerKhz) - s.fromKhz;
    // For type 1 at 1300000 kHz, the distance from the start is 650000, giving 650000 × 13 /
    // 1950000 ≈ 4.33, which rounds to 4, so the gain is 23 − 4 = 19 dB. Below fromKhz the distance
    // is negative and the gain rises above topDb. Under the default rounding mode, exact halves
    // round to even.
    return s.topDb - std::llround(std::nearbyint(fromStart * s.spanDb / s.spanKhz));
}

void NimProfile::lnaFound() {
    // Only type 5 changes its type and offset. Its address, crystal and range stay as they were
    // found.
    if (NimType == 5) {
        // What 6 adds to 5; where it was found stays.
        const NimProfile six = forType(6);
        NimType = six.NimType;
        rfLevelOffsetDb = six.rfLevelOffsetDb;
    }
    // For every type, hasLna takes the value of lnaSlots.
    hasLna = lnaSlots;
}

}  // namespace receiver
