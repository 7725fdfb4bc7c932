#pragma once
// The English captions laid over the form's French design captions, and the window title that
// names the detected NIM's tuning range.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace frontpanel {

struct Caption {
    const char* control;  // the control's object name
    const char* text;
};

std::span<const Caption> englishCaptions();

// Nothing for NIM type 0 (or an unknown one): the design title stays.
std::optional<QString> windowTitleFor(std::uint8_t nimType);

}  // namespace frontpanel
