#pragma once
// SIGTERM and SIGINT end the program the way closing its window does, so the board is left
// switched off and its channels closed. The handler only wakes the window thread.

class QWidget;

namespace frontpanel {

// From this call on the two signals are held for the window instead of killing the process;
// call it before the board is opened. A second signal, or an exit still running three seconds
// after the first, ends the process at once with status 128 + signal.
bool catchExitSignals();

// A signal held so far, or any later one, closes `window` from its own thread. Call it right
// before the event loop starts, so that no start-up step is cut short.
void closeOnExitSignal(QWidget& window);

// A signal has been held since catchExitSignals(): long work on the window thread (the
// start-up, the settings load) stops at its next step so that the exit runs in time.
bool exitSignalPending();

// The exit has begun (Quit or the window closed): should it still run after the deadline, the
// process ends at once with status 1. Does nothing unless catchExitSignals() ran, and keeps the
// deadline a signal already set.
void startExitDeadline();

// The exit sequence has run to its end: should the deadline strike in what is left (the
// process's own teardown on a loaded machine), the process ends with `status`, as it would
// have without the deadline.
void exitSequenceDone(int status);

}  // namespace frontpanel
