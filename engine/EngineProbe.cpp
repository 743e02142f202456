// Probing of new jobs.
#include "engine/ComprEngine.h"
#include "engine/SourceProbe.h"

namespace qnb {

void TComprEngine::ProbeJob(int index) {
  TWriteLock write(Lock);
  ProbeSource(Jobs.at(std::size_t(index)), encoder_->Probe());
}

}  // namespace qnb
