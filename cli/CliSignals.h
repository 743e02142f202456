// Ctrl+C (SIGINT) and SIGTERM as a request to stop the run. The handler only
// records the signal; the run driver's poll acts on it. The record is the
// process's one piece of signal state; the main thread owns the handlers.
#pragma once

namespace qnb::cli {

// Installs the handlers and forgets any earlier signal. The first signal
// restores the default action, so that a second one ends the program at once.
void CatchStopSignals();
// Restores the default actions.
void ReleaseStopSignals();
// The signal caught since CatchStopSignals, or 0.
int CaughtStopSignal();

}  // namespace qnb::cli
