#include "engine/RunOptionKeys.h"

#include <algorithm>

namespace qnb {

namespace {

const TRunOptionKey kRunOptionKeys[] = {
    {&TRunOptions::ParallelTasks, "ParallelJobs", "jobs", 'j', "N", "number of jobs",
     "files worked on at once, when probing and when\n"
     "converting (default: the number of cores)",
     THelpSection::Run, 1, kMaxParallelTasks},
    {&TRunOptions::CheckResults, "CheckResults", "verify", 0, nullptr, nullptr,
     "check every result by decoding it completely before\n"
     "it replaces anything; a result that fails is an error",
     THelpSection::Run},
    {&TRunOptions::KeepOnlySmaller, "KeepSmallerOnly", "keep-smaller", 0, nullptr, nullptr,
     "discard a result that is not smaller than its source", THelpSection::Run},
    {&TRunOptions::SkipExisting, "SkipExisting", "skip-existing", 0, nullptr, nullptr,
     "leave a file whose result exists and is newer than it", THelpSection::Run},
    // The window's album is always its run.
    {&TRunOptions::AlbumIsTheRun, nullptr, "one-album", 0, nullptr, nullptr,
     "with --album or --replaygain album: all the files\n"
     "given are one album, not each folder's files",
     THelpSection::Settings},
    // The window asks for it when a run would write over its sources.
    {&TRunOptions::ReplaceSource, nullptr, "replace-source", 0, nullptr, nullptr,
     "allow a result to replace its source file", THelpSection::ResultNames},
};

}  // namespace

std::span<const TRunOptionKey> RunOptionKeys() { return kRunOptionKeys; }

TRunOptions HeldToRanges(TRunOptions options) {
  for (const TRunOptionKey& row : kRunOptionKeys) {
    if (const auto* member = std::get_if<int TRunOptions::*>(&row.Member))
      options.*(*member) = std::clamp(options.*(*member), row.Low, row.High);
  }
  return options;
}

}  // namespace qnb
