// Probing of new jobs.
#include "ComprEngine.h"

namespace qnb {

// Reading a source's properties arrives with the decoder component. Until
// then a new job stays unprobed (Probed false), so it is never compressed.
void TComprEngine::ProbeJob(int) {}

}  // namespace qnb
