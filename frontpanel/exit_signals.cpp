#include "frontpanel/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>

namespace frontpanel {

namespace {

// The process is to be gone within three seconds of the exit's start, hung exit or not; the
// whole bound goes to the exit, which takes well under a second (more in sanitizer builds).
constexpr unsigned kExitDeadlineSeconds = 3;
// A signal during the start-up is taken at the start-up's next step, which a slow board or a
// loaded machine can put seconds away: this bound only ends a start-up that hangs before it.
constexpr unsigned kStartupStepSeconds = 30;

// Written by the signal handler, which may run on any thread: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_wakeFd{-1};
// The window's event loop takes a signal at once; the exit sequence has begun.
std::atomic<bool> g_windowTakesSignals{false};
std::atomic<bool> g_exitBegun{false};
// The status of an exit sequence that has run to its end, else -1.
std::atomic<int> g_doneStatus{-1};
int g_readFd = -1;

// The alarm is the process's, not the window thread's: it strikes however stuck that thread is.
void onDeadline(int) {
    if (const int done = g_doneStatus.load(); done >= 0) {
        _exit(done);
    }
    const int signo = g_firstSignal.load();
    _exit(signo != 0 ? 128 + signo : 1);
}

void onExitSignal(int signo) {
    int expected = 0;
    if (!g_firstSignal.compare_exchange_strong(expected, signo)) {
        _exit(128 + signo);  // asked again while the exit runs: no more waiting
    }
    // The exit sequence runs on the window thread; should it hang, the alarm still ends us.
    alarm(g_windowTakesSignals.load() || g_exitBegun.load() ? kExitDeadlineSeconds
                                                            : kStartupStepSeconds);
    const int savedErrno = errno;
    const char byte = 1;
    if (write(g_wakeFd.load(), &byte, 1) < 0) {
        // Nothing to do: a full pipe already wakes the window thread.
    }
    errno = savedErrno;
}

bool install(int signo, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;
    return sigaction(signo, &action, nullptr) == 0;
}

}  // namespace

bool catchExitSignals() {
    if (g_readFd >= 0) {
        return true;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    g_readFd = fds[0];
    g_wakeFd.store(fds[1]);
    return install(SIGALRM, onDeadline) && install(SIGTERM, onExitSignal) &&
           install(SIGINT, onExitSignal);
}

void closeOnExitSignal(QWidget& window) {
    if (g_readFd < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        char bytes[16];
        while (read(g_readFd, bytes, sizeof bytes) > 0) {
        }
        // Only the first signal gets here; the window's close runs the exit sequence once.
        notifier->setEnabled(false);
        window.close();
    });
    g_windowTakesSignals = true;
}

bool exitSignalPending() {
    return g_firstSignal.load() != 0;
}

void exitSequenceDone(int status) {
    g_doneStatus = status;
}

void startExitDeadline() {
    if (g_readFd < 0 || g_exitBegun.exchange(true)) {
        return;
    }
    // The exit gets its whole bound from here, however long a signal waited for it.
    alarm(kExitDeadlineSeconds);
}

}  // namespace frontpanel
