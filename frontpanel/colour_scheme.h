#pragma once
// The front panel's colour scheme: which control takes which colour, as a table the window
// applies at start-up and tests can walk.

#include <cstdint>
#include <span>

namespace frontpanel {

enum class SchemeRole {
    Background,  // the control's (or group's) background
    Face,        // a switch's face
    Text,        // the text's colour
};

struct SchemeColour {
    const char* control;   // the control's object name
    std::uint32_t bbggrr;  // 0x00BBGGRR
    SchemeRole role;
};

std::span<const SchemeColour> colourScheme();

}  // namespace frontpanel
