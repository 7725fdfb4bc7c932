/*
 * Waits for short, exact delays through a replaceable clock. SteadyDelayClock reads
 * std::chrono::steady_clock in nanoseconds. delayMicroseconds sleeps for most of a wait and spins
 * on the counter for the rest, or falls back to the millisecond tick when the clock reports no
 * counter. counterToUs turns counter readings into microseconds without overflow, and
 * systemDelayClock hands out one shared steady clock.
 */
#include "platform/delay_clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

std::int64_t SteadyDelayClock::counterNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint32_t SteadyDelayClock::tickMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void SteadyDelayClock::sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyDelayClock::sleepUs(std::uint32_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

namespace {
constexpr std::int64_t kSpinUs = 200;
}  // namespace

bool delayMicroseconds(DelayClock& clock, std::uint32_t us) {
    if (clock.counterPresent()) {
        const std::int64_t frequency = clock.counterFrequency();
        // The target is in counts and truncated: 1500 µs at 1'000'000'000 counts per second gives
        // 1'500'000 counts.
        const std::int64_t target = static_cast<std::int64_t>(us) * frequency / 1'000'000;
        const std::int64_t start = clock.counterNow();
        while (true) {
            // Taken as an absolute difference, so a reading below start still counts as time that
            // passed.
            const std::int64_t elapsed = std::llabs(clock.counterNow() - start);
            if (elapsed >= target) {
                return true;
            }
            // A sleep may run over by some tens of microseconds: spin only the rest.
            const std::int64_t leftUs = counterToUs(target - elapsed, frequency);
            // With 1500 µs left, the loop sleeps 1300 µs and spins for the last 200; with 200 µs
            // or less left, it only spins.
            if (leftUs > kSpinUs) {
                clock.sleepUs(static_cast<std::uint32_t>(leftUs - kSpinUs));
            }
        }
    }
    const std::uint32_t wholeMs = us / 1000;
    const std::uint32_t start = clock.tickMs();
    // Below 1000 µs, for example 500, nothing sleeps, and the loop below waits for the tick to
    // move by at least one.
    if (wholeMs > 0) {
        clock.sleepMs(wholeMs);
    }
    // The tick must pass the whole milliseconds asked: at most one more millisecond.
    while (static_cast<std::uint32_t>(std::llabs(static_cast<std::int64_t>(clock.tickMs()) -
                                                 static_cast<std::int64_t>(start))) <= wholeMs) {
    }
    return false;
}

std::int64_t counterToUs(std::int64_t count, std::int64_t frequency) {
    // Whole periods and the remainder are converted apart, so neither product overflows:
    // 2'500'000'000 counts at 1'000'000'000 give 2'000'000 + 500'000 = 2'500'000 µs.
    return count / frequency * 1'000'000 + count % frequency * 1'000'000 / frequency;
}

DelayClock& systemDelayClock() {
    // A function-local static: built on the first call, then the same object for every caller.
    static SteadyDelayClock clock;
    return clock;
}

}  // namespace platform
