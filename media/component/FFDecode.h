// The decoder component: opens a media file (or adopts an input that a task
// opened) and describes it: format, size, duration, metadata, streams and a
// multi-line information text.
//
// TCustomDecoder owns the format context it opened itself (an attached one
// stays its owner's) and the option dictionaries used for the next open.
// TFFDecoder adds seeking and the audio output format.
//
// Threads: one thread at a time uses a decoder, normally the one that created
// it. The interrupt callback of an opened context points at the decoder, so a
// decoder is neither copied nor moved. Every operation except the property
// reads needs the decoder libraries loaded; LoadFile and Attach throw
// std::runtime_error "Library %s not loaded." otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/base/FFLog.h"
#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/component/FFBaseComponent.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

struct TFileStreamInfo {
  std::int64_t StartTime = -1;  // µs
  std::int64_t Duration = -1;   // µs; -1 when unknown
  std::int32_t BitRate = -1;    // bit/s
  std::int32_t Year = 0;        // 0 when absent or not a number
  std::int32_t Track = 0;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
  std::string Language;
  std::string CodecName;          // "shortname(long name)"
  std::int64_t StartTime = -1;    // stream time base
  std::int64_t StartTimeUs = -1;  // µs
  std::int64_t Duration = -1;     // stream time base
  std::int64_t DurationUs = -1;   // µs
  std::int32_t BitRate = -1;      // bit/s
  std::int32_t Channels = -1;
  std::int32_t SampleRate = -1;
  std::int32_t SampleFormat = -1;  // AVSampleFormat
  std::int32_t BitsPerSample = 0;  // sample depth of a lossless codec; 0 for lossy ones
  // BitRate is only what the container states (Ogg's nominal rate, the
  // first frame's rate of an MP3 without a frame count) or unknown.
  bool NominalBitRate = false;
  // The file holds this stream and nothing else but cover pictures, so its
  // size over its playing time is the stream's average bit rate.
  bool SoleStream = false;
};

struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  std::int64_t StartTime = -1;
  std::int64_t StartTimeUs = -1;
  std::int64_t Duration = -1;
  std::int64_t DurationUs = -1;
  std::int32_t BitRate = -1;
  std::int32_t Height = -1;
  std::int32_t Width = -1;
  std::int32_t PixFmt = -1;  // AVPixelFormat
  float SampleAspectRatio = 0;
  float DisplayAspectRatio = 0;
  AVRational SampleAspect{0, 1};
  AVRational DisplayAspect{0, 1};
  AVRational FrameRate{0, 1};
};

class TCustomDecoder;
// Called after the open and before the streams are analysed.
using TBeforeFindStreamInfoEvent =
    std::function<void(TCustomDecoder& sender, AVFormatContext* ctx)>;

class TCustomDecoder : public TFFBaseComponent {
 public:
  TCustomDecoder();
  ~TCustomDecoder() override;

  // Opens the file (UTF-8 path); formatName forces an input format when not
  // empty. False with LastError set when it cannot be opened or analysed.
  // Loading closes the previous file first, even when the new one fails.
  // When the data ends well before the duration the header gives (a cut-off
  // or garbled file), the file's and streams' durations become the data's.
  bool LoadFile(const std::string& fileName, const std::string& formatName = std::string());
  // Describes a context opened elsewhere; the caller keeps owning it and
  // must keep it open while this decoder uses it (or attach nullptr).
  virtual void Attach(AVFormatContext* ctx);
  virtual void CloseFile();

  bool Loaded() const { return ctx_ != nullptr; }
  bool OwnsContext() const { return ctx_ != nullptr && ownsContext_; }
  AVFormatContext* Context() const { return ctx_; }

  std::string FormatShortName();
  std::string GetInfoText();  // lines joined with CR LF
  TFileStreamInfo GetFileStreamInfo();
  TAudioStreamInfo GetAudioStreamInfo(int streamIndex = -1);  // -1: first audio stream
  TVideoStreamInfo GetVideoStreamInfo(int streamIndex = -1);  // -1: first video stream
  bool IsVideoStream(int streamIndex);
  // The audio stream a conversion takes without a map: the most channels,
  // the first on a tie; -1 without audio.
  int MainAudioStream();
  // The first stream that carries an attached picture (cover art); -1 when none.
  int AttachedPictureStream();
  // Whether that picture is one a player can show: a known picture codec
  // whose size probing could read. A damaged cover is not.
  bool PictureReadable(int streamIndex);
  // The bytes of the attached picture of a stream; 0 when it has none.
  std::int64_t AttachedPictureBytes(int streamIndex);
  // The metadata entries (key, value) of the file, followed by those of the
  // stream (none for an invalid index), in the order the file gives them.
  std::vector<std::pair<std::string, std::string>> MetadataEntries(int streamIndex);

