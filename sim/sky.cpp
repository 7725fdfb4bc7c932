/*
 * Turns modulation names into the MODCOD or punctured-rate code a SignalSpec holds. It also works
 * out a signal's state at a moment by applying its scripted events over the starting values.
 */
#include "sim/sky.h"

#include <array>
#include <utility>

namespace sim {
namespace {

// One modulation's DVB-S2 rates in MODCOD order: rates[i] has MODCOD first + i, and the unused
// slots stay null, which ends the row.
struct Dvbs2Row {
    const char* modulation;
    std::uint8_t first;  // MODCOD of the first rate
    std::array<const char*, 11> rates;
};

constexpr Dvbs2Row kDvbs2Rows[] = {
    {"QPSK", 1, {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}},
    {"8PSK", 12, {"3/5", "2/3", "3/4", "5/6", "8/9", "9/10"}},
    {"16APSK", 18, {"2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}},
    {"32APSK", 24, {"3/4", "4/5", "5/6", "8/9", "9/10"}},
};

constexpr std::pair<const char*, std::uint8_t> kDvbsRates[] = {
    {"1/2", 13}, {"2/3", 18}, {"3/4", 21}, {"5/6", 24}, {"6/7", 25}, {"7/8", 26},
};

}  // namespace

std::optional<std::uint8_t> modcodFromName(DvbStandard standard, const std::string& name) {
    if (standard == DvbStandard::DvbS) {
        // The "QPSK " prefix is optional for DVB-S, so "QPSK 3/4" and "3/4" both give 21.
        const std::string rate = name.rfind("QPSK ", 0) == 0 ? name.substr(5) : name;
        for (const auto& [text, code] : kDvbsRates) {
            if (rate == text) {
                return code;
            }
        }
        return std::nullopt;
    }
    for (const Dvbs2Row& row : kDvbs2Rows) {
        for (std::size_t i = 0; i < row.rates.size() && row.rates[i] != nullptr; ++i) {
            // The name must be the modulation, one space and the rate, exactly; "8PSK 3/4" is at i
            // = 2 of the row that starts at 12, giving 14.
            if (name == std::string(row.modulation) + " " + row.rates[i]) {
                return static_cast<std::uint8_t>(row.first + i);
            }
        }
    }
    return std::nullopt;
}

SignalState stateAt(const SignalSpec& signal, double seconds) {
    SignalState state{signal.present, signal.cnDb, signal.levelDbm};
    for (const SignalEvent& event : signal.events) {
        // Events are taken in time order, so the first future event ends the scan. An event at
        // exactly `seconds` already applies.
        if (event.atSeconds > seconds) {
            break;
        }
        state.present = event.present.value_or(state.present);
        state.cnDb = event.cnDb.value_or(state.cnDb);
        state.levelDbm = event.levelDbm.value_or(state.levelDbm);
    }
    return state;
}

}  // namespace sim
