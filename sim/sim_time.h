#pragma once
// The simulator's notion of time: the steady clock by default; tests give a clock they move
// by hand so that nothing waits for real.

#include <chrono>
#include <functional>
#include <memory>

namespace sim {

using SimTimePoint = std::chrono::steady_clock::time_point;
using TimeSource = std::function<SimTimePoint()>;

inline TimeSource steadyTime() {
    return [] { return std::chrono::steady_clock::now(); };
}

// A clock that moves only when told to. Copies share the same time.
class ManualTime {
  public:
    SimTimePoint now() const { return *m_now; }
    void advance(std::chrono::steady_clock::duration step) { *m_now += step; }
    TimeSource source() const {
        return [now = m_now] { return *now; };
    }

  private:
    std::shared_ptr<SimTimePoint> m_now = std::make_shared<SimTimePoint>();
};

}  // namespace sim
