#pragma once
// The measured period of the measurement tick, averaged over groups of ten ticks.

#include <cmath>
#include <cstdint>
#include <optional>

namespace frontpanel {

struct TickPeriodMeter {
    std::uint32_t LastTickTime = 0;
    std::uint32_t TickPeriodMs = 0;
    std::uint32_t TickPeriodSumMs = 0;
    std::uint8_t TickPeriodCount = 0;
    double AverageTickPeriodMs = 0;

    // Takes the millisecond tick of this tick; after every tenth returns the average in whole
    // ms, or -1 when the group took 10 s or more.
    std::optional<std::int64_t> tick(std::uint32_t nowMs) {
        // The millisecond counter wraps: count across the wrap, never backwards.
        TickPeriodMs =
            nowMs < LastTickTime ? 0xFFFFFFFFu - LastTickTime + nowMs : nowMs - LastTickTime;
        LastTickTime = nowMs;
        TickPeriodSumMs += TickPeriodMs;
        if (++TickPeriodCount < 10) {
            return std::nullopt;
        }
        std::int64_t shown = -1;
        if (TickPeriodSumMs < 10000) {
            AverageTickPeriodMs = TickPeriodSumMs / 10.0;
            shown = static_cast<std::int64_t>(std::nearbyint(TickPeriodSumMs / 10.0));
        }
        TickPeriodSumMs = 0;
        TickPeriodCount = 0;
        return shown;
    }
};

}  // namespace frontpanel
