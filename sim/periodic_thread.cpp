#include "sim/periodic_thread.h"

namespace sim {

PeriodicThread::PeriodicThread(std::chrono::milliseconds period, std::function<void()> task)
    : m_thread([this, period, task = std::move(task)] {
          std::unique_lock lock(m_mutex);
          while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
              lock.unlock();
              task();
              lock.lock();
          }
      }) {}

PeriodicThread::~PeriodicThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

}  // namespace sim
