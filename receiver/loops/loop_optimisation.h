#pragma once
// The DVB-S carrier-loop exponents and the automatic baseband gain's thresholds for a symbol
// rate, by NIM family.

#include <cstdint>

namespace receiver {

struct LoopChoice {
    int Alpha = 9;
    int Beta = 9;
    std::uint16_t Agc1High = 0;
    std::uint16_t Agc2High = 0;
    std::uint16_t Agc1Low = 0;
};

// srSps in S/s; lowSr: the low-symbol-rate mode is on.
LoopChoice OptimiseFor(std::uint32_t srSps, std::uint8_t nimType, bool lowSr);

// OptimiseParametres: the loop sliders' positions, in the order they are set (alpha exponent,
// beta exponent, QPSK PLL correction), and the baseband gain's thresholds. With the automatic
// correction off the three sliders go to 9 whatever the rate; the thresholds follow the rate
// either way.
struct LoopSliders {
    int Alpha = 9;
    int Beta = 9;
    int PllCorrection = 9;
    std::uint16_t Agc2High = 0;
    std::uint16_t Agc1High = 0;
    std::uint16_t Agc1Low = 0;
};
LoopSliders OptimiseParametres(std::uint32_t srSps, std::uint8_t nimType, bool lowSr,
                               bool autoPllCorrection);

}  // namespace receiver
