// Names the calling thread as tools such as top, gdb and perf show it.
#pragma once

namespace qnb {

// At most 15 characters are kept.
void NameThisThread(const char* name);

}  // namespace qnb
