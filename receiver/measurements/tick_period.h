#pragma once
// The measured period of the measurement tick, averaged over groups of ten ticks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace receiver {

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

// The transport-stream bytes of one tick, from the reader's running total.
struct TickBytes {
    std::int64_t Previous = 0;

    // A total that went back was reset since the last tick: what it holds now came since.
    std::int32_t take(std::int64_t total) {
        const std::int64_t since = total >= Previous ? total - Previous : total;
        Previous = total;
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(since, std::numeric_limits<std::int32_t>::max()));
    }
    // The total is being set to 0 by the tick itself.
    void reset() { Previous = 0; }
};

// The byte-flow LED: on above 100 bytes a tick, off once two ticks in a row saw 3 or fewer,
// kept in between. A single quiet tick is a reader that did not get to run in that period (a
// loaded machine), not a lost stream: switching off there would rebuild the playback graph.
enum class ByteLedChange { None, SwitchOn, SwitchOff };
struct ByteFlowLed {
    static constexpr std::uint8_t QuietTicksToSwitchOff = 2;
    // Ticks in a row with 3 bytes or fewer, up to QuietTicksToSwitchOff.
    std::uint8_t QuietTicks = 0;

    ByteLedChange step(std::int32_t bytesThisTick, bool ledOn) {
        if (bytesThisTick > 3) {
            QuietTicks = 0;
        } else if (QuietTicks < QuietTicksToSwitchOff) {
            ++QuietTicks;
        }
        if (bytesThisTick > 100 && !ledOn) {
            return ByteLedChange::SwitchOn;
        }
        if (QuietTicks >= QuietTicksToSwitchOff && ledOn) {
            return ByteLedChange::SwitchOff;
        }
        return ByteLedChange::None;
    }
};

}  // namespace receiver
