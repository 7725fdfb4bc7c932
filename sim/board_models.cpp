#include "sim/board_models.h"

namespace sim {

const std::vector<BoardModel>& boardModels() {
    // High bit 2 set with bit 3 clear marks the second-generation GPIO boards; low bits 6 and 7
    // both clear mark the two-input boards of that generation.
    static const std::vector<BoardModel> models = {
        {"r1", "USB <-> NIM board", 64, 0xC8, 0x00},
        {"r2-nimboard", "USB <-> NIM board", 200, 0xC8, 0x04},
        {"r2", "Kelvarioner", 200, 0xC8, 0x04},
        {"g", "Kelvarioner", 200, 0x08, 0x04},
        {"r2plus", "Kelvarioner_Nox_TS2", 200, 0xC8, 0x04},
        {"nox", "Kelvarioner_Nox_TS2", 200, 0xC8, 0x00},
        {"nox2", "Kelvarioner_Nox_TS2", 200, 0x08, 0x00},
        {"tavorin", "Kelvarioner-Tavorin", 64, 0xC8, 0x08},
        {"g-named", "Kelvarioner-G", 200, 0x08, 0x04},
    };
    return models;
}

std::optional<BoardModel> findBoardModel(const std::string& name) {
    for (const BoardModel& model : boardModels()) {
        if (model.name == name) {
            return model;
        }
    }
    return std::nullopt;
}

}  // namespace sim
