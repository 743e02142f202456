// The libraries' lock manager: a callback that creates, obtains, releases and
// destroys one mutex per lock slot of the libraries, with a process-wide
// registry of nodes {slot, mutex} guarded by its own lock.
//
// The media libraries of this release no longer accept a lock manager, so the
// loader registers nothing; the callback and its registry are kept whole for
// builds that do. Any thread may call the callback.
#pragma once

#include <cstddef>

namespace qnb {

enum TLockOp : int { loCreate = 0, loObtain = 1, loRelease = 2, loDestroy = 3 };

// Acts on the lock slot; 0 on success, -1 on failure. Messages go to the
// logger without a Sender. Returns 0 at once while the program shuts down.
int LockManagerCallback(void** slot, int op);

// Number of nodes in the registry.
std::size_t LockNodeCount();

// Program end: the callback becomes a no-op, then every remaining node and
// its mutex are freed.
void SetLockManagerShuttingDown(bool value);
void FreeLockNodes();

}  // namespace qnb
