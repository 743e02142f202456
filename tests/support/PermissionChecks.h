// Permission bits that hold for root too. Root passes every file permission
// check through CAP_DAC_OVERRIDE (and CAP_DAC_READ_SEARCH); tests of an
// unreadable file or a read-only folder drop both from the calling thread's
// effective set for their scope. The permitted set keeps them, so they come
// back at the end. Linux capabilities are per thread: only what this thread
// does meets the permission bits.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qnbtest {

class PermissionBitsApply {
 public:
  PermissionBitsApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof lowered);
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionBitsApply() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionBitsApply(const PermissionBitsApply&) = delete;
  PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

  // Whether a file can still be made in the folder (then a test of a
  // read-only folder has nothing to test here).
  static bool CanCreateIn(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".permission-probe";
    const bool made = bool(std::ofstream(probe));
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return made;
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace qnbtest