  // Options for the next LoadFile (format, codec, scaler); LoadFile empties them.
  TDict& FormatOptions() { return formatOptions_; }
  TDict& CodecOptions() { return codecOptions_; }
  TDict& ScalerOptions() { return scalerOptions_; }

  const std::string& LastError() const { return lastError_; }
  const std::string& ForcedFormat() const { return forcedFormat_; }
  std::int64_t FileSize() const { return fileSize_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioStreamCount_; }
  int VideoStreamCount() const { return videoStreamCount_; }
  int SubtitleStreamCount() const { return subtitleStreamCount_; }
  int FirstAudioStream() const { return firstAudioStream_; }
  int FirstVideoStream() const { return firstVideoStream_; }
  int FirstSubtitleStream() const { return firstSubtitleStream_; }

  // OnBeforeFindStreamInfo runs on the main thread when this is on (the
  // loading thread waits for it), else on the loading thread.
  bool TriggerEventInMainThread = true;
  TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;

  // Asks a blocking open of this decoder to give up (any thread).
  void Abort() { abort_ = true; }

 protected:
  virtual void ReadStreamInfo();
  // Called by LoadFile after ReadStreamInfo, with the scaler options still set.
  virtual void AfterLoad() {}
  // Sets LastError, logs it; returns false for convenience.
  bool Fail(TLogLevel level, const std::string& text);
  bool CheckLoaded();  // "file not loaded." when no file
  // av_seek_frame under the read time-out; the library code.
  int SeekBlocking(int streamIndex, std::int64_t position, int flags);
  AVStream* StreamOfKind(int index, AVMediaType kind, int first, const char* noneText,
                         const char* wrongKindText);

 private:
  bool OpenContext(const std::string& fileName, const AVInputFormat* format);
  // Replaces a duration that the data does not reach (a cut-off file).
  void CheckDurationAgainstData();
  std::int64_t ScanDataEnd();      // µs; AV_NOPTS_VALUE when unknown
  std::int64_t ScanPlayingTime();  // µs of the longest audio stream; 0 when unknown
  bool FindStreamInfo(const std::string& fileName);
  void ResetOptions();

  AVFormatContext* ctx_ = nullptr;
  bool ownsContext_ = false;
  TFFTaskFailure timing_;           // read time-out state that the interrupt callback reads
  std::atomic<bool> abort_{false};  // the stop flag timing_ watches
  TDict formatOptions_, codecOptions_, scalerOptions_;
  std::string lastError_;
  std::string forcedFormat_;
  std::int64_t fileSize_ = -1;
  int streamCount_ = -1, programCount_ = -1;
  int audioStreamCount_ = -1, videoStreamCount_ = -1, subtitleStreamCount_ = -1;
  int firstAudioStream_ = -1, firstVideoStream_ = -1, firstSubtitleStream_ = -1;
};

class TFFDecoder : public TCustomDecoder {
 public:
  // Output format for decoded audio (AVSampleFormat). This program only
  // probes, so nothing is decoded yet and there is no conversion state to
  // reset on a change.
  void SetAudioSampleFormat(int sampleFormat) { audioSampleFormat_ = sampleFormat; }
  int AudioSampleFormat() const { return audioSampleFormat_; }
  int AudioChannels() const { return audioChannels_; }
  int AudioSampleRate() const { return audioSampleRate_; }

  // flags: AVSEEK_FLAG_*. With AVSEEK_FLAG_BYTE the position is a byte
  // offset; otherwise it is in the stream's time base when streamIndex >= 0,
  // else in microseconds. False with LastError set when it cannot seek.
  bool Seek(std::int64_t position, int flags, int streamIndex = -1);

  // Scaling flags for pictures ("sws_flags" of the options at LoadFile).
  std::int64_t ScalerFlags() const { return scalerFlags_; }

 protected:
  void AfterLoad() override;

 private:
  int audioChannels_ = 2;
  int audioSampleRate_ = 44100;
  int audioSampleFormat_ = AV_SAMPLE_FMT_S16;
  std::int64_t scalerFlags_ = SWS_BICUBIC;
};

}  // namespace qnb
