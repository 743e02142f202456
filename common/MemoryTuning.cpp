#include "common/MemoryTuning.h"

#include <malloc.h>

namespace qnb {

void KeepLargeBlocksApart() {
  // A fixed threshold also turns off the library's raising of it.
  constexpr int kLargeBlock = 128 * 1024;
  (void)mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}

void GiveBackFreedMemory() { (void)malloc_trim(0); }

}  // namespace qnb
