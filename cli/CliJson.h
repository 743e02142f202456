// The --json document of quenbrel-cli: an array with one object per job and
// the keys source, format, duration_ms, codec, kbps, channels, sample_rate,
// source_size, result, result_size, ratio, status and comment. Any thread.
#pragma once

#include <string>
#include <vector>

#include "engine/FileItem.h"

namespace qnb::cli {

// ratio is the result size in percent of the source size, to two decimals,
// or null without a result; status is the word of the file list. Texts
// keep their bytes: those that are no valid UTF-8 appear as \udcXX.
std::string JobsJson(const std::vector<TFileItem>& jobs);

}  // namespace qnb::cli
