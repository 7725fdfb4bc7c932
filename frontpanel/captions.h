#pragma once
// The captions of the controls that exist in both languages: the form's French design captions
// and the English set laid over them, with the window titles.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace frontpanel {

enum class CaptionLanguage { French, English };

struct Caption {
    const char* control;  // the control's object name
    const char* english;
    const char* french;  // the design caption

    const char* text(CaptionLanguage language) const {
        return language == CaptionLanguage::English ? english : french;
    }
};

std::span<const Caption> captionTable();

// The form's design title.
QString designWindowTitle();

// Nothing for NIM type 0 (or an unknown one): the design title stays.
std::optional<QString> windowTitleFor(std::uint8_t nimType);

}  // namespace frontpanel
