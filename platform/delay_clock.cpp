#include "delay_clock.h"

#include <chrono>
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

DelayClock& systemDelayClock() {
    static SteadyDelayClock clock;
    return clock;
}

}  // namespace platform
