#pragma once
// The window's debug and register panels, found by their object names.

#include <QObject>

#include "frontpanel/debug_panel.h"
#include "frontpanel/register_panel.h"
#include "tests/window_view.h"

namespace kvtest {

inline frontpanel::DebugPanel* debugPanel(const QObject& form) {
    return control<frontpanel::DebugPanel>(form, "PanelDebug");
}

inline frontpanel::RegisterPanel* registerPanel(const QObject& form) {
    return control<frontpanel::RegisterPanel>(form, "RegisterPanel");
}

}  // namespace kvtest
