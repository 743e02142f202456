#include "cli/CliSignals.h"

#include <atomic>
#include <csignal>

namespace qnb::cli {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free state");

extern "C" void OnStopSignal(int signal) { caught.store(signal); }

void Install(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  caught.store(0);
  Install(OnStopSignal, SA_RESETHAND | SA_RESTART);
}

void ReleaseStopSignals() { Install(SIG_DFL, 0); }

int CaughtStopSignal() { return caught.load(); }

}  // namespace qnb::cli
