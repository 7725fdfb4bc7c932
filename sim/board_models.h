#pragma once
// The boards of the Kelvarioner family as the start-up tells them apart: the description its
// two channels carry, the EEPROM user-area size, and the signature on the GPIO input pins.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct BoardModel {
    std::string name;
    // The channels are this followed by " A" and " B".
    std::string description;
    std::uint32_t userAreaSize = 0;
    // Input pins: low byte bits 3, 6, 7 and high byte bits 1, 2, 3.
    std::uint8_t lowInputs = 0;
    std::uint8_t highInputs = 0;
};

const std::vector<BoardModel>& boardModels();
std::optional<BoardModel> findBoardModel(const std::string& name);

}  // namespace sim
