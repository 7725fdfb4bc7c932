/*
 * Turns the entered frequency, LNB offset and symbol rate into the tuner's target, and derives the
 * limits and selector items that follow from the symbol rate. planTuning applies the LNB offset,
 * then a narrow-signal shift held at the NIM's lower limit, then the crystal correction, and only
 * then checks the range.
 */
#include "receiver/tuning_logic.h"

#include <algorithm>
#include <cmath>

namespace receiver {
namespace {

std::int64_t nearest(double value) {
    // nearbyint follows the current rounding mode, which rounds ties to even by default: 2.5 gives
    // 2.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

}  // namespace

TuningPlan planTuning(const TuningInput& in) {
    TuningPlan plan;
    if (in.offsetSubtracted) {
        // The difference is taken in whichever order keeps it non-negative. For example,
        // 10,491,500 - 9,750,000 = 741,500 kHz.
        plan.ifDemandedKhz = in.enteredKhz > in.lnbOffsetKhz ? in.enteredKhz - in.lnbOffsetKhz
                                                             : in.lnbOffsetKhz - in.enteredKhz;
    } else {
        plan.ifDemandedKhz = in.enteredKhz + in.lnbOffsetKhz;
    }
    std::uint32_t target = plan.ifDemandedKhz;

    // Example: 1,000 kS/s at 1,200,000 kHz is narrow, since the limit above 900,000 kHz is 2,400.
    // With nimType 0 or 1 this gives -500,000 Hz, a bar position of -500 and a target of 1,199,500
    // kHz.
    const bool narrow = (target < 900'000 && in.symbolRateKs <= 4000) ||
                        (target >= 900'000 && in.symbolRateKs <= 2400);
    // A rate of 0 has no offset per symbol: treat it as a wide signal rather than divide by it.
    if (narrow && in.symbolRateKs > 0) {
        const std::int64_t rate = in.symbolRateKs;
        std::int64_t offsetHz = -rate * 500;
        if (in.nimType > 1 && rate <= 100) {
            offsetHz = -rate * 1500;
        } else if (in.nimType > 1 && rate <= 250) {
            offsetHz = -rate * 800;
        }
        plan.offsetBarPosition = static_cast<int>(nearest(static_cast<double>(offsetHz) / rate));
        const std::int64_t k = nearest(offsetHz / 1000.0);
        // If the shift would fall below the minimum, a target already below it is set to the
        // minimum with no offset. Otherwise the offset shrinks to land exactly on the minimum:
        // with a minimum of 950,000, a target of 950,200 and a shift of -500, the offset becomes
        // -200,000 Hz.
        if (static_cast<std::int64_t>(target) + k >= in.rangeMinKhz) {
            target = static_cast<std::uint32_t>(target + k);
        } else if (target < in.rangeMinKhz) {
            target = in.rangeMinKhz;
            offsetHz = 0;
        } else {
            offsetHz = (static_cast<std::int64_t>(in.rangeMinKhz) - target) * 1000;
            target = in.rangeMinKhz;
        }
        plan.narrowOffsetHz = static_cast<std::int32_t>(offsetHz);
    }

    // The correction is taken on the shifted target: 1,199,500 kHz at 1 ppm gives 1,199,501.
    target = static_cast<std::uint32_t>(target + ppmCorrectionKhz(target, in.ppm));
    plan.tunerTargetKhz = target;
    plan.inRange = target >= in.rangeMinKhz && target <= in.rangeMaxKhz;
    return plan;
}

std::uint16_t captureLimit(std::uint32_t symbolRateKs) {
    // Examples: 400 gives 100, 1,000 gives 166 and 27,500 gives 9,166. 30,000 gives 10,000, which
    // is capped at 9,360.
    std::uint32_t limit = symbolRateKs <= 500    ? symbolRateKs / 4
                          : symbolRateKs <= 5000 ? symbolRateKs / 6
                                                 : symbolRateKs / 3;
    limit &= 0xFFFF;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(limit, 9360));
}

int bandwidthPosition(std::uint32_t symbolRateKs, std::uint8_t nimType, int sliderMaximum) {
    const std::int64_t x = nearest(symbolRateKs * 2.25);
    const int base = NimProfile::forType(nimType).isStv0913() ? 6 : 5;
    int i = 0;
    // Example: 27,500 kS/s gives x = 61,875, and with base 5 the loop ends at i = 26. The loop can
    // stop at sliderMaximum + 1, hence the min.
    while (i <= sliderMaximum && (i + base) * 2000 <= x) {
        ++i;
    }
    return std::min(i, sliderMaximum);
}

int frequencyScanWidthItem(std::uint32_t symbolRateKs) {
    const std::uint32_t steps[] = {4000, 2000, 1000, 500, 250, 125};
    for (int i = 0; i < 6; ++i) {
        // The first step at or below the rate wins; rates under 125 get item 6.
        if (symbolRateKs >= steps[i]) {
            return i;
        }
    }
    return 6;
}

std::int64_t demodulatorSenseKhz(std::uint8_t nimType, std::int64_t khz) {
    return NimProfile::forType(nimType).demodulatorSenseKhz(khz);
}

std::int64_t ppmCorrectionKhz(std::uint32_t khz, double ppm) {
    return nearest(khz * ppm / 1'000'000.0);
}

std::int32_t carrierTargetKhz(std::uint32_t ifDemandedKhz, std::uint32_t tunerSetKhz, double ppm) {
    return static_cast<std::int32_t>(std::int64_t{ifDemandedKhz} +
                                     ppmCorrectionKhz(ifDemandedKhz, ppm) - tunerSetKhz);
}

std::int64_t foundFrequencyKhz(std::uint32_t tunerKhz, std::int32_t deviationKhz,
                               std::uint32_t ifDemandedKhz, double ppm) {
    return std::int64_t{tunerKhz} + deviationKhz - ppmCorrectionKhz(ifDemandedKhz, ppm);
}

}  // namespace receiver
