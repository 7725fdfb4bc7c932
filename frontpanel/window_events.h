#pragma once
// Two watchers of the main window's events: the window's own keys, taken whatever control has
// the focus, and the window manager's moves, during which the periodic timers pause.

#include <QObject>
#include <QPoint>
#include <functional>

class QKeyEvent;
class QTimer;
class QWidget;

namespace frontpanel {

// Esc, and Ctrl with A, E, Q or D: the keys the window acts on.
bool isWindowKey(const QKeyEvent& key);

// Watches every key pressed in `window` (an application-wide filter): a window key goes to
// `handle` and no further, so an entry or a memo with the focus cannot take it for itself.
class WindowKeys : public QObject {
    Q_OBJECT

  public:
    WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_window;
    std::function<void(const QKeyEvent&)> m_handle;
};

// The window manager moves the window without telling the program of a title-bar press: a move
// the program did not make pauses, and the window staying still for `settleMs` resumes.
class WindowMovePause : public QObject {
    Q_OBJECT

  public:
    struct Host {
        std::function<void()> pause;
        std::function<void()> resume;
    };

    WindowMovePause(QWidget* window, Host host, int settleMs = 400);

    bool moving() const { return m_moving; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void settled();

    QWidget* m_window;
    Host m_host;
    QTimer* m_settle;
    // Where the program itself last put the window: the window manager's echo of it is no drag.
    QPoint m_placed;
    bool m_moving = false;
};

}  // namespace frontpanel
