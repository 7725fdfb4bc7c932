#pragma once
// A probe of the window thread's event loop for benchmarks and tests that watch it stand still.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace kvtest {

// Runs the window's events until `done` or `ms`; the loop sleeps between events as the
// program's own does, and a 10 ms timer wakes it to look.
inline bool runEventsUntil(const std::function<bool()>& done, int ms) {
    QTimer wake;
    wake.start(10);
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < ms) {
        if (done()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Runs of a 5 ms timer on the window thread: every gap between two of them is a time the
// event loop (painting, input) stood still.
class LoopProbe {
  public:
    LoopProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            note(static_cast<double>(now - m_last) * 1e-6);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_paused = 0;
        m_timer.start();
    }
    void stop() {
        const qint64 now = m_clock.nsecsElapsed();
        note(static_cast<double>(now - m_last) * 1e-6);
        m_timer.stop();
    }
    // A stretch left out of the probe: neither its gaps nor its time count.
    void pause() {
        stop();
        m_pausedAt = m_clock.nsecsElapsed();
    }
    void resume() {
        m_last = m_clock.nsecsElapsed();
        m_paused += m_last - m_pausedAt;
        m_timer.start();
    }
    double seconds() const { return static_cast<double>(m_clock.nsecsElapsed() - m_paused) * 1e-9; }
    // The longest gap since the last call.
    double takeStretchLongestMs() { return std::exchange(m_stretchLongestMs, 0.0); }
    double stretchLongestMs() const { return m_stretchLongestMs; }
    int over50ms = 0;
    int over100ms = 0;
    double longestMs = 0;

  private:
    void note(double gapMs) {
        over50ms += gapMs > 50 ? 1 : 0;
        over100ms += gapMs > 100 ? 1 : 0;
        longestMs = std::max(longestMs, gapMs);
        m_stretchLongestMs = std::max(m_stretchLongestMs, gapMs);
    }
    double m_stretchLongestMs = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_pausedAt = 0;
    qint64 m_paused = 0;
};

}  // namespace kvtest
