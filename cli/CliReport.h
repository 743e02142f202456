// What quenbrel-cli prints about a run: the live status and time texts, the
// file-list table, the probe table and the summary line. Pure functions over
// a copy of the engine's state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ComprEngine.h"
#include "engine/FileItem.h"

namespace qnb::cli {

// The part of the engine's state that the output shows, copied under the lock.
struct TRunView {
  std::vector<TFileItem> Jobs;
  bool Running = false;
  bool Stopped = false;  // the run was stopped
  std::uint8_t RunState = jsNone;
  int FilePercent = 0;
  int OverallPercent = 0;
  int CurrentFileNumber = 0;
  int FilesInRun = 0;
  int ElapsedSec = 0;
  int EstimatedSec = 0;
  int RemainingSec = 0;
};

// Takes the engine's read lock for the copy.
TRunView TakeView(TComprEngine& engine);

// While running: "Compressing... N% done." for a single-job run, else
// "Batch compressing:.. file N of M;  P% done.".
std::string StatusText(const TRunView& view);
// "hh:mm:ss elapsed;  hh:mm:ss estimated;  hh:mm:ss time left".
std::string TimeText(const TRunView& view);

// Result size in percent of the source size; negative when there is no
// result (or the source size is unknown).
double RatioPercent(const TFileItem& job);

// The file list: File Name, Time, File Size, Result File Size, Compression
// Ratio, Result Path/Name, Status, Comment.
std::string ResultTable(const std::vector<TFileItem>& jobs);
// What probing found: File Name, Format, Time, Audio Codec, Bit Rate,
// Channels, Sampling Rate, File Size, Status, Comment.
std::string ProbeTable(const std::vector<TFileItem>& jobs);

// "Batch compressing:  Done.  Successfully processed: N files." with
// " Failed: M files." when jobs failed (failed probes included), or
// "Batch processing stopped.".
std::string SummaryLine(const TRunView& view);

// Columns padded to the widest cell (by characters), two spaces apart.
std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace qnb::cli
