#pragma once
// The window's debug, playback and register panels, lamps and picture buttons, found by their
// object names.

#include <QObject>

#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/register_panel.h"
#include "tests/window_view.h"

namespace kvtest {

inline frontpanel::DebugPanel* debugPanel(const QObject& form) {
    return control<frontpanel::DebugPanel>(form, "PanelDebug");
}

inline frontpanel::PlaybackPanel* playbackPanel(const QObject& form) {
    return control<frontpanel::PlaybackPanel>(form, "PlaybackPanel");
}

inline frontpanel::RegisterPanel* registerPanel(const QObject& form) {
    return control<frontpanel::RegisterPanel>(form, "RegisterPanel");
}

// Whether the window's lamp of that name is lit.
inline bool lampOn(const QObject& form, const char* name) {
    return control<controls::PictureLed>(form, name)->isOn();
}

// Whether the window's picture button of that name is down.
inline bool pressed(const QObject& form, const char* name) {
    return control<controls::PictureButton>(form, name)->isPressed();
}

}  // namespace kvtest
