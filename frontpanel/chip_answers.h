#pragma once
// What the core's reads for the window hand back: kept under a lock on the core's thread and
// run on the window's thread when the queued wake-up arrives. The wake-up carries nothing, so
// every value crosses the threads under the lock.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace frontpanel {

class ChipAnswers : public QObject {
    Q_OBJECT

  public:
    explicit ChipAnswers(QObject* parent);

    // From any thread: `answer` runs later on this object's thread.
    void push(std::function<void()> answer);

  signals:
    void arrived();

  private:
    void runWaiting();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_waiting;
};

}  // namespace frontpanel
