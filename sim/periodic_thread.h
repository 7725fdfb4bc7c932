#pragma once
// A task run every few milliseconds on a thread of its own, until the object goes away.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

class PeriodicThread {
  public:
    // `nice` below 0 raises the thread's priority where the system allows it (otherwise the
    // thread keeps the default).
    PeriodicThread(std::chrono::milliseconds period, std::function<void()> task, int nice = 0);
    ~PeriodicThread();
    PeriodicThread(const PeriodicThread&) = delete;
    PeriodicThread& operator=(const PeriodicThread&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace sim
