/*
 * Picks DVB-S carrier-loop exponents and AGC thresholds for a symbol rate. OptimiseFor finds the
 * rate's band in a fixed table and the NIM family from the profile. OptimiseParametres turns that
 * choice into slider positions and applies the loop exponents only when automatic PLL correction
 * is on.
 */
#include "receiver/loops/loop_optimisation.h"

#include <cmath>

#include "receiver/startup/nim_profile.h"

namespace receiver {

namespace {

// Outside 100001..146999 S/s the AGC2 threshold is a quadratic in the rate, of which only the
// low 16 bits of the rounded value are kept: the original curve, bits and all.
std::uint16_t quadraticThreshold(std::uint32_t srSps, bool lowSr) {
    // Example: 100000 S/s with lowSr off gives -10000 + 17980 + 18.183 = 7998.183, which rounds to
    // 7998.
    const long double sr = srSps;
    const long double value = lowSr ? -2e-05L * sr * sr + 0.5017L * sr - 0.7719L
                                    : -1e-06L * sr * sr + 0.1798L * sr + 18.183L;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::llroundl(value)) & 0xFFFF);
}

}  // namespace

LoopChoice OptimiseFor(std::uint32_t sr, std::uint8_t nimType, bool lowSr) {
    enum Family { A, B, C };
    const NimProfile nim = NimProfile::forType(nimType);
    // STV0913 is family A, STV0910 family B and every other NIM family C; only B has its own beta
    // column, and the others get 9.
    const Family family = nim.isStv0913() ? A : nim.isStv0910() ? B : C;
    struct Band {
        std::uint32_t upTo;
        int alphaA, alphaB, betaB, alphaC;
        std::uint16_t agc1High;
        bool quadratic;
    };
    static const Band bands[] = {
        {100'000, 12, 13, 11, 15, 28000, true},   {146'999, 12, 10, 9, 15, 28000, false},
        {159'999, 12, 10, 9, 15, 12000, true},    {259'999, 11, 10, 9, 13, 12000, true},
        {1'999'999, 10, 11, 11, 12, 14000, true}, {3'999'999, 9, 11, 11, 10, 20000, true},
        {9'999'999, 9, 11, 11, 10, 28000, true},  {0xFFFFFFFF, 9, 9, 9, 9, 35000, true},
    };
    // Bands rise in order and the first whose upTo is at least sr wins; the last ends at
    // 0xFFFFFFFF, so every rate finds one. For 150000 S/s the third band wins, giving an AGC1 high
    // of 12000 and the quadratic AGC2 threshold.
    const Band* band = &bands[0];
    for (const Band& b : bands) {
        band = &b;
        if (sr <= b.upTo) {
            break;
        }
    }
    LoopChoice choice;
    choice.Alpha = family == A ? band->alphaA : family == B ? band->alphaB : band->alphaC;
    choice.Beta = family == B ? band->betaB : 9;
    choice.Agc1High = band->agc1High;
    // Only the 100001..146999 band uses the fixed 290.
    choice.Agc2High = band->quadratic ? quadraticThreshold(sr, lowSr) : 290;
    return choice;
}

LoopSliders OptimiseParametres(std::uint32_t srSps, std::uint8_t nimType, bool lowSr,
                               bool autoPllCorrection) {
    const LoopChoice choice = OptimiseFor(srSps, nimType, lowSr);
    LoopSliders s;
    s.Agc2High = choice.Agc2High;
    s.Agc1High = choice.Agc1High;
    // Agc1Low is copied from LoopChoice's default of 0, because OptimiseFor never sets it.
    s.Agc1Low = choice.Agc1Low;
    if (autoPllCorrection) {
        s.Alpha = choice.Alpha;
        s.Beta = choice.Beta;
        s.PllCorrection = choice.Alpha;
    }
    return s;
}

}  // namespace receiver
