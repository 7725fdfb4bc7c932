#pragma once
// The constellation sampler's hand-over from the core to the window: the core leaves each
// sample here and the window takes it at its sampler's next run, so that a sample costs the
// window thread no wake-up of its own. One sample is read at a time.

#include <mutex>
#include <optional>
#include <utility>

#include "receiver/chip_controls.h"

namespace receiver {

class ConstellationMailbox {
  public:
    // Window: a read is to be asked for; false while the last one is still on its way.
    bool startRead() {
        const std::lock_guard lock(m_mutex);
        if (m_reading) {
            return false;
        }
        m_reading = true;
        return true;
    }
    // Core: the sample read, left for the window.
    void put(const ConstellationSample& sample) {
        const std::lock_guard lock(m_mutex);
        m_sample = sample;
        m_reading = false;
    }
    // Window: the sample left since the last take, if any.
    std::optional<ConstellationSample> take() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_sample, std::nullopt);
    }
    bool reading() const {
        const std::lock_guard lock(m_mutex);
        return m_reading;
    }

  private:
    mutable std::mutex m_mutex;
    std::optional<ConstellationSample> m_sample;
    bool m_reading = false;
};

}  // namespace receiver
