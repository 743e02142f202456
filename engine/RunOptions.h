// The choices of one run, given with its start request and kept whole by
// the engine for the run's length. A plain value; any thread.
#pragma once

#include <cstdint>

namespace qnb {

// How a requested run is carried out.
struct TRunOptions {
  int ParallelTasks = 1;  // conversions at once
  // Numbers in result names count up by the job's place in the list (the
  // first job gets the start number), so that numbered names differ.
  bool NumbersCountByJob = false;
  // A result may replace its own source (the user agreed to it); without
  // this the run is refused before anything is written.
  bool ReplaceSource = false;
  // Each result is decoded completely before it is renamed into place; a
  // result that fails ends its job in an error.
  bool CheckResults = false;
  // A result that is not smaller than its source is discarded.
  bool KeepOnlySmaller = false;
  // A job whose result path holds a file newer than its source is not
  // converted again.
  bool SkipExisting = false;
  // What becomes of a file that stands at a job's result path and is not
  // the job's own source: replaced, left (the job is skipped), or kept
  // beside the result, which gets a number ("name (2).mp3").
  enum TExisting : std::uint8_t { erReplace, erSkip, erKeepBoth };
  TExisting ExistingResults = erReplace;
  // Album mode's album: every job of the run (the window's files selected,
  // or all) instead of the files of one folder (the command line's).
  bool AlbumIsTheRun = false;

  bool operator==(const TRunOptions&) const = default;
};

}  // namespace qnb
