#pragma once
// The arithmetic of a retune: from the entered frequency, LNB offset and symbol rate to the
// tuner's target, the narrow-signal offset, and the limits that follow from the symbol rate.

#include <cstdint>
#include <optional>

#include "receiver/nim_profile.h"

namespace receiver {

// The tuner's crystal error at a frequency: what a tuner asked for khz lands short of, in kHz
// (rounded). The tuner is asked for khz plus this; what it gives back is read with it taken
// off.
std::int64_t ppmCorrectionKhz(std::uint32_t khz, double ppm);
// Where the carrier is expected against the frequency the tuner set, in the sky's sense: the
// frequency wanted, corrected for the crystal, less the one set.
std::int32_t carrierTargetKhz(std::uint32_t ifDemandedKhz, std::uint32_t tunerSetKhz, double ppm);
// The frequency found by the demodulator, back at the intermediate frequency: the tuner's
// read-back plus the measured deviation, less the crystal correction.
std::int64_t foundFrequencyKhz(std::uint32_t tunerKhz, std::int32_t deviationKhz,
                               std::uint32_t ifDemandedKhz, double ppm);

struct TuningInput {
    std::uint32_t enteredKhz = 0;
    std::uint32_t lnbOffsetKhz = 0;
    bool offsetSubtracted = true;  // the sign button reads "-"
    std::uint32_t symbolRateKs = 0;
    std::uint8_t nimType = 0;
    double ppm = 0;
    std::uint32_t rangeMinKhz = 0;
    std::uint32_t rangeMaxKhz = 0;
};

struct TuningPlan {
    std::uint32_t ifDemandedKhz = 0;
    std::uint32_t tunerTargetKhz = 0;
    std::int32_t narrowOffsetHz = 0;
    int offsetBarPosition = 0;  // the offset per kS/s the slider shows
    bool inRange = false;
};

TuningPlan planTuning(const TuningInput& input);

// The TS reader's capture limit in TS blocks for a symbol rate.
std::uint16_t captureLimit(std::uint32_t symbolRateKs);
// The tuner bandwidth slider position for a symbol rate (2.25 x the rate).
int bandwidthPosition(std::uint32_t symbolRateKs, std::uint8_t nimType, int sliderMaximum);
// The item of the frequency-scan width selector ("+/- 8000 kHz" .. "+/-125 kHz").
int frequencyScanWidthItem(std::uint32_t symbolRateKs);
// A carrier offset as the demodulator sees it: mirrored on the NIMs whose spectrum reaches it
// inverted (the STV0913 and the STV0910 ones). Every search starts the derotator through this;
// the mirror is its own inverse, so an offset read back goes through it too.
std::int64_t demodulatorSenseKhz(std::uint8_t nimType, std::int64_t khz);

}  // namespace receiver
