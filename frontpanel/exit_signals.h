#pragma once
// SIGTERM and SIGINT end the program the way closing its window does, so the board is left
// switched off and its channels closed. The handler only wakes the window thread.

class QWidget;

namespace frontpanel {

// From this call on the two signals are held for the window instead of killing the process;
// call it before the board is opened. A second signal, or an exit still running three seconds
// after it began, ends the process at once with status 128 + signal. A signal during the
// start-up waits for the start-up's next step (bounded far more loosely, should it hang).
bool catchExitSignals();

// A signal held so far, or any later one, closes `window` from its own thread. Call it right
// before the event loop starts, so that no start-up step is cut short; from then on a signal
// that the exit does not follow within three seconds ends the process.
void closeOnExitSignal(QWidget& window);

// A signal has been held since catchExitSignals(): long work on the window thread (the
// start-up, the settings load) stops at its next step so that the exit runs in time.
bool exitSignalPending();

// The exit has begun (Quit, the window closed, or a signal taken): should it still run three
// seconds on, the process ends at once, with status 128 + signal after a signal, else 1. The
// first call sets the deadline, replacing the one a signal set. Does nothing unless
// catchExitSignals() ran.
void startExitDeadline();

// The exit sequence has run to its end: should the deadline strike in what is left (the
// process's own teardown on a loaded machine), the process ends with `status`, as it would
// have without the deadline.
void exitSequenceDone(int status);

}  // namespace frontpanel
