// What quenbrel-cli prints about a run: the file-list table, the probe table
// and the summary line. Pure functions over the engine's snapshot; any thread.
// The live status and time texts are the engine's (engine/RunTexts.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileItem.h"

namespace qnb::cli {

// Result size in percent of the source size; negative when there is no
// result (or the source size is unknown).
double RatioPercent(const TFileItem& job);

// The file list: File Name, Time, File Size, Result File Size, Compression
// Ratio, Result Path/Name, Status, Comment.
std::string ResultTable(const std::vector<TFileItem>& jobs);
// What probing found: File Name, Format, Time, Audio Codec, Bit Rate,
// Channels, Sampling Rate, File Size, Status, Comment.
std::string ProbeTable(const std::vector<TFileItem>& jobs);

// "Batch compressing:  Done.  Successfully processed: N files." (with
// "(kept sources: K, results existed: E)" before the stop when such jobs are
// among the N) with
// " Failed: M files." when jobs failed (failed probes included), "Error! See
// comments in the file list for details." when jobs failed and none
// succeeded, or "Batch processing stopped.".
std::string SummaryLine(const TEngineSnapshot& view);

// Columns padded to the widest cell (by characters), two spaces apart; the
// cells of the rows shown terminal-safe (CliText.h).
std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace qnb::cli
