/*
 * Runs task on its own thread, once per period after each run, until the destructor sets m_stop
 * under the mutex and notifies, which ends the wait_for loop before join. task runs with the mutex
 * released, so a running task delays destruction until it returns.
 */
#include "sim/periodic_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace sim {

PeriodicThread::PeriodicThread(std::chrono::milliseconds period, std::function<void()> task,
                               int nice)
    : m_thread([this, period, nice, task = std::move(task)] {
          if (nice != 0) {
              setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
          }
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
