#pragma once
// Picks the driver backend once at start-up from KELVARIONE_BOARD:
// unset or "usb" = real boards through libftdi1, "sim" = the simulator's default scenario,
// "sim:FILE" = the simulator with that scenario file. The default scenario's station plays
// kStationStreamFile from the program's folder when it is there, else a built-in multiplex.

#include <memory>
#include <string>

#include "platform/d2xx/d2xx.h"

namespace app {

inline constexpr const char* kStationStreamFile = "qo100-station.ts";

struct BoardBackend {
    std::unique_ptr<d2xx::Library> library;
    bool simulated = false;
    std::string error;  // set when no backend could be built
};

// `board` is the value of KELVARIONE_BOARD (null when unset), `trace` of KELVARIONE_SIM_TRACE.
BoardBackend createBoardBackend(const char* board, const char* trace);
BoardBackend createBoardBackendFromEnvironment();

}  // namespace app
