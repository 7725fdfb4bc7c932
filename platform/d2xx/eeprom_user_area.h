#pragma once
// Where the user area of an FT2232H EEPROM lies: the space after the descriptor strings,
// up to the checksum word at the end.

#include <cstddef>
#include <cstdint>
#include <span>

namespace d2xx {

struct UserAreaSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

UserAreaSpan findUserArea(std::span<const std::uint8_t> eeprom);

}  // namespace d2xx
