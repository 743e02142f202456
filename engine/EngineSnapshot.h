// What a display of the engine needs, copied under the engine's lock in
// one go (TComprEngine::Snapshot), so that the window and the command-line
// program never read engine fields themselves. A plain value; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/FileItem.h"

namespace qnb {

// What the current or last run compresses: nothing yet, one job (its
// progress is the file's), or several (the overall progress counts).
enum class TRunMode : std::uint8_t { None, Single, All };

// Where the current or last run stands: the engine keeps it and its
// snapshot copies it whole.
struct TRunProgress {
  int FilesInRun = 0;
  int FilesSucceeded = 0;
  int FilesKeptSource = 0;  // converted, but the result was not smaller
  int FilesSkipped = 0;     // a current result existed
  // Sizes of the sources the run converted and of what remains of them (a
  // kept source counts as its own result).
  std::int64_t RunSourceBytes = 0;
  std::int64_t RunResultBytes = 0;
  // Seconds of audio the run converts (its jobs' lengths or cuts), and of
  // the jobs that ended; the overall percentage and estimates count them.
  int RunSeconds = 0;
  int DoneSeconds = 0;
  int CurrentFileNumber = 0;
  int FilePercent = 0;
  int OverallPercent = 0;
  int ElapsedSec = 0;
  int EstimatedSec = 0;
  int RemainingSec = 0;
};

struct TEngineSnapshot {
  // The job list; empty when the snapshot was taken without it (JobCount
  // still tells how many jobs there are).
  std::vector<TFileItem> Jobs;
  int JobCount = 0;
  int SelectedIndex = -1;
  // A copy of the selected job; meaningful when SelectedIndex >= 0.
  TFileItem Selected;

  bool Running = false;
  bool Paused = false;
  bool StartPending = false;  // a start was requested and the run is not set up yet
  bool StopPending = false;   // a stop was requested and not acted on yet
  bool Stopped = false;       // the current or last run was stopped
  // The status the idle window shows: the selected job's state, or how the
  // last run ended (jsAllDone, jsAllStopped).
  std::uint8_t RunState = jsNone;
  TRunMode RunMode = TRunMode::None;

  TRunProgress Progress;
  int JobsFailed = 0;  // jobs of the list in error, failed probes included

  std::int64_t SelectedSourceSize = 0;
  std::int64_t SelectedResultSize = 0;
  // The engine's size forecast for the selected job with the current settings.
  std::int64_t SelectedEstimate = 0;

  // Whether "compress the selected job" and "compress all" would find work:
  // the selected job is probed and needs compression; some probed job is
  // open, or done or failed and needs compression again.
  bool SelectedCanCompress = false;
  bool AnyCanCompress = false;
};

// The engine's two notification flags, taken (and cleared) at once.
struct TEngineNotice {
  bool StateChanged = false;
  bool ListChanged = false;
};

}  // namespace qnb
