/*
 * Watches the main window's events through two Qt event filters. WindowKeys filters every object
 * in the application, picks out key presses made in widgets of the watched window and passes those
 * that isWindowKey accepts to its handler, which then consumes them. WindowMovePause filters only
 * the window's Move events: the first spontaneous move to a new position calls the host's pause,
 * and each later one restarts a single-shot timer. When the timer fires, settled calls resume.
 * Moves the program makes itself only update the remembered position.
 */
#include "frontpanel/window_events.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QTimer>
#include <QWidget>

namespace frontpanel {

// Esc counts whatever modifiers are held; for the letters, only Ctrl is tested, so Ctrl+Shift+A is
// also a window key.
bool isWindowKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
        return true;
    }
    if (!key.modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    switch (key.key()) {
        case Qt::Key_A:
        case Qt::Key_E:
        case Qt::Key_Q:
        case Qt::Key_D:
            return true;
        default:
            return false;
    }
}

WindowKeys::WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handle)
    : QObject(window), m_window(window), m_handle(std::move(handle)) {
    // An application-wide filter sees each key event before the focused widget does.
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    // Other events, and objects that are not widgets, pass on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    // Only keys of this window: a dialog or a popup keeps its own.
    const auto* widget = static_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (widget->window() != m_window || !isWindowKey(*key)) {
        return false;
    }
    // Returning true ends delivery, so the focused widget never receives the key.
    m_handle(*key);
    return true;
}

WindowMovePause::WindowMovePause(QWidget* window, Host host, int settleMs)
    : QObject(window), m_window(window), m_host(std::move(host)), m_settle(new QTimer(this)) {
    // Because it is single-shot and restarted on each move, it fires settleMs after the last move;
    // with the default, that is 400 ms.
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &WindowMovePause::settled);
    // Records the starting position, so a spontaneous Move event that only repeats it is not taken
    // for a drag.
    m_placed = window->pos();
    window->installEventFilter(this);
}

bool WindowMovePause::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::Move) {
        return false;
    }
    const QPoint to = static_cast<QMoveEvent*>(event)->pos();
    // The program's own moves arrive at once, not from the window system.
    if (!event->spontaneous()) {
        m_placed = to;
        return false;
    }
    // A move that leaves the window where it was, or one made while the window is hidden, starts
    // no pause.
    if (to == m_placed || !m_window->isVisible()) {
        return false;
    }
    m_placed = to;
    // pause runs once per drag; later moves only push the resume back.
    if (!m_moving) {
        m_moving = true;
        m_host.pause();
    }
    m_settle->start();
    // The Move event is never consumed.
    return false;
}

void WindowMovePause::settled() {
    // Clears the flag before calling resume.
    m_moving = false;
    m_host.resume();
}

}  // namespace frontpanel
