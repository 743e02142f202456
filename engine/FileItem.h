// One job of the engine: a source file, what probing found, and the state
// and result of its last conversion. A plain value owned by the engine's job
// list and guarded by the engine's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ComprParams.h"
#include "engine/LoudnessPlan.h"
#include "engine/NamePattern.h"

namespace qnb {

// Job states (TFileItem::State); the same numbers serve as the engine's RunState.
enum TJobState : std::uint8_t {
  jsNone = 0,         // RunState only: nothing happened yet
  jsDone = 1,         // the last conversion succeeded; ResultFile exists
  jsError = 3,        // probing or the last conversion failed; Comment says why
  jsOpen = 4,         // ready to be compressed
  jsCompressing = 6,  // its task is converting (RunState: a single-job run)
  jsAllDone = 8,      // RunState only: an all-jobs run has ended
  jsQueued = 9,       // waits in an all-jobs run (RunState: an all-jobs run)
  jsAllStopped = 10,  // RunState only: an all-jobs run was stopped
};

// The word the file list shows for a job state; empty for others.
const char* JobStateWord(std::uint8_t state);

struct TFileItem {
  std::string SourceFile;  // identifies the job
  // The folder below an added folder that holds the source ("Album/Disc 1/");
  // its result goes to the same folder under a destination folder. Empty
  // for a file added by itself.
  std::string SubFolder;
  bool Probed = false;  // probing found audio; only probed jobs are compressed
  std::int64_t SourceSize = 0;
  std::int64_t ResultSize = 0;  // estimate while converting, real size when done
  std::string FormatName;       // upper case
  std::string DurationText;     // "hh:mm:ss" or "-"
  std::int32_t DurationSec = 0;
  std::int32_t DurationMs = 0;
  std::string AudioCodecName;  // upper-case decoder name, "-" or "No audio data"
  // The library's descriptive name ("MP3 (MPEG audio layer 3)"); empty when it has none.
  std::string AudioCodecLongName;
  // The stream's bit rate; where the container states only a nominal one,
  // the average over the file's size and playing time.
  std::int32_t AudioKbps = 0;
  std::int32_t Channels = 0;
  std::int32_t SampleRate = 0;
  // Sample depth of a lossless source (PCM, FLAC...); 0 for lossy ones.
  std::int32_t BitsPerSample = 0;
  // The stream a conversion takes (most channels, the first on a tie) and
  // the source's cover picture; -1 when there is none.
  std::int32_t AudioStream = -1;
  std::int32_t PictureStream = -1;
  bool PictureDamaged = false;    // the source's cover cannot be read; no result keeps it
  std::int64_t PictureBytes = 0;  // of the cover at PictureStream
  // Read once by probing and never changed; names results by a pattern.
  // Shared, so that an untagged job (and each snapshot's copy of a job)
  // holds a pointer instead of eight strings: null when there are none.
  std::shared_ptr<const TSourceTags> Tags;
  // What the recipe of the running or last conversion left out of the
  // result (a cover it cannot keep); the job's comment says so when it ends.
  std::string RecipeRemark;
  // Measured for the running or last run that normalises or tags loudness.
  TJobLoudness Loudness;
  std::uint8_t State = jsNone;
  TComprParams UsedParams;  // settings of the last run that took this job
  std::string Comment;      // reason of the last failure
  std::string ResultFile;   // result path of the last run; empty after failure or stop
  // The hidden file the encoder writes while the job converts; it replaces
  // ResultFile only when the conversion succeeded. Empty otherwise.
  std::string TempFile;
  // How the last run ended the job besides converting it: its result was
  // not smaller than the source and was discarded; or a current result
  // already existed and the job was not converted again.
  bool SourceKept = false;
  bool ResultExisted = false;
  // The result got a number because a file stood at its path.
  bool ResultNumbered = false;
};

// The job's tags; empty ones for a job without any.
const TSourceTags& TagsOf(const TFileItem& job);

// The result's size in percent of the source's (the window shows it for an
// estimate too, the reports for written results); negative when either size
// is unknown.
double SizeRatioPercent(std::int64_t resultSize, std::int64_t sourceSize);

}  // namespace qnb
