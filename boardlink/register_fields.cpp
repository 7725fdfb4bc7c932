/*
 * Both functions address the register through fieldAddress, so a path field lands on the path
 * `pathOffset` selects, and a failed read returns false with `value` or the register left
 * untouched.
 */
#include "boardlink/register_fields.h"

namespace boardlink {

bool ReadField(Stv09xxDriver& d, Field field, std::uint8_t& value, std::uint16_t pathOffset) {
    std::uint8_t byte = 0;
    if (!d.Read_register(d.DemodAddress, fieldAddress(field, pathOffset), byte)) {
        return false;
    }
    value = fieldOf(byte, field);
    return true;
}

bool UpdateField(Stv09xxDriver& d, Field field, unsigned value, std::uint16_t pathOffset,
                 FieldWrite when) {
    const std::uint16_t address = fieldAddress(field, pathOffset);
    std::uint8_t current = 0;
    if (!d.Read_register(d.DemodAddress, address, current)) {
        return false;
    }
    const std::uint8_t next = withField(current, field, value);
    // Only IfChanged skips the write; with Always the byte is written back even when the new field
    // value equals the old one.
    if (when == FieldWrite::IfChanged && next == current) {
        return true;
    }
    return d.Write_register(d.DemodAddress, address, next);
}

}  // namespace boardlink
