#include <gtest/gtest.h>

#include "receiver/loops/loop_optimisation.h"

using receiver::OptimiseFor;

namespace {

TEST(LoopOptimisation, ExponentsAndThresholdsByBandAndFamily) {
    struct Case {
        std::uint32_t sr;
        std::uint8_t nim;
        int alpha;
        int beta;
        std::uint16_t agc1High;
    } const cases[] = {
        {100'000, 5, 13, 11, 28000},   // the first band ends at 100000
        {100'001, 5, 10, 9, 28000},    //
        {250'000, 5, 10, 9, 12000},    // QO-100 narrow band on the STV0910
        {250'000, 2, 11, 9, 12000},    // the STV0913
        {250'000, 1, 13, 9, 12000},    // the STV0903
        {3'999'999, 1, 10, 9, 20000},  //
        {4'000'000, 1, 10, 9, 28000},  //
        {10'000'000, 5, 9, 9, 35000},  // every NIM alike from 10 MS/s
        {10'000'000, 2, 9, 9, 35000},  //
        {27'500'000, 1, 9, 9, 35000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sr) + " on " + std::to_string(c.nim));
        const auto choice = OptimiseFor(c.sr, c.nim, false);
        EXPECT_EQ(choice.Alpha, c.alpha);
        EXPECT_EQ(choice.Beta, c.beta);
        EXPECT_EQ(choice.Agc1High, c.agc1High);
        EXPECT_EQ(choice.Agc1Low, 0);
    }
    // The AGC2 threshold: 290 in the second band, else the quadratic's low 16 bits.
    EXPECT_EQ(OptimiseFor(120'000, 5, false).Agc2High, 290);
    EXPECT_EQ(OptimiseFor(1'000'000, 5, false).Agc2High, 31786);
    EXPECT_EQ(OptimiseFor(27'500'000, 5, false).Agc2High, 64758);
    EXPECT_EQ(OptimiseFor(20'000, 5, true).Agc2High, 2033);  // -8000 + 10034 - 0.77
}

TEST(LoopOptimisation, SlidersFollowTheRateOnlyWithTheAutomaticCorrection) {
    struct Case {
        std::uint32_t sr;
        std::uint8_t nim;
        bool automatic;
        int alpha, beta, pll;
    } const cases[] = {
        {100'000, 5, true, 13, 11, 13},  // the QPSK correction takes alpha, not beta
        {100'000, 5, false, 9, 9, 9},    //
        {250'000, 1, true, 13, 9, 13},   //
        {250'000, 1, false, 9, 9, 9},    //
        {27'500'000, 2, true, 9, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sr) + " on " + std::to_string(c.nim) +
                     (c.automatic ? " auto" : " manual"));
        const receiver::LoopSliders s =
            receiver::OptimiseParametres(c.sr, c.nim, false, c.automatic);
        EXPECT_EQ(s.Alpha, c.alpha);
        EXPECT_EQ(s.Beta, c.beta);
        EXPECT_EQ(s.PllCorrection, c.pll);
        // The gain thresholds follow the rate whatever the box says.
        const auto choice = OptimiseFor(c.sr, c.nim, false);
        EXPECT_EQ(s.Agc1High, choice.Agc1High);
        EXPECT_EQ(s.Agc2High, choice.Agc2High);
        EXPECT_EQ(s.Agc1Low, 0);
    }
    // The low-rate box reaches the AGC2 threshold.
    EXPECT_EQ(receiver::OptimiseParametres(20'000, 5, true, false).Agc2High, 2033);
}

}  // namespace
