#include "media/loader/FFLockManager.h"

#include <atomic>
#include <forward_list>
#include <memory>
#include <mutex>
#include <system_error>

#include "media/base/FFLog.h"

namespace qnb {
namespace {

struct TLockNode {
  void** slot = nullptr;
  std::unique_ptr<std::mutex> mutex;
  int id = 0;  // shown as the mutex's number in the messages
};

struct TLockRegistry {
  std::mutex lock;
  std::forward_list<TLockNode> nodes;  // newest at the head
  int nextId = 1;
  std::atomic<bool> shuttingDown{false};
};

TLockRegistry& Registry() {
  static TLockRegistry registry;
  return registry;
}

TLockNode& FindOrCreateNode(TLockRegistry& r, void** slot) {
  for (TLockNode& n : r.nodes)
    if (n.slot == slot) return n;
  r.nodes.push_front(TLockNode{slot, nullptr, 0});
  return r.nodes.front();
}

int NotAvailable() {
  GetLogger().Log(nullptr, llError, "[lock manager] error, mutex not available.");
  return -1;
}

int Create(TLockRegistry& r, TLockNode& node) {
  if (node.mutex) {
    GetLogger().LogFmt(nullptr, llError, "[lock manager] error, mutex [%d] already exist.",
                       node.id);
    return -1;
  }
  try {
    node.mutex = std::make_unique<std::mutex>();
  } catch (const std::exception& e) {
    GetLogger().LogFmt(nullptr, llError, "[lock manager] error, failed to create mutex: %s.",
                       e.what());
    return -1;
  }
  node.id = r.nextId++;
  *node.slot = node.mutex.get();
  GetLogger().LogFmt(nullptr, llDebug, "[lock manager] mutex [%d] created.", node.id);
  return 0;
}

// Waits outside the registry lock: other slots stay usable meanwhile.
int Obtain(std::mutex* m, int id) {
  if (!m) return NotAvailable();
  try {
    m->lock();
  } catch (const std::system_error& e) {
    GetLogger().LogFmt(nullptr, llError, "[lock manager] error, could not wait on mutex [%d]: %s.",
                       id, e.what());
    return -1;
  }
  GetLogger().LogFmt(nullptr, llDebug, "[lock manager] mutex [%d] obtained.", id);
  return 0;
}

int Release(std::mutex* m, int id) {
  if (!m) return NotAvailable();
  GetLogger().LogFmt(nullptr, llDebug, "[lock manager] mutex [%d] release.", id);
  m->unlock();
  return 0;
}

int Destroy(TLockRegistry& r, void** slot) {
  int result = 0;
  r.nodes.remove_if([&](const TLockNode& n) {
    if (n.slot != slot) return false;
    if (n.mutex)
      GetLogger().LogFmt(nullptr, llDebug, "[lock manager] mutex [%d] destroyed.", n.id);
    else
      result = NotAvailable();
    return true;
  });
  *slot = nullptr;
  return result;
}

}  // namespace

int LockManagerCallback(void** slot, int op) {
  TLockRegistry& r = Registry();
  if (r.shuttingDown) return 0;
  std::mutex* m = nullptr;
  int id = 0;
  {
    std::lock_guard guard(r.lock);
    TLockNode& node = FindOrCreateNode(r, slot);
    switch (op) {
      case loCreate:
        return Create(r, node);
      case loDestroy:
        return Destroy(r, slot);
      case loObtain:
      case loRelease:
        m = node.mutex.get();
        id = node.id;
        break;
      default:
        GetLogger().LogFmt(nullptr, llError, "[lock manager] error, invalid mutex operation %d.",
                           op);
        return -1;
    }
  }
  return op == loObtain ? Obtain(m, id) : Release(m, id);
}

std::size_t LockNodeCount() {
  TLockRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  return std::size_t(std::distance(r.nodes.begin(), r.nodes.end()));
}

void SetLockManagerShuttingDown(bool value) { Registry().shuttingDown = value; }

void FreeLockNodes() {
  TLockRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  r.nodes.clear();
}

}  // namespace qnb
