#pragma once
// Reading and changing the bit fields of the demodulator registers (boardlink/stv09xx_fields.h)
// instead of masks and shifts written out at each use. A path register's field is reached on the
// path `pathOffset` selects (0 or 512); a fixed register's field ignores it.

#include <cstdint>

#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv09xx_fields.h"

namespace boardlink {

// The field's value in a register byte.
constexpr std::uint8_t fieldOf(std::uint8_t registerValue, Field field) {
    return static_cast<std::uint8_t>((registerValue & field.Mask) >> field.Shift);
}

// The register byte with the field replaced by `value`, cut to the field's width.
constexpr std::uint8_t withField(std::uint8_t registerValue, Field field, unsigned value) {
    return static_cast<std::uint8_t>((registerValue & ~field.Mask) |
                                     ((value << field.Shift) & field.Mask));
}

// The field's bits alone, the rest of the byte clear.
constexpr std::uint8_t fieldBits(Field field, unsigned value) {
    return withField(0, field, value);
}

// Address of the field's register on the path `pathOffset` selects.
constexpr std::uint16_t fieldAddress(Field field, std::uint16_t pathOffset) {
    return field.Path ? static_cast<std::uint16_t>(field.Address - pathOffset) : field.Address;
}

// Reads the field's register at the driver's demodulator address.
bool ReadField(Stv09xxDriver& d, Field field, std::uint8_t& value, std::uint16_t pathOffset);
inline bool ReadField(Stv09xxDriver& d, Field field, std::uint8_t& value) {
    return ReadField(d, field, value, d.DemodPathOffset);
}

enum class FieldWrite {
    Always,
    IfChanged,  // a register that already holds the value is not written again
};

// Read-modify-write of one field; nothing is written after a failed read.
bool UpdateField(Stv09xxDriver& d, Field field, unsigned value, std::uint16_t pathOffset,
                 FieldWrite when = FieldWrite::Always);
inline bool UpdateField(Stv09xxDriver& d, Field field, unsigned value) {
    return UpdateField(d, field, value, d.DemodPathOffset);
}

}  // namespace boardlink
