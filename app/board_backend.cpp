/*
 * Turns a board choice into a driver library: empty or "usb" gives the real USB backend, "sim"
 * gives the simulator with its default scenario, "sim:FILE" gives the simulator with a loaded
 * scenario, and anything else only an error text. The simulator path then attaches an optional
 * trace file and picture output and marks the result simulated. On every failure `library` stays
 * null and `error` says why, so callers test `library` alone.
 */
#include "app/board_backend.h"

#include <cstdlib>
#include <filesystem>

#include "platform/d2xx/ftdi_backend.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"

namespace app {

BoardBackend createBoardBackend(const char* board, const char* trace) {
    BoardBackend backend;
    const std::string choice = board != nullptr ? board : "";
    if (choice.empty() || choice == "usb") {
        backend.library = d2xx::createFtdiLibrary();
        return backend;
    }
    // rfind with position 0 is a prefix test: "sim:x" passes, while "simulate" or "sims" fall
    // through to the error.
    if (choice != "sim" && choice.rfind("sim:", 0) != 0) {
        backend.error =
            "KELVARIONE_BOARD=" + choice + ": expected \"usb\", \"sim\" or \"sim:<scenario file>\"";
        return backend;
    }
    std::optional<sim::Scenario> scenario;
    if (choice == "sim") {
        scenario = sim::defaultScenario();
        // The default stations play the stream file beside the program when there is one.
        std::error_code ec;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            const auto stream = program.parent_path() / kStationStreamFile;
            if (std::filesystem::is_regular_file(stream, ec)) {
                // Every signal in the first board's sky gets the same stream path, one entry per
                // signal.
                scenario->boards[0].transportStreams.assign(scenario->boards[0].sky.size(),
                                                            stream.string());
            }
        }
    } else {
        // substr(4) drops the "sim:" prefix. backend.error is passed for the loader to fill, and
        // an empty optional returns with library still null.
        scenario = sim::loadScenario(choice.substr(4), backend.error);
        if (!scenario) {
            return backend;
        }
    }
    auto library = std::make_unique<sim::SimLibrary>(*scenario);
    // An empty trace value counts as unset, but a trace that cannot be opened fails the whole
    // backend rather than running untraced.
    if (trace != nullptr && *trace != '\0' && !library->traceTo(trace)) {
        backend.error = std::string(trace) + ": the simulator trace file cannot be opened";
        return backend;
    }
    if (const char* pictures = std::getenv("KELVARIONE_SIM_DISPLAYS")) {
        library->picturesTo(pictures);
    }
    backend.library = std::move(library);
    backend.simulated = true;
    return backend;
}

BoardBackend createBoardBackendFromEnvironment() {
    return createBoardBackend(std::getenv("KELVARIONE_BOARD"), std::getenv("KELVARIONE_SIM_TRACE"));
}

}  // namespace app
