#pragma once
// The window's controls as a user meets them: found by their object names, never through the
// window's members.

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace kvtest {

// The one control of that type and name under `parent`; a missing or doubled name fails the
// test (the exception ends it with the name in the message).
template <class T = QWidget>
T* control(const QObject& parent, const QString& name) {
    const QList<T*> found = parent.findChildren<T*>(name);
    if (found.size() != 1) {
        throw std::runtime_error((found.isEmpty() ? "no control named " : "two controls named ") +
                                 name.toStdString());
    }
    return found.front();
}

template <class T = QWidget>
T* control(const QObject& parent, const char* name) {
    return control<T>(parent, QString::fromLatin1(name));
}

// The text a label shows.
inline QString shownText(const QObject& parent, const char* name) {
    return control<QLabel>(parent, name)->text();
}

// A click on a button, as the user's.
inline void clickButton(const QObject& parent, const char* name) {
    control<QAbstractButton>(parent, name)->click();
}

}  // namespace kvtest
