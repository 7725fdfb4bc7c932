#pragma once
// What differs between the NIM types, decided once when the NIM is detected: the demodulator
// and where it sits, the tuner and how it is tuned, the spectrum's sense, the crystal, the
// tuning range and the LNAs. Everything that used to test NimType by number asks this instead.

#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "boardlink/tuner_controls.h"

namespace receiver {

enum class DemodChip : std::uint8_t { None, Stv0903, Stv0913, Stv0910 };

// The frequency setter of a tuner: tunes `frequencyKhz` and gives the frequency set.
using TunerFrequencySetter = bool (*)(boardlink::Stv09xxDriver& driver, std::uint8_t tunerAddress,
                                      std::uint32_t frequencyKhz, std::uint32_t& actualKhz);

// The gain of the fixed front end as the tuner's frequency moves it: topDb at fromKhz, spanDb
// less over spanKhz.
struct FrontEndGainSlope {
    int topDb = 0;
    std::uint32_t fromKhz = 0;
    int spanDb = 0;
    std::uint32_t spanKhz = 1;
};

struct NimProfile {
    std::uint8_t NimType = 0;
    DemodChip demodulator = DemodChip::None;
    boardlink::TunerChip tuner = boardlink::TunerChip::None;
    TunerFrequencySetter SetTunerFrequency = nullptr;
    // The spectrum reaches the demodulator mirrored (STV0913 and STV0910 NIMs).
    bool spectrumInverted = false;

    // Where the NIM was found and the values that go with that place.
    std::uint8_t DemodAddress = 0xD0;
    std::uint16_t DemodPathOffset = 0;
    std::uint32_t CrystalFrequency = 16'000'000;
    std::uint32_t TuningRangeMinKhz = 650'000;
    std::uint32_t TuningRangeMaxKhz = 2'600'000;
    std::uint32_t SymbolRateMin = 65'000;
    // The tuner bandwidth bar's maximum; nothing where the bar keeps what it had.
    std::optional<int> BandwidthBarMaximum;

    std::uint8_t tunerAddress = 0xC0;
    // RF input B's tuner; 0 where there is one tuner.
    std::uint8_t secondTunerAddress = 0;
    // LNAs can be fitted (they are probed) and one was found.
    bool lnaSlots = false;
    bool hasLna = false;
    std::uint8_t lnaAddress = 0xC8;
    std::uint8_t secondLnaAddress = 0xCE;
    // The automatic baseband-gain box is offered.
    bool autoBasebandGainBox = true;
    std::optional<FrontEndGainSlope> frontEndGain;
    // What the RF level read from AGC1 is corrected by, in dB.
    int rfLevelOffsetDb = -8;

    bool known() const { return NimType >= 1 && NimType <= 7; }
    bool isStv0903() const { return demodulator == DemodChip::Stv0903; }
    bool isStv0913() const { return demodulator == DemodChip::Stv0913; }
    bool isStv0910() const { return demodulator == DemodChip::Stv0910; }
    // The single-path demodulators, which share the older LDPC counter and decoder registers.
    bool isStv0903Family() const { return isStv0903() || isStv0913(); }
    bool hasTwoTuners() const { return secondTunerAddress != 0; }
    // RF inputs A and B: the STV6120's two paths or the two STV6111.
    bool hasRfInputChoice() const { return isStv0910(); }
    bool hasStv6120() const { return tuner == boardlink::TunerChip::Stv6120; }

    // The master clock the STV0910 or the single-path demodulators run on, as set now.
    std::uint32_t masterClockHz(const boardlink::Stv09xxDriver& driver) const {
        return isStv0910() ? driver.MasterClockStv0910 : driver.MasterClock;
    }
    // A carrier offset as the demodulator sees it, or seen back from it: the mirror is its own
    // inverse.
    std::int64_t demodulatorSenseKhz(std::int64_t khz) const {
        return spectrumInverted ? -khz : khz;
    }
    // The fixed front end's gain at the tuner's frequency, on the NIMs that have one.
    std::optional<std::int64_t> frontEndGainDb(std::uint32_t tunerKhz) const;

    // An LNA answered: NimType 5 becomes 6.
    void lnaFound();

    // The profile of a NIM type; 4 is handled as 1, and 0 (none known) as a demodulator at 0xD0.
    static NimProfile forType(std::uint8_t nimType);
    // The NIM a demodulator answering `identification` (not 0) at `demodAddress` means. At 0xD0
    // an identification no NIM has keeps `previousType` with the values of 0xD0.
    static NimProfile foundAt(std::uint8_t demodAddress, std::uint8_t identification,
                              std::uint8_t previousType);
};

}  // namespace receiver
