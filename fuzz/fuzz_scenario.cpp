// libFuzzer target: arbitrary bytes as a simulator scenario file. A scenario is either read or
// refused with a message that names the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto scenario = sim::parseScenario(json, "fuzz.json", error);
    if (!scenario && error.rfind("fuzz.json: ", 0) != 0)
        std::abort();
    return 0;
}
