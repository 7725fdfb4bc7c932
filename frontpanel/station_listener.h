#pragma once
// Reads the station messages' datagrams from the listener's socket a few at a time, so that a
// flood never keeps the window's event loop from its other work (the exit among it), and hands
// on no more than a few a second: the rest are read and dropped, with one log line per flood.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QUdpSocket;

namespace frontpanel {

class StationListener : public QObject {
    Q_OBJECT

  public:
    // Datagrams read in one turn of the event loop; more wait for the next turn.
    static constexpr int kDatagramsPerTurn = 8;
    // Datagrams handed on in a second; a station repeats its message far more slowly.
    static constexpr int kDatagramsPerSecond = 5;
    static constexpr qint64 kSecondMs = 1000;

    using Take = std::function<void(const QByteArray& datagram)>;
    using Log = std::function<void(const QString& line)>;
    using ClockMs = std::function<qint64()>;

    // Reads `socket` (owned by the caller) from now on.
    StationListener(QUdpSocket* socket, Take take, Log log, QObject* parent = nullptr);

    // The time the rate is counted in (a steady clock unless a test sets its own).
    void setClock(ClockMs clock) { m_now = std::move(clock); }
    // Datagrams read and dropped as too many, since the start.
    std::uint64_t dropped() const { return m_dropped; }

    static QString floodLine();

  private:
    void readSome();
    // Closed at the exit: nothing more is read.
    bool listening() const;
    bool withinRate(qint64 now);

    QUdpSocket* m_socket;
    Take m_take;
    Log m_log;
    ClockMs m_now;
    bool m_turnQueued = false;
    qint64 m_windowStartMs = 0;
    int m_takenInWindow = 0;
    bool m_windowStarted = false;
    qint64 m_lastDropMs = 0;
    bool m_dropping = false;
    std::uint64_t m_dropped = 0;
};

}  // namespace frontpanel
