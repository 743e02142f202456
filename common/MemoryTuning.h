// How the C library's allocator serves the program, set once at start.
#pragma once

namespace qnb {

// Blocks of 128 KiB and more (the media libraries' codec and frame buffers)
// get pages of their own, given back to the system when freed. By default
// the library raises that limit as such blocks are freed, after which they
// come from the threads' pools and leave holes there that a batch of many
// short conversions never fills again: a run's memory then grows with the
// number of files. Call at the start of main, before any thread starts.
void KeepLargeBlocksApart();

// Hands the free pages inside the allocator's pools back to the system. A
// conversion frees many small blocks spread over those pools; left in place,
// they keep the process's memory at its highest mark for the rest of a long
// batch. Any thread; cheap next to a conversion.
void GiveBackFreedMemory();

}  // namespace qnb
