#pragma once
// The marking of the selected button of a row (Tag 1, green end colour) and of the others
// (Tag 0, grey), kept in one place: the gradient button paints its face from its end colour.

#include <cstdint>

#include "controls/color_buttons.h"
#include "platform/win_color.h"

namespace frontpanel {

inline constexpr std::uint32_t kMarkSelected = 0x008000;  // green
inline constexpr std::uint32_t kMarkOther = 0xA4A0A0;     // medium grey

// A button's end colour, 0x00BBGGRR.
inline std::uint32_t endColour(const controls::TzGradBtn* button) {
    const QColor colour = button->EndColor();
    return static_cast<std::uint32_t>(colour.red()) |
           static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

inline int buttonTag(const controls::TzGradBtn* button) {
    return button->Tag;
}

inline void markButton(controls::TzGradBtn* button, bool selected) {
    button->Tag = selected ? 1 : 0;
    button->setEndColor(platform::winColor(selected ? kMarkSelected : kMarkOther));
}

}  // namespace frontpanel
