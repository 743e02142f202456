// Synchronous hand-off of a call to the program's main thread.
//
// The main thread is the thread of the Qt Core application object. Without an
// application object (tests, tools without event loop) there is no main
// thread to hand to, and calls run on the calling thread.
#pragma once

#include <functional>

namespace qnb {

// Whether the calling thread is the main thread (true without an application).
bool IsMainThread();

// Runs the call on the main thread and waits until it has run. On the main
// thread, or without an application object, the call runs at once.
// The main thread must keep serving events (its event loop, or
// ProcessMainThreadCalls while it waits), or the caller waits for ever.
void RunInMainThread(const std::function<void()>& call);

// On the main thread: runs the calls handed to it so far (and other pending
// events). Elsewhere nothing. For loops on the main thread that wait for
// worker threads which may be handing calls to it.
void ProcessMainThreadCalls();

}  // namespace qnb
