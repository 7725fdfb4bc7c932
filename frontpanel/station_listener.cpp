/*
 * Reads datagrams whenever the socket signals, at most eight per event-loop turn, and passes one
 * on only while its fixed one-second window has taken fewer than five. readSome drives the
 * reading; withinRate keeps the window count and the flood state between calls.
 */
#include "frontpanel/station_listener.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <memory>
#include <utility>

namespace frontpanel {

StationListener::StationListener(QUdpSocket* socket, Take take, Log log, QObject* parent)
    : QObject(parent), m_socket(socket), m_take(std::move(take)), m_log(std::move(log)) {
    // Held by a shared pointer so the lambda keeps the clock alive after the constructor returns.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_now = [clock] { return clock->elapsed(); };
    connect(m_socket, &QUdpSocket::readyRead, this, &StationListener::readSome);
}

QString StationListener::floodLine() {
    return QStringLiteral("station messages arrive too fast: the excess is ignored");
}

bool StationListener::withinRate(qint64 now) {
    // Windows are fixed, not sliding. If a window opens at 0 ms and five datagrams are taken by
    // 300 ms, one at 900 ms is dropped, and one at 1000 ms opens a new window and is taken.
    if (!m_windowStarted || now - m_windowStartMs >= kSecondMs) {
        m_windowStarted = true;
        m_windowStartMs = now;
        m_takenInWindow = 0;
    }
    if (m_takenInWindow < kDatagramsPerSecond) {
        ++m_takenInWindow;
        return true;
    }
    // One line for the flood: a second without a drop ends it.
    if (!m_dropping || now - m_lastDropMs >= kSecondMs) {
        m_log(floodLine());
    }
    m_dropping = true;
    m_lastDropMs = now;
    ++m_dropped;
    return false;
}

bool StationListener::listening() const {
    return m_socket->state() != QAbstractSocket::UnconnectedState;
}

void StationListener::readSome() {
    // Cleared first, so a turn started by the queued timer can queue the next one.
    m_turnQueued = false;
    for (int n = 0; n < kDatagramsPerTurn && listening() && m_socket->hasPendingDatagrams(); ++n) {
        // Dropped datagrams are still received here, which empties them from the socket's queue.
        const QByteArray datagram = m_socket->receiveDatagram().data();
        if (withinRate(m_now())) {
            m_take(datagram);
        }
    }
    // The socket says nothing more until it is read again: the rest is read on a later turn.
    if (!m_turnQueued && listening() && m_socket->hasPendingDatagrams()) {
        m_turnQueued = true;
        QTimer::singleShot(0, this, &StationListener::readSome);
    }
}

}  // namespace frontpanel
