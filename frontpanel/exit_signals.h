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

// The exit has begun (Quit or the window closed): should it still run after the deadline, the
// process ends at once with status 1. Does nothing unless catchExitSignals() ran, and keeps the
// deadline a signal already set.
void startExitDeadline();

}  // namespace frontpanel
