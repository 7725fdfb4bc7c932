#include <gtest/gtest.h>

#include <vector>

#include "platform/d2xx/eeprom_user_area.h"

namespace {

// An EEPROM image whose header points at three string descriptors laid end to end.
std::vector<std::uint8_t> image(std::size_t size, std::uint8_t offset, std::uint8_t manufacturer,
                                std::uint8_t product, std::uint8_t serial) {
    std::vector<std::uint8_t> eeprom(size, 0);
    std::uint8_t at = offset;
    const std::uint8_t lengths[3] = {manufacturer, product, serial};
    for (int i = 0; i < 3; ++i) {
        eeprom[0x0E + 2 * i] = static_cast<std::uint8_t>(at | 0x80);
        eeprom[0x0F + 2 * i] = lengths[i];
        at = static_cast<std::uint8_t>(at + lengths[i]);
    }
    return eeprom;
}

TEST(EepromUserArea, SpaceBetweenTheStringsAndTheChecksum) {
    const struct {
        std::size_t size;
        std::uint8_t offset, manufacturer, product, serial;
        std::size_t expectOffset, expectSize;
    } cases[] = {
        // Offsets carry bit 7; a 128-byte part masks it away: strings from 0x1A.
        {128, 0x1A, 10, 24, 14, 0x1A + 48, 128 - 2 - (0x1A + 48)},
        // On 256- and 512-byte parts the same pointers place the strings from 0x9A.
        {256, 0x1A, 10, 24, 14, 0x9A + 48, 256 - 2 - (0x9A + 48)},
        {512, 0x1A, 10, 24, 14, 0x9A + 48, 512 - 2 - (0x9A + 48)},
        // Strings that run into the checksum leave no user area.
        {128, 0x40, 30, 30, 30, 126, 0},
    };
    for (const auto& c : cases) {
        const auto eeprom = image(c.size, c.offset, c.manufacturer, c.product, c.serial);
        const d2xx::UserAreaSpan span = d2xx::findUserArea(eeprom);
        EXPECT_EQ(span.offset, c.expectOffset) << c.size << " " << int(c.offset);
        EXPECT_EQ(span.size, c.expectSize) << c.size << " " << int(c.offset);
    }
}

TEST(EepromUserArea, MissingOrOddImageHasNoUserArea) {
    EXPECT_EQ(d2xx::findUserArea({}).size, 0u);
    const std::vector<std::uint8_t> odd(100, 0);
    EXPECT_EQ(d2xx::findUserArea(odd).size, 0u);
}

}  // namespace
