// The engine side of quenbrel-cli: adds the sources as jobs, runs them on a
// Qt Core event loop of the calling thread and shows the live progress.
//
// Lives on the program's main thread, the thread of the QCoreApplication
// (which must exist): the encoder delivers its events there, so the driver
// keeps the event loop turning while it waits. Owns the lock and the engine;
// the encoder port comes from the caller.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "engine/ComprEngine.h"
#include "engine/ComprParams.h"
#include "engine/EncoderPort.h"
#include "engine/EngineSnapshot.h"
#include "engine/RunOptions.h"

namespace qnb::cli {

class TCliDriver {
 public:
  // programFolder: where the media libraries' "ZVKLib" folder may be.
  TCliDriver(const std::string& programFolder, std::unique_ptr<TEncoderPort> port);
  TCliDriver(const TCliDriver&) = delete;
  TCliDriver& operator=(const TCliDriver&) = delete;

  // Empty when the media libraries are loaded, else the reason.
  std::string LibraryError();

  // Adds the files in order; each is probed at once, up to `threads` side
  // by side. subFolders: one per file (TFileItem::SubFolder), or none. Stops
  // early when a stop signal arrives. Returns an empty text, or the error
  // that ended adding.
  std::string AddJobs(const std::vector<std::string>& files,
                      const std::vector<std::string>& subFolders, int threads);

  // Converts every job with these settings and run options (numbers in
  // names always count up by job), and returns when the run has ended. A
  // stop signal stops the run as the Stop command does. With a liveWidth
  // above 0, one status line of at most that many characters is redrawn on
  // `err`.
  void Convert(const TComprParams& settings, const TBatchProcOptions& naming,
               const TRunOptions& options, int liveWidth, std::ostream& err);

  TEngineSnapshot View() const { return engine_.Snapshot(); }
  // The view at the end, when the driver is done with its jobs: they are
  // moved out of the engine rather than copied.
  TEngineSnapshot TakeFinalView() { return engine_.TakeFinalSnapshot(); }

 private:
  // Shows the engine's changes: passes a stop signal on, redraws the live line.
  // True when the run has ended.
  bool Refresh(int liveWidth, std::ostream& err);

  TComprEngine engine_;
  bool stopSent_ = false;
  bool lineShown_ = false;
};

}  // namespace qnb::cli
