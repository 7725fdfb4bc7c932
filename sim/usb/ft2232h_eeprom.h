#pragma once
// The 256-byte EEPROM (93C56) of an emulated FT2232H: header, string descriptors, the board's
// user area right after the strings, and the checksum libftdi1 checks.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct EepromStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The image holds the user area in full when it fits after the strings; otherwise it holds
// what fits, and userAreaBytes says how much that is.
struct EepromImage {
    std::vector<std::uint8_t> bytes;
    std::size_t userAreaBytes = 0;
};

EepromImage ft2232hEeprom(const EepromStrings& strings, const std::vector<std::uint8_t>& userArea);

}  // namespace sim
