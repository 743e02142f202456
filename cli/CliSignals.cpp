#include "cli/CliSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace qnb::cli {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free state");

std::atomic<int> wakeWrite{-1};
int wakeRead = -1;

extern "C" void OnStopSignal(int signal) {
  caught.store(signal);
  const int saved = errno;
  if (const int fd = wakeWrite.load(); fd >= 0) [[maybe_unused]]
    const auto n = write(fd, "", 1);
  errno = saved;
}

void MakeWakePipe() {
  int fds[2];
  if (wakeRead >= 0 || pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  wakeRead = fds[0];
  wakeWrite.store(fds[1]);
}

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
  MakeWakePipe();
  DrainStopSignalFd();
  Install(OnStopSignal, SA_RESETHAND | SA_RESTART);
}

void ReleaseStopSignals() { Install(SIG_DFL, 0); }

int CaughtStopSignal() { return caught.load(); }

int StopSignalFd() { return wakeRead; }

void DrainStopSignalFd() {
  char bytes[64];
  if (wakeRead >= 0)
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace qnb::cli
