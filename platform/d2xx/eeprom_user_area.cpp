#include "platform/d2xx/eeprom_user_area.h"

#include <algorithm>

namespace d2xx {

UserAreaSpan findUserArea(std::span<const std::uint8_t> eeprom) {
    const std::size_t size = eeprom.size();
    // Too small to hold the header, or not a power of two: no usable user area.
    if (size < 0x20 || (size & (size - 1)) != 0) {
        return {};
    }
    // Bytes 0x0E..0x13 hold offset and length (in bytes, header included) of the
    // manufacturer, product and serial-number string descriptors.
    std::size_t stringsEnd = 0x1A;
    for (std::size_t pointer = 0x0E; pointer <= 0x12; pointer += 2) {
        const std::size_t length = eeprom[pointer + 1];
        if (length == 0) {
            continue;
        }
        const std::size_t offset = eeprom[pointer] & (size - 1);
        stringsEnd = std::max(stringsEnd, offset + length);
    }
    const std::size_t checksumAt = size - 2;
    if (stringsEnd >= checksumAt) {
        return {checksumAt, 0};
    }
    return {stringsEnd, checksumAt - stringsEnd};
}

}  // namespace d2xx
