// Ctrl+C (SIGINT) and SIGTERM as a request to stop the run. The handler only
// records the signal and writes a byte to a pipe that an event loop can
// watch; the run driver acts on it. The record and the pipe are the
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
// The pipe's end that becomes readable when a signal is caught (non-blocking;
// -1 when no pipe could be made), and reading it empty.
int StopSignalFd();
void DrainStopSignalFd();

}  // namespace qnb::cli
