// The engine's narrow view of the media conversion component.
//
// TComprEngine owns one TEncoderPort and reaches the encoder and its probe
// decoder only through it. The program plugs in an adapter over the real
// encoder component; engine tests plug in a test double.
//
// Threads: the engine calls every operation either from its own thread or
// from the UI thread, always one at a time (under the engine's lock, except
// Stop). The port raises the two events from any thread; the engine's
// handlers take the engine's write lock themselves. A port must not raise an
// event while the engine holds its lock on another thread and waits for the
// port (Stop(true) is always called outside the lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/component/EncoderRecords.h"
#include "media/component/FFLoudnessMeter.h"

namespace qnb {

// First audio stream of a probed file, as the probe decoder describes it.
struct TProbeAudioInfo {
  std::int64_t BitRate = 0;  // bit/s
  int Channels = -1;         // -1 when the file has no audio stream
  int SampleRate = 0;        // Hz
  std::string CodecText;     // "shortname(long name)"; empty without audio
  int BitsPerSample = 0;     // sample depth of a lossless codec; 0 for lossy ones
  // BitRate is only the container's stated figure (or unknown), and the file
  // holds nothing but this stream and cover pictures.
  bool NominalBitRate = false;
  bool SoleStream = false;
};

// The streams a conversion maps when it keeps the cover picture.
struct TProbeStreams {
  int Audio = -1;    // the audio stream a conversion takes: most channels, the first on a tie
  int Picture = -1;  // the first attached picture (cover art) that is readable
  bool PictureDamaged = false;    // the first attached picture cannot be read
  std::int64_t PictureBytes = 0;  // of Picture
};

// What the media libraries' encoders take, as the media component answers
// it: the recipe's choice of a named AAC encoder and the shapes it fits the
// Vorbis, WMA and Opus encoders to. Any thread.
class TEncoderQuery {
 public:
  virtual ~TEncoderQuery() = default;
  // Whether the libraries have an encoder of this name (false while they are
  // not loaded).
  virtual bool EncoderExists(const std::string& name) const = 0;
  // Whether the encoder opens for this shape: rate in Hz, channels, bit rate
  // in bit/s (0: the encoder's own default). True while the libraries are
  // not loaded or the encoder is unknown, so that the run decides and reports.
  virtual bool EncoderAccepts(const std::string& encoder, int rate, int channels,
                              std::int64_t bitRate) const = 0;
};

// A probe decoder: the encoder's own one (Probe) serves the engine thread,
// one file at a time; added files are probed with probes of their own
// (NewProbe), one per probing thread.
class TProbePort {
 public:
  virtual ~TProbePort() = default;
  // Opens the file with no forced input format; false with LastError set on
  // failure. Raises "Library %s not loaded." when the libraries are missing.
  virtual bool LoadFile(const TPathFileName& fileName) = 0;
  virtual std::string LastError() const = 0;
  // The following describe the loaded file; they may raise on damaged data.
  virtual std::string FormatShortName() = 0;  // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  virtual std::int64_t FileSize() = 0;        // bytes
  virtual std::int64_t DurationUs() = 0;      // microseconds; negative when unknown
  virtual TProbeAudioInfo FirstAudioStream() = 0;
  virtual TProbeStreams Streams() = 0;
  // Metadata entries (key, value) of the file, then of the audio stream
  // (index as Streams().Audio); none where a port cannot tell.
  virtual std::vector<std::pair<std::string, std::string>> TagEntries(int /*audioStream*/) {
    return {};
  }
  virtual void CloseFile() = 0;
};

// The encoder component's operations that the engine uses, and its answers
// about the encoders (TEncoderQuery). Failures of
// AddTask and SetOutput are negative results with the reason in LastError();
// misuse (not loaded, an operation while working) raises std::exception.
class TEncoderPort : public TEncoderQuery {
 public:
  using TProgressHandler = std::function<void(const TProgressInfo&)>;
  using TTerminateHandler = std::function<void(const TTerminateInfo&)>;
  // Called as a task starts, before its files open, on the task's thread (or
  // whichever thread starts it): may complete or change the input's and the
  // output's descriptions (file names and options), so that waiting tasks
  // need not hold their options; a non-empty result ends the task with that
  // reason.
  using TTaskStartHandler =
      std::function<std::string(int task, TInputOptions& input, TOutputOptions& output)>;

  virtual ~TEncoderPort() = default;

  // Loads the media libraries from the folder (the system's when absent).
  virtual bool LoadLibraries(const std::string& folder) = 0;
  virtual bool LibrariesLoaded() const = 0;
  virtual std::string LastError() const = 0;
  // Writes an error of the engine's own to the conversion log.
  virtual void LogError(const std::string& text) = 0;
  // Writes a note of the engine's own (measured figures) to the conversion log.
  virtual void LogInfo(const std::string& text) { (void)text; }

  // Creates a task for the input; the task index, or negative. A port may
  // open the task's files only when the task starts: a file that fails then
  // ends its task with the reason.
  virtual int AddTask(const TPathFileName& fileName, const TInputOptions& input) = 0;
  // Gives the task its output; 0 or more on success, negative on failure.
  virtual int SetOutput(int task, const TPathFileName& fileName, const TOutputOptions& output) = 0;
  virtual void RemoveTask(int task) = 0;
  // Releases every task; allowed when idle and after the final event.
  virtual void ClearTasks() = 0;
  // Starts the tasks, at most count at once (count <= 0: all, on the caller's thread).
  virtual void StartTask(int count) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Stops every task; with wait, returns when their threads have ended.
  // Every task then reports its end, followed by the final event.
  virtual void Stop(bool wait) = 0;
  // StartTask was called and ClearTasks not yet.
  virtual bool Working() const = 0;

  // Minimum interval between two progress events of a task (at least 10 ms).
  virtual void SetProgressInterval(int milliseconds) = 0;
  // Empty handlers detach.
  virtual void SetOnProgress(TProgressHandler handler) = 0;
  virtual void SetOnTerminate(TTerminateHandler handler) = 0;
  virtual void SetOnTaskStart(TTaskStartHandler handler) = 0;

  // Measures the loudness of a source as a conversion will take it, on the
  // calling thread (a task's, as it starts); a set stop flag ends it early.
  // A port without a meter says so in Error.
  virtual TLoudnessFigures MeasureLoudness(const TPathFileName& fileName,
                                           const TLoudnessRequest& request,
                                           const std::atomic<bool>* stop,
                                           const TMeasureProgress& progress) {
    (void)fileName, (void)request, (void)stop, (void)progress;
    TLoudnessFigures none;
    none.Error = "no loudness meter";
    return none;
  }

  virtual TProbePort& Probe() = 0;
  // A probe of its own, for probing on another thread beside Probe().
  virtual std::unique_ptr<TProbePort> NewProbe() = 0;
};

}  // namespace qnb
