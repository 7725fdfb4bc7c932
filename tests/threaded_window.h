#pragma once
// A window whose receiver core runs on a thread of its own, as in the program, and a wait for
// what that thread hands back.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <functional>

#include "frontpanel/tfrmmain.h"
#include "tests/startup_fixture.h"

namespace kvtest {

// The program's start-up environment: the core on a thread of its own.
inline frontpanel::StartupEnvironment coreOnItsThread() {
    frontpanel::StartupEnvironment environment;
    environment.executablePath = kvtest::programPath();
    environment.receiverThread = true;
    return environment;
}

// Runs the window's events until `done` or `ms` of wall time; bounds generous for a loaded
// machine and the race checker.
inline bool runUntil(const std::function<bool()>& done, int ms = 60'000) {
    QElapsedTimer wall;
    wall.start();
    while (!done() && wall.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

}  // namespace kvtest
