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

}  // namespace receiver
