#include "engine/SourceProbe.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <fstream>

#include "common/AsciiText.h"
#include "common/CommLib.h"

namespace qnb {
namespace {

std::int32_t Clamp32(std::int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : std::int32_t(v);
}

// Demuxers with several names ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm")
// are named by the file's extension when it is one of them, else as MP4
// when that is one of them, else by their first name (an .mkv or .mka is
// MATROSKA).
std::string FormatNameOf(const std::string& shortName, const std::string& sourceFile) {
  std::string name = AsciiUpper(shortName);
  if (name.find(',') != std::string::npos) {
    std::string ext = AsciiUpper(std::filesystem::path(sourceFile).extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    const std::string list = "," + name + ",";
    if (!ext.empty() && list.find("," + ext + ",") != std::string::npos)
      name = ext;
    else
      name = list.find(",MP4,") != std::string::npos ? "MP4" : name.substr(0, name.find(','));
  }
  return name == "ASF" ? "WMA" : name;
}

// "hh:mm:ss" of a known duration, the seconds of its nearest millisecond.
std::string DurationTextOf(std::int64_t durationUs) {
  return FormatDuration(Clamp32((durationUs + 500) / 1000 / 1000)).toStdString();
}

std::string CodecNameOf(const std::string& codecText) {
  const std::string name = AsciiUpper(codecText.substr(0, codecText.find('(')));
  if (name == "LIBFAAD") return "AAC";
  return name.empty() ? "-" : name;
}

// "MP3 (MPEG audio layer 3)" of "mp3float(MP3 (MPEG audio layer 3))".
std::string CodecLongNameOf(const std::string& codecText) {
  const auto open = codecText.find('(');
  const auto close = codecText.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) return {};
  return codecText.substr(open + 1, close - open - 1);
}

// kbit/s: the stream's own figure, or where the container states only a
// nominal one (a Vorbis or Opus stream, an MP3 without a frame count) the
// average over the sound's bytes and playing time.
std::int32_t AudioKbpsOf(const TProbeAudioInfo& audio, const TFileItem& job) {
  const std::int64_t soundBytes = job.SourceSize - std::max<std::int64_t>(job.PictureBytes, 0);
  if (audio.NominalBitRate && audio.SoleStream && job.DurationMs > 0 && soundBytes > 0)
    return Clamp32(DivideHalfEven(soundBytes * 8, job.DurationMs));
  return Clamp32(audio.BitRate / 1000);
}

// A file that can be read but not opened as media is named as such before
// the library's detail; a missing or unreadable one keeps the detail alone.
std::string LoadErrorText(const TFileItem& job, const std::string& detail) {
  const bool readable = std::ifstream(job.SourceFile, std::ios::binary).is_open();
  if (!readable) return "File load error: " + detail;
  return "File load error: Not an audio or video file, or damaged (" + detail + ")";
}

void Refuse(TFileItem& job, const std::string& comment) {
  job.Comment = comment;
  job.State = jsError;
}

void ReadProperties(TFileItem& job, TProbePort& probe) {
  job.FormatName = FormatNameOf(probe.FormatShortName(), job.SourceFile);
  const std::int64_t durationUs = probe.DurationUs();
  if (durationUs < 0) {
    job.DurationText = "-";
    return Refuse(job, "No audio data");
  }
  job.DurationText = DurationTextOf(durationUs);
  const std::int64_t durationMs = DivideHalfEven(durationUs, 1000);
  job.DurationMs = Clamp32(durationMs);
  job.DurationSec = Clamp32(DivideHalfEven(durationMs, 1000));
  const TProbeAudioInfo audio = probe.FirstAudioStream();
  job.AudioKbps = Clamp32(audio.BitRate / 1000);
  job.Channels = audio.Channels;
  job.SampleRate = audio.SampleRate;
  job.BitsPerSample = audio.BitsPerSample;
  job.AudioCodecName = CodecNameOf(audio.CodecText);
  if (job.AudioCodecName == "-" || job.Channels <= 0) {
    job.AudioCodecName = "No audio data";
    return Refuse(job, "No audio data");
  }
  job.AudioCodecLongName = CodecLongNameOf(audio.CodecText);
  const TProbeStreams streams = probe.Streams();
  job.AudioStream = streams.Audio;
  job.PictureStream = streams.Picture;
  job.PictureDamaged = streams.PictureDamaged;
  job.PictureBytes = streams.PictureBytes;
  TSourceTags tags = TagsFromEntries(probe.TagEntries(streams.Audio));
  job.Tags = tags == TSourceTags() ? nullptr : std::make_shared<const TSourceTags>(std::move(tags));
  job.AudioKbps = AudioKbpsOf(audio, job);
  job.State = jsOpen;
  job.Probed = true;
}

// Closes the probe's file on every way out, also when loading raised.
class TProbeCloser {
 public:
  explicit TProbeCloser(TProbePort& probe) : probe_(probe) {}
  ~TProbeCloser() {
    try {
      probe_.CloseFile();
    } catch (...) {  // closing must not replace the error on its way out
    }
  }
  TProbeCloser(const TProbeCloser&) = delete;
  TProbeCloser& operator=(const TProbeCloser&) = delete;

 private:
  TProbePort& probe_;
};

}  // namespace

std::int64_t DivideHalfEven(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  std::int64_t r = value % divisor;
  if (r < 0) r += divisor, --q;  // floor division, 0 <= r < divisor
  if (2 * r > divisor || (2 * r == divisor && (q & 1))) ++q;
  return q;
}

void ProbeSource(TFileItem& job, TProbePort& probe) {
  TProbeCloser closer(probe);
  if (!probe.LoadFile(job.SourceFile)) return Refuse(job, LoadErrorText(job, probe.LastError()));
  job.SourceSize = probe.FileSize();
  try {
    ReadProperties(job, probe);
  } catch (const std::exception&) {
    Refuse(job, "File parsing error");
  }
}

}  // namespace qnb
