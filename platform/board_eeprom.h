#pragma once
// The tuner calibration block that the board keeps at the start of its EEPROM user area: 14
// bytes, scrambled under an eight-digit key. Decoded, characters 9 to 12 hold the error in
// hundredths of a ppm (sign allowed) and characters 13 and 14 read "99".

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

inline constexpr std::array<std::int32_t, 8> PpmKeyDigits = {3, 1, 4, 1, 5, 9, 2, 6};

// The 14-byte block for a calibration of `ppm`, as a board is written. Four characters hold
// the value: -9.99 to 99.99.
std::vector<std::uint8_t> encodePpmBlock(double ppm);

}  // namespace platform
