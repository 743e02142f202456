// Probing of new jobs.
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "common/ThreadName.h"
#include "engine/ComprEngine.h"
#include "engine/SourceProbe.h"

namespace qnb {

// Each thread probes with a probe of its own, taking the next file in turn;
// a probe that raises leaves its job unprobed and the reason in errors.
void TComprEngine::ProbeSideBySide(std::vector<TFileItem>& fresh,
                                   std::vector<std::string>& errors) {
  const std::size_t wanted = probeThreads_ > 0 ? std::size_t(probeThreads_)
                                               : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min(wanted, fresh.size());
  std::vector<std::unique_ptr<TProbePort>> probes;
  for (std::size_t t = 0; t < threads; ++t) probes.push_back(encoder_->NewProbe());
  std::atomic<std::size_t> next{0};
  auto work = [&](TProbePort& probe) {
    if (&probe != probes[0].get()) NameThisThread("qnb-probe");
    for (std::size_t i = next++; i < fresh.size(); i = next++) {
      try {
        ProbeSource(fresh[i], probe);
      } catch (const std::exception& error) {
        errors[i] = error.what();
      }
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(*probes[t]));
  if (threads > 0) work(*probes[0]);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace qnb
