#include "platform/board_eeprom.h"

#include <cmath>
#include <cstdio>

namespace platform {

std::vector<std::uint8_t> encodePpmBlock(double ppm) {
    const long hundredths = std::lround(ppm * 100.0);
    char text[8];
    std::snprintf(text, sizeof text, "%04ld", hundredths);
    std::vector<std::uint8_t> block(14);
    // The first eight bytes only carry the key's offsets: any values in 24..237 keep the
    // scrambled bytes that follow inside one byte.
    for (int i = 0; i < 8; ++i) {
        block[i] = static_cast<std::uint8_t>(0x60 + 11 * i);
    }
    const char plain[6] = {text[0], text[1], text[2], text[3], '9', '9'};
    for (int i = 8; i < 14; ++i) {
        const int offset = block[i - 8] - 2 * (PpmKeyDigits[i - 8] + 48);
        block[i] = static_cast<std::uint8_t>(2 * plain[i - 8] + offset);
    }
    return block;
}

}  // namespace platform
