#include <gtest/gtest.h>

#include "receiver/tuning/tuning_logic.h"

using namespace receiver;

namespace {

TEST(TuningPlan, FromTheEntryToTheTunerTarget) {
    const struct {
        std::uint32_t entered, offset;
        bool minus;
        std::uint32_t rateKs;
        std::uint8_t nimType;
        double ppm;
        std::uint32_t ifKhz, target;
        std::int32_t narrowHz;
        bool inRange;
    } cases[] = {
        // QO-100 narrow-band station through a 9750 MHz LNB on the STV0910 NIM.
        {10'491'500, 9'750'000, true, 1500, 5, 0, 741'500, 740'750, -750'000, true},
        // The sum lands above every NIM's range.
        {10'491'500, 9'750'000, false, 1500, 5, 0, 20'241'500, 20'240'750, -750'000, false},
        // An offset larger than the frequency gives the positive difference.
        {1'000'000, 1'200'000, true, 27500, 1, 0, 200'000, 200'000, 0, false},
        // 333 kS/s below 900 MHz: 500 Hz per kS/s, Round(-166.5) = -166.
        {800'000, 0, true, 333, 5, 0, 800'000, 799'834, -166'500, true},
        // 250 kS/s on NimType 2: 800 Hz per kS/s; NimType 1 keeps 500.
        {1'255'000, 0, true, 250, 2, 0, 1'255'000, 1'254'800, -200'000, true},
        {1'255'000, 0, true, 250, 1, 0, 1'255'000, 1'254'875, -125'000, true},
        // 100 kS/s on NimType 5: 1500 Hz per kS/s.
        {1'255'000, 0, true, 100, 5, 0, 1'255'000, 1'254'850, -150'000, true},
        // 2400 kS/s at 900 MHz is narrow, 2401 is not.
        {900'000, 0, true, 2400, 5, 0, 900'000, 898'800, -1'200'000, true},
        {900'000, 0, true, 2401, 5, 0, 900'000, 900'000, 0, true},
        // A narrow signal below the NIM's minimum is tuned at the minimum with no offset.
        {600'000, 0, true, 1000, 1, 0, 600'000, 650'000, 0, true},
        // Just above the minimum: the offset shrinks to what the range allows.
        {650'100, 0, true, 1000, 1, 0, 650'100, 650'000, -100'000, true},
        // ppm correction after the offset: +20 ppm of 1,254,250 kHz = 25.085 kHz.
        {1'255'000, 0, true, 1500, 5, 20.0, 1'255'000, 1'254'275, -750'000, true},
        // A rate of 0 does not divide.
        {1'255'000, 0, true, 0, 5, 0, 1'255'000, 1'255'000, 0, true},
    };
    for (const auto& c : cases) {
        TuningInput in;
        in.enteredKhz = c.entered;
        in.lnbOffsetKhz = c.offset;
        in.offsetSubtracted = c.minus;
        in.symbolRateKs = c.rateKs;
        in.nimType = c.nimType;
        in.ppm = c.ppm;
        in.rangeMinKhz = c.nimType == 5 ? 144'000 : 650'000;
        in.rangeMaxKhz = c.nimType == 5 ? 2'450'000 : 2'600'000;
        const TuningPlan plan = planTuning(in);
        EXPECT_EQ(plan.ifDemandedKhz, c.ifKhz) << c.entered << " " << c.rateKs;
        EXPECT_EQ(plan.tunerTargetKhz, c.target) << c.entered << " " << c.rateKs;
        EXPECT_EQ(plan.narrowOffsetHz, c.narrowHz) << c.entered << " " << c.rateKs;
        EXPECT_EQ(plan.inRange, c.inRange) << c.entered << " " << c.rateKs;
    }
}

TEST(SymbolRateLimits, CaptureBandwidthAndScanWidth) {
    const struct {
        std::uint32_t rate;
        std::uint16_t limit;
    } limits[] = {{500, 125}, {501, 83}, {5000, 833}, {5001, 1667}, {27500, 9166}, {30000, 9360}};
    for (const auto& c : limits) {
        EXPECT_EQ(captureLimit(c.rate), c.limit) << c.rate;
    }
    EXPECT_EQ(bandwidthPosition(27500, 1, 31), 26);  // 61875 kHz -> 62 MHz
    EXPECT_EQ(bandwidthPosition(1500, 1, 31), 0);
    EXPECT_EQ(bandwidthPosition(45000, 5, 31), 31);  // clamps to the slider
    EXPECT_EQ(bandwidthPosition(27500, 2, 44), 25);
    const struct {
        std::uint32_t rate;
        int item;
    } widths[] = {{4000, 0}, {3999, 1}, {1000, 2}, {500, 3}, {250, 4}, {125, 5}, {124, 6}};
    for (const auto& c : widths) {
        EXPECT_EQ(frequencyScanWidthItem(c.rate), c.item) << c.rate;
    }
}

TEST(PpmCorrection, TheCrystalErrorAndWhatFollowsFromIt) {
    // The correction rounds half to even, as every retune has always done.
    const struct {
        std::uint32_t khz;
        double ppm;
        std::int64_t correctionKhz;
    } corrections[] = {
        {1'255'000, 0.0, 0},     {1'255'000, 20.0, 25}, {1'255'000, -20.0, -25},
        {1'254'250, 20.0, 25},   {1'250'000, 2.0, 2},   {1'750'000, 2.0, 4},
        {2'450'000, 99.99, 245}, {650'000, -9.99, -6},  {0, 50.0, 0},
    };
    for (const auto& c : corrections) {
        EXPECT_EQ(ppmCorrectionKhz(c.khz, c.ppm), c.correctionKhz) << c.khz << " " << c.ppm;
    }

    // The carrier is expected where the corrected IF falls against the frequency the tuner set;
    // the frequency found is the tuner's read-back and the deviation, less the same correction.
    const struct {
        std::uint32_t ifKhz, tunerSetKhz;
        double ppm;
        std::int32_t targetKhz;
        std::uint32_t tunerReadKhz;
        std::int32_t deviationKhz;
        std::int64_t foundKhz;
    } targets[] = {
        {1'255'000, 1'255'000, 0.0, 0, 1'255'000, 3, 1'255'003},
        // A narrow signal tuned 200 kHz below with a +40 ppm crystal: the tuner was asked for
        // 50 kHz more.
        {1'255'000, 1'254'850, 40.0, 200, 1'254'850, 200, 1'255'000},
        {1'255'000, 1'254'750, -40.0, 200, 1'254'750, 200, 1'255'000},
        // The tuner set a little off what it was asked for.
        {741'500, 741'537, 10.0, -30, 741'537, -30, 741'500},
    };
    for (const auto& c : targets) {
        EXPECT_EQ(carrierTargetKhz(c.ifKhz, c.tunerSetKhz, c.ppm), c.targetKhz)
            << c.ifKhz << " " << c.ppm;
        EXPECT_EQ(foundFrequencyKhz(c.tunerReadKhz, c.deviationKhz, c.ifKhz, c.ppm), c.foundKhz)
            << c.ifKhz << " " << c.ppm;
    }
}

}  // namespace
