#pragma once
// The counter behind every microsecond busy-wait. The real one reads the steady clock; tests
// put in one that runs fast, or one with no high-resolution counter at all.

#include <atomic>
#include <cstdint>

namespace platform {

class DelayClock {
  public:
    virtual ~DelayClock() = default;
    // False when the machine offers no high-resolution counter.
    virtual bool counterPresent() const = 0;
    virtual std::int64_t counterFrequency() const = 0;
    virtual std::int64_t counterNow() = 0;
    // The millisecond tick, used when no counter is present.
    virtual std::uint32_t tickMs() = 0;
    // Blocks the calling thread, as the program's plain sleeps do.
    virtual void sleepMs(std::uint32_t ms) = 0;
    virtual void sleepUs(std::uint32_t us) = 0;
    // How long a window timer that stands in for a wait of `ms` runs on the real clock.
    virtual std::uint32_t timerMs(std::uint32_t ms) { return ms; }
};

class SteadyDelayClock final : public DelayClock {
  public:
    bool counterPresent() const override { return true; }
    std::int64_t counterFrequency() const override { return 1'000'000'000; }
    std::int64_t counterNow() override;
    std::uint32_t tickMs() override;
    void sleepMs(std::uint32_t ms) override;
    void sleepUs(std::uint32_t us) override;
};

// Every reading moves time on by a fixed step, so busy-waits end after a few readings.
// It counts the time that passed, so tests can check how long a caller waited.
class FastDelayClock final : public DelayClock {
  public:
    explicit FastDelayClock(bool counterPresent = true, std::int64_t stepUs = 500)
        : m_counterPresent(counterPresent), m_stepUs(stepUs) {}
    bool counterPresent() const override { return m_counterPresent; }
    // Tests take the counter away (or give it back) in the middle of a run.
    void setCounterPresent(bool present) { m_counterPresent = present; }
    std::int64_t counterFrequency() const override { return 1'000'000; }
    std::int64_t counterNow() override { return m_nowUs.fetch_add(m_stepUs) + m_stepUs; }
    std::uint32_t tickMs() override { return static_cast<std::uint32_t>(counterNow() / 1000); }
    void sleepMs(std::uint32_t ms) override { m_nowUs.fetch_add(std::int64_t{ms} * 1000); }
    void sleepUs(std::uint32_t us) override { m_nowUs.fetch_add(us); }
    // The wait passes at once on this clock; the timer only lets the event loop run.
    std::uint32_t timerMs(std::uint32_t ms) override {
        sleepMs(ms);
        return 0;
    }
    std::int64_t elapsedUs() const { return m_nowUs.load(); }

  private:
    bool m_counterPresent;
    std::int64_t m_stepUs;
    std::atomic<std::int64_t> m_nowUs{0};
};

DelayClock& systemDelayClock();

// Counter readings in microseconds. The steady counter counts nanoseconds since boot, so a
// plain `count * 1'000'000` overflows once the machine has been up for about two and a half
// hours.
std::int64_t counterToUs(std::int64_t count, std::int64_t frequency);

// Waits at least `us` microseconds and returns true, sleeping for all but the last fraction of a
// millisecond and spinning on the counter only for that. Without a high-resolution counter it
// waits on the millisecond tick and returns false.
bool delayMicroseconds(DelayClock& clock, std::uint32_t us);

}  // namespace platform
