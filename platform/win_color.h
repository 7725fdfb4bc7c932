#pragma once
// Colours are written as Windows colour values, 0x00BBGGRR; this is the one place that turns
// them into Qt colours.

#include <QColor>
#include <cstdint>

namespace platform {

inline QColor winColor(std::uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

}  // namespace platform
