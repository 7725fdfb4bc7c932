#include "board_backend.h"

#include <cstdlib>

#include "d2xx/ftdi_backend.h"
#include "scenario.h"
#include "sim_library.h"

namespace frontpanel {

BoardBackend createBoardBackend(const char* board, const char* trace) {
    BoardBackend backend;
    // A null pointer counts as an empty choice, which selects USB.
    const std::string choice = board != nullptr ? board : "";
    if (choice.empty() || choice == "usb") {
        backend.library = d2xx::createFtdiLibrary();
        return backend;
    }
    // rfind at position 0 is a prefix test, so "simx" is rejected while "sim:" is accepted.
    if (choice != "sim" && choice.rfind("sim:", 0) != 0) {
        backend.error =
            "KELVARIONE_BOARD=" + choice + ": expected \"usb\", \"sim\" or \"sim:<scenario file>\"";
        return backend;
    }
    std::optional<sim::Scenario> scenario;
    if (choice == "sim") {
        scenario = sim::defaultScenario();
    } else {
        // substr(4) strips "sim:"; loadScenario fills backend.error when it fails.
        scenario = sim::loadScenario(choice.substr(4), backend.error);
        if (!scenario) {
            return backend;
        }
    }
    auto library = std::make_unique<sim::SimLibrary>(*scenario);
    // A null or empty trace name means no trace; a trace that cannot be opened discards the
    // simulator.
    if (trace != nullptr && *trace != '\0' && !library->traceTo(trace)) {
        backend.error = std::string(trace) + ": the simulator trace file cannot be opened";
        return backend;
    }
    backend.library = std::move(library);
    backend.simulated = true;
    return backend;
}

BoardBackend createBoardBackendFromEnvironment() {
    return createBoardBackend(std::getenv("KELVARIONE_BOARD"), std::getenv("KELVARIONE_SIM_TRACE"));
}

}  // namespace frontpanel
