/*
 * Maps a chosen frame length, pilot setting and MODCOD number to the 4-bit field and the one
 * MODCOD-list register that enables it. The fixed sixteen-register lists and the send order sit
 * beside these helpers. A caller writes a full list or the stop list first, then applies
 * SingleModcodWrite's single register on top of the stop list.
 */
#include "receiver/fec/modcod_lists.h"

namespace receiver {

const ModcodList kModcodStopList = {0xFF, 0xF7, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xBF,
                                    0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const ModcodList kModcodFullList0903 = {0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
const std::array<std::uint8_t, 16> kFullListOrder0903 = {0,  1, 2, 3,  4,  5,  6,  7,
                                                         10, 8, 9, 11, 12, 13, 14, 15};
// MODCODLST0 stays as in the other lists (0xFF): no MODCOD lives in its high nibble's place.
const ModcodList kModcodFullList0910 = {0xFF, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F};

std::uint8_t ModcodCode4Bits(int frameItem, int pilotsItem) {
    // Frame item 0 gives 13 or 14 and frame item 1 gives 7 or 11, depending on the pilots item.
    // For example, frame 1 with pilots 1 gives 4*2+3 = 11.
    return static_cast<std::uint8_t>(frameItem == 0 ? 13 + pilotsItem : 4 * (pilotsItem + 1) + 3);
}

std::optional<ModcodWrite> SingleModcodWrite(int m, std::uint8_t code) {
    if (m < 1 || m > 28) {
        return std::nullopt;
    }
    // Two MODCODs share each register, counted down from index 15: odd m goes in the high nibble
    // and even m in the low one. For example, m=5 gives index 13 and, with code 0xD, the value
    // 0xDF.
    const auto index = static_cast<std::uint8_t>(15 - m / 2);
    std::uint8_t value = 0;
    // For these MODCODs the other nibble is not left at 0xF, and some mask the code before
    // shifting it.
    switch (m) {
        case 10:
        case 16:
            value = code | 0xB0;
            break;
        case 11:
        case 17:
            value = static_cast<std::uint8_t>(((code & 0x0B) << 4) | 0x0F);
            break;
        case 22:
            value = code | 0x30;
            break;
        case 23:
            value = static_cast<std::uint8_t>(((code & 0x03) << 4) | 0x0F);
            break;
        case 28:
            value = static_cast<std::uint8_t>((code & 0x03) | 0xF4);
            break;
        default:
            value = m % 2 == 1 ? static_cast<std::uint8_t>((code << 4) | 0x0F)
                               : static_cast<std::uint8_t>(code | 0xF0);
    }
    return ModcodWrite{index, value};
}

}  // namespace receiver
