#include "sim/usb/ft2232h_eeprom.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t kSize = 256;
constexpr std::size_t kHeaderEnd = 0x1A;  // the strings may start here
constexpr std::size_t kChecksumAt = kSize - 2;

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A USB string descriptor: length, type 3, UTF-16LE (the strings here are ASCII).
std::vector<std::uint8_t> stringDescriptor(const std::string& text) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

}  // namespace

EepromImage ft2232hEeprom(const EepromStrings& strings, const std::vector<std::uint8_t>& userArea) {
    EepromImage image;
    std::vector<std::uint8_t>& b = image.bytes;
    b.assign(kSize, 0xFF);
    std::fill(b.begin(), b.begin() + kHeaderEnd, 0);
    put16(b, 0x02, 0x0403);  // vendor
    put16(b, 0x04, 0x6010);  // product
    put16(b, 0x06, 0x0700);  // bcdDevice: FT2232H
    b[0x08] = 0x80;          // bus powered
    b[0x09] = 0xFA;          // 500 mA in 2 mA units
    b[0x0A] = 0x08;          // serial number enabled
    b[0x18] = 0x56;          // 93C56

    const std::vector<std::uint8_t> descriptors[] = {stringDescriptor(strings.manufacturer),
                                                     stringDescriptor(strings.product),
                                                     stringDescriptor(strings.serial)};
    std::size_t stringBytes = 0;
    for (const auto& d : descriptors) {
        stringBytes += d.size();
    }
    // The strings end where the user area must start for it to keep its size.
    const std::size_t room = kChecksumAt - kHeaderEnd;
    const std::size_t wanted = std::min(userArea.size(), room - std::min(room, stringBytes));
    std::size_t at = kChecksumAt - wanted - std::min(room, stringBytes);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& d = descriptors[i];
        const std::size_t n = std::min(d.size(), kChecksumAt - at);
        b[0x0E + 2 * i] = static_cast<std::uint8_t>(at);
        b[0x0F + 2 * i] = static_cast<std::uint8_t>(n);
        std::copy_n(d.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    }
    image.userAreaBytes = kChecksumAt - at;
    std::copy_n(userArea.begin(), std::min(userArea.size(), image.userAreaBytes),
                b.begin() + static_cast<std::ptrdiff_t>(at));

    // Each word in turn XORed in and the sum rotated left by one, from 0xAAAA.
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t i = 0; i < kChecksumAt; i += 2) {
        checksum ^= static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    put16(b, kChecksumAt, checksum);
    return image;
}

}  // namespace sim
