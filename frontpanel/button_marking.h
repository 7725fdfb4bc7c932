#pragma once
// The marking of the selected button of a row (Tag 1, green end colour) and of the others
// (Tag 0, grey), and a button's end colour. Kept in one place so a gradient button can take the
// colour as its end colour.

#include <QPushButton>
#include <QVariant>
#include <cstdint>

#include "platform/win_color.h"

namespace frontpanel {

inline constexpr std::uint32_t kMarkSelected = 0x008000;  // green
inline constexpr std::uint32_t kMarkOther = 0xA4A0A0;     // medium grey

inline void setEndColour(QPushButton* button, std::uint32_t bbggrr) {
    button->setProperty("EndColor", QVariant::fromValue(bbggrr));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, platform::winColor(bbggrr));
    button->setPalette(palette);
}

inline std::uint32_t endColour(const QPushButton* button) {
    return button->property("EndColor").value<std::uint32_t>();
}

inline int buttonTag(const QPushButton* button) {
    return button->property("Tag").toInt();
}

inline void markButton(QPushButton* button, bool selected) {
    button->setProperty("Tag", selected ? 1 : 0);
    setEndColour(button, selected ? kMarkSelected : kMarkOther);
}

}  // namespace frontpanel
