#pragma once
// The window's debug, playback and register panels, station and band-plan panels, lamps and
// picture buttons, found by their object names.

#include <QObject>

#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "frontpanel/band_plan_panel.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/external_displays_link.h"
#include "frontpanel/lock_status_panel.h"
#include "frontpanel/measurements_panel.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/reports_panel.h"
#include "frontpanel/settings_load_panel.h"
#include "frontpanel/station_panel.h"
#include "frontpanel/stream_outputs_panel.h"
#include "frontpanel/tick_display.h"
#include "frontpanel/ts_reader_link.h"
#include "frontpanel/window_views.h"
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

inline frontpanel::ReportsPanel* reportsPanel(const QObject& form) {
    return control<frontpanel::ReportsPanel>(form, "ReportsPanel");
}

inline frontpanel::StreamOutputsPanel* streamOutputs(const QObject& form) {
    return control<frontpanel::StreamOutputsPanel>(form, "StreamOutputsPanel");
}

inline frontpanel::LockStatusPanel* lockStatusPanel(const QObject& form) {
    return control<frontpanel::LockStatusPanel>(form, "LockStatusPanel");
}

inline frontpanel::MeasurementsPanel* measurementsPanel(const QObject& form) {
    return control<frontpanel::MeasurementsPanel>(form, "MeasurementsPanel");
}

inline frontpanel::SettingsLoadPanel* settingsLoadPanel(const QObject& form) {
    return control<frontpanel::SettingsLoadPanel>(form, "SettingsLoadPanel");
}

inline frontpanel::StationPanel& stationPanel(const QObject& form) {
    return *control<frontpanel::StationPanel>(form, "StationPanel");
}

inline frontpanel::BandPlanPanel& bandPlanPanel(const QObject& form) {
    return *control<frontpanel::BandPlanPanel>(form, "BandPlanPanel");
}

// The measurement tick: it shows the core's readings and counts what it shows.
inline frontpanel::TickDisplay& tickDisplay(const QObject& form) {
    return *control<frontpanel::TickDisplay>(form, "TickDisplay");
}

// The TS reader, its shared counters and its sinks.
inline frontpanel::TsReaderLink& tsReaderLink(const QObject& form) {
    return *control<frontpanel::TsReaderLink>(form, "TsReaderLink");
}

// The external displays the window found at start-up.
inline const receiver::Displays& externalDisplays(const QObject& form) {
    return control<frontpanel::ExternalDisplaysLink>(form, "ExternalDisplaysLink")
        ->externalDisplays();
}

// Whether the window's lamp of that name is lit.
inline bool lampOn(const QObject& form, const char* name) {
    return control<controls::PictureLed>(form, name)->isOn();
}

// Whether the window's picture button of that name is down.
inline bool pressed(const QObject& form, const char* name) {
    return control<controls::PictureButton>(form, name)->isPressed();
}

inline frontpanel::WindowViews& windowViews(const QObject& form) {
    return *control<frontpanel::WindowViews>(form, "WindowViews");
}

}  // namespace kvtest
