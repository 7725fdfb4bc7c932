#pragma once
// Mouse and key events sent straight to a control, and a shown window to host controls in.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kvtest {

inline void mouse(QWidget* w, QEvent::Type type, QPoint at,
                  Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPoint at) {
    mouse(w, QEvent::MouseButtonPress, at);
}
inline void moveTo(QWidget* w, QPoint at) {
    mouse(w, QEvent::MouseMove, at);
}
inline void release(QWidget* w, QPoint at) {
    mouse(w, QEvent::MouseButtonRelease, at);
}
inline void clickAt(QWidget* w, QPoint at) {
    press(w, at);
    release(w, at);
}

inline void key(QWidget* w, QEvent::Type type, int code) {
    QKeyEvent event(type, code, Qt::NoModifier,
                    code == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &event);
}

inline void keyPress(QWidget* w, int code) {
    key(w, QEvent::KeyPress, code);
    key(w, QEvent::KeyRelease, code);
}

// Counts the emissions of one signal.
struct Count {
    int n = 0;
    template <typename Sender, typename Signal>
    Count(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++n; });
    }
};

// A shown, active top-level window the controls under test live in, so they can take the focus.
struct Host {
    QWidget window;
    Host() {
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

}  // namespace kvtest
