#pragma once
// The LNB supply lines and the 22 kHz tone: which GPIO bits and DiSEqC registers serve which
// output of which board.

#include <cstdint>

namespace boardlink {

// Voltage of an LNB choice item: 0, 13 or 18.
std::uint8_t lnbVoltageOfItem(int item);
// The high GPIO value for output A (only bits 4 and 7 are taken).
std::uint8_t lnbHighGpioValue(int item);
// The low GPIO upper bits for output B.
std::uint8_t lnbLowGpioValue(int item);

struct ToneRegisters {
    std::uint16_t divider;
    std::uint16_t control;
};
// The DiSEqC registers of the tone for this NIM and output.
ToneRegisters toneRegisters(std::uint8_t nimType, bool outputB);
// 32 x 22 kHz from the master clock, to the nearest step.
std::uint8_t toneDivider(std::uint32_t masterClockHz);

inline constexpr std::uint8_t kToneOff = 2;
inline constexpr std::uint8_t kToneContinuous = 0;

}  // namespace boardlink
