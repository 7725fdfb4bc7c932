#pragma once
// The constellation sampler's hand-over from the core to the window. With the core on its
// thread it samples on its own and keeps every sample here until the window's tick takes them
// all, so that samples cost the window thread no wake-up of their own. Inline, the window's
// sampler asks for one read at a time and takes it at once.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "receiver/loops/chip_controls.h"

namespace receiver {

class ConstellationMailbox {
  public:
    // As many samples as the window's ring of 1024 points holds: older ones would be
    // overwritten there anyway.
    static constexpr std::size_t kMaxSamples = 64;

    // Window: a read is to be asked for; false while the last one is still on its way.
    bool startRead() {
        const std::lock_guard lock(m_mutex);
        if (m_reading) {
            return false;
        }
        m_reading = true;
        return true;
    }
    // Core: the sample read, kept for the window; the oldest goes when the queue is full.
    void put(const ConstellationSample& sample) {
        const std::lock_guard lock(m_mutex);
        if (m_samples.size() >= kMaxSamples) {
            m_samples.pop_front();
        }
        m_samples.push_back(sample);
        m_reading = false;
    }
    // Window: every sample left since the last take, oldest first.
    std::deque<ConstellationSample> takeAll() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_samples, {});
    }
    bool reading() const {
        const std::lock_guard lock(m_mutex);
        return m_reading;
    }

  private:
    mutable std::mutex m_mutex;
    std::deque<ConstellationSample> m_samples;
    bool m_reading = false;
};

}  // namespace receiver
