// Transcoding core of one conversion task.
//
// TCustomFFmpeg adds to the option layer (which has parsed the option
// strings, opened the inputs and created the outputs) everything a run does:
// filter graphs, opening encoders and decoders, writing headers, the
// read-decode-filter-encode-mux loop, flushing and trailers.
//
// Ownership: the task owns its file and stream records (option layer), its
// filter graphs and every library object the run opens; the run's codec
// registries say which encoders and decoders are open so that they are
// closed exactly once.
//
// Threads: InitializeTranscode and Transcode run on one thread, the task's
// conversion thread or the caller's own (a whole file then converts
// synchronously). Pause/Resume/stop flags may be set from another thread.
// The life cycle (StartConversion, Pause, Resume, Cancel, the termination
// report) comes from TConversionTask; a run is RunTranscode, and CleanUp
// releases every record and library object of the task exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/FFFormatConverter.h"
#include "media/component/PreviewSink.h"
#include "media/core/FFFrameHooks.h"
#include "media/core/FFmpegFilters.h"
#include "media/core/FFmpegRecords.h"
#include "media/options/FFmpegOpt.h"
#include "media/task/FFmpegTask.h"

namespace qnb {

// Streams whose codec is open in a run; every operation holds the
// process-wide codec list lock, so registries of all tasks share it.
template <class TRec>
class TCodecRegistry {
 public:
  void Insert(TRec* rec);
  void Remove(TRec* rec);  // a record not in the list is ignored
  bool Contains(const TRec* rec) const;
  // Empties the list, calling release for every record first.
  void Release(const std::function<void(TRec&)>& release);

 private:
  std::vector<TRec*> list_;
};
std::mutex& CodecListLock();

// What a run wrote into the audio of one output file, for checking the
// result afterwards (the records it comes from are released by then).
struct TOutputAudioReport {
  std::string Muxer;            // short name of the output format
  bool Encoded = false;         // false: the audio stream was copied
  std::int64_t EncodedUs = -1;  // audio handed to the encoder
  std::int64_t WrittenUs = -1;  // durations of the packets written
  int EncoderDelay = 0;         // samples the encoder put before the audio
  int SampleRate = 0;
};

// Called with a frame's samples before filtering (input) or encoding
// (output); may change them in place. Arguments: frame, sample format,
// channels, sample rate, byte size, timestamp in microseconds.
using TAudioHook = std::function<void(AVFrame*, int, int, int, int, std::int64_t)>;
// Called with a picture turned into a bitmap (before filtering: input; before
// encoding: output) and its time in µs; may edit the bitmap. update (true on
// entry): put the bitmap back into the picture; stop: never call again.
using TVideoHook =
    std::function<void(const TPictureHeader& bitmap, std::int64_t pts, bool& update, bool& stop)>;
// Called with the writable picture itself, its width, height and pixel format
// and its time in µs.
using TFrameHook = std::function<void(AVFrame*, int, int, int, std::int64_t)>;
// Called with a preview bitmap of an output picture and its time in µs.
using TPreviewBitmapHook = std::function<void(const TPictureHeader& bitmap, std::int64_t pts)>;

// The converter's picture with its layout's bits per pixel (15 for BGR555,
// which takes 16 bits a pixel).
TPictureHeader LayoutHeader(const TFormatConverter& converter);

// Serialises the previews of all tasks of the process.
std::mutex& PreviewLock();

class TCustomFFmpeg : public TCustomFFmpegOpt, public TConversionTask {
 public:
  TCustomFFmpeg();
  ~TCustomFFmpeg() override;

  // Opens encoders and decoders, builds the graphs and writes the headers
  // once per run. False with LastErrorText when the loop must not run.
  bool InitializeTranscode();
  // The main loop up to the trailers; raises FFmpegException when a trailer
  // failed or a fatal condition ends the run (then no trailer is written).
  void Transcode();
  // Frees the run's encoders, decoders and per-stream resources (once).
  void ReleaseStreamResources();
  // Whether the task still holds a file, stream or graph record, or any
  // library object of a run (none once the run has been released).
  virtual bool HoldsRunResources() const;

  void SetReadTimeout(int milliseconds) override { ReadTimeout = milliseconds; }
  void SetWriteTimeout(int milliseconds) override { WriteTimeout = milliseconds; }

  // Run state read by the task lifecycle.
  bool TranscodeSucceeded = false;  // loop ended unstopped, all trailers written
  bool TranscodeInitDone = false;
  bool StreamResourcesFreed = false;

  std::int64_t DecodedFrames = 0;
  std::int64_t DecodeErrors = 0;
  // Video frames the sync method duplicated or dropped; DupDropChanged is
  // set whenever either grows and cleared by the progress report.
  int DupFrames = 0;
  int DropFrames = 0;
  bool DupDropChanged = false;
  TAudioHook AudioInputHook;
  TAudioHook AudioOutputHook;
  TVideoHook VideoInputHook;
  TVideoHook VideoOutputHook;
  TFrameHook FrameInputHook;
  TFrameHook FrameOutputHook;
  // Preview flags: bit 0 the window of PreviewSinks, bit 1 PreviewBitmapHook.
  TPreviewBitmapHook PreviewBitmapHook;
  TPreviewSinkFactory PreviewSinks;
  // Bits per pixel of the hook and preview bitmaps: 8, 15, 16, 24 or 32;
  // false for any other value.
  bool SetHookBitsPixel(int bits);
  void SetPreviewFlags(int flags) override;
  void SetPreviewInterval(std::int64_t microseconds) override;

  TCodecRegistry<TOutputStreamRec> OpenEncoders;
  TCodecRegistry<TInputStreamRec> OpenDecoders;

  int CurrentSegment = 0;
  int FirstStream = 0;
  int LastStream = -1;

 protected:
  // Progress of the loop, at most once per progress interval (the final
  // report always): segment index (-1 with final), clock now and at the
  // start of the loop, in µs (FFmpegProgress.cpp).
  virtual void ReportProgress(int segment, bool final, std::int64_t now, std::int64_t timerStart);
  // End-of-run statistics to the logger; size of the first output in bytes.
  void PrintFinalStatistics(std::int64_t totalSize);
  // Pause gate and paused time of the task life cycle.
  virtual void WaitUntilResumed() { WaitWhilePaused(); }
  virtual std::int64_t PausedMicroseconds() const { return PausedTime(); }

  // --- life cycle (FFmpegRun.cpp)
  bool HasOutputFile() const override { return !OutputFiles.empty(); }
  bool HasInputFile() const override { return !InputFiles.empty(); }
  void RunTranscode() override;
  void ReleaseOpenEncoders() override;
  void ReleaseOpenDecoders() override;
  void CleanUp() override;
  std::string RunNotice() const override { return runNotice_; }
  std::int64_t WrittenAudio() const override { return writtenAudio_; }
  // Microseconds of audio the run handed to the encoder of its longest
  // audio output (joined segments add up); -1 when it had none.
  std::int64_t EncodedAudio() const { return encodedAudio_; }
  // The audio report of each output file, by file index (empty entries for
  // files without audio).
  const std::vector<TOutputAudioReport>& OutputAudioReports() const { return outputAudio_; }
  // Frees graphs, files, streams and the progress output, in that order.
  void ReleaseAll();

  int AddFrameHook(TFileOptions* o, const std::string& opt, const std::string& arg) override;
  int SetVideoHookBitsPixel(TFileOptions* o, const std::string& opt,
                            const std::string& arg) override;

  // --- hooks and preview (FFmpegHooks.cpp, FFmpegPreview.cpp)
  // On a decoded picture before its filters, and on a filtered one before
  // its encoder: the video hook, the frame hook and (input only) the plug-ins.
  void RunInputHooks(AVFrame* frame, std::int64_t pts);
  void RunOutputHooks(AVFrame* frame, std::int64_t pts);
  bool AnyVideoHook() const;
  bool AnyFrameHook() const;
  bool AnyInputHook() const;
  bool DeinterlacesBeforeFilters() const override;
  // Deinterlaced ahead of the filters (FFmpegDeinterlace.cpp): a decoded
  // picture goes in, the pictures it lets out go through the input hooks to
  // the filters; draining lets the last one out and closes it.
  int DeinterlaceThenFilter(TInputStreamRec& ist, AVFrame* frame);
  int PassDeinterlaced(TInputStreamRec& ist, AVFrame* frame);
  void DrainDeinterlacer(TInputStreamRec& ist);
  // False (logged) when the picture cannot be made writable.
  bool MakeWritable(AVFrame* frame);
  void RunVideoHook(TVideoHook& hook, AVFrame* frame, std::int64_t pts);
  void RunFrameHook(const TFrameHook& hook, AVFrame* frame, std::int64_t pts);
  // The periodic preview of an encoded picture.
  void DeliverPreview(const AVFrame* frame, std::int64_t pts);
  void ApplyPreviewFlags();
  void ShowInPreviewWindow(std::int64_t pts);
  void EndPreview();

  // --- transcode initialisation (FFmpegInit.cpp, FFmpegSetup.cpp)
  int TranscodeInit();
  int CheckOutputsHaveStreams();
  int PrepareOutputStream(TOutputStreamRec& ost, std::string& error);
  int SetupStreamCopy(TOutputStreamRec& ost, TInputStreamRec* ist);
  int SetupEncoder(TOutputStreamRec& ost, TInputStreamRec* ist, std::string& error);
  int OpenAllEncoders(std::string& error);
  int OpenEncoder(TOutputStreamRec& ost, std::string& error);
  int CopySubtitleHeader(TOutputStreamRec& ost, const TInputStreamRec& ist);
  void InitBitstreamFilters(TOutputStreamRec& ost);
  int OpenAllDecoders(std::string& error);
  int InitInputStream(int index, std::string& error);
  void DiscardUnusedPrograms();
  int WriteHeaders(std::string& error, bool& wantSdp);
  void SetEncoderTag(TOutputFileRec& of, TOutputStreamRec& ost);
  void DumpStreamMapping();
  void PrintSdp();

  // --- decoding and stream copy (FFmpegDecode.cpp)
  int InputStreamIndex(const TInputStreamRec& ist) const;
  int ProcessInputPacket(TInputStreamRec& ist, const AVPacket* pkt);
  int DecodeAudio(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput);
  int HandleDecodedAudio(TInputStreamRec& ist, AVFrame* frame, const AVPacket* pkt);
  void CheckAudioFormatChange(TInputStreamRec& ist, AVFrame* frame);
  int PushToFilters(TInputStreamRec& ist, AVFrame* frame);
  // Decode gaps (FFmpegGaps.cpp): a packet that failed to decode is noted,
  // and silence of its length goes to the filters before the next frame (or
  // the end), so that the result keeps the source's timeline.
  void NoteLostPacket(TInputStreamRec& ist, const AVPacket* pkt);
  int FillDecodeGap(TInputStreamRec& ist, std::int64_t nextPts);
  void NoteFramePushed(TInputStreamRec& ist, std::int64_t pts, int samples);
  void SignalFiltersEof(TInputStreamRec& ist);
  // Video and subtitle decoding (FFmpegVideoDecode.cpp, FFmpegSubtitles.cpp).
  int DecodeVideo(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput);
  int HandleDecodedVideo(TInputStreamRec& ist, AVFrame* frame);
  void CheckVideoFormatChange(TInputStreamRec& ist, const AVFrame* frame);
  void AdvanceVideoDts(TInputStreamRec& ist, const AVPacket* pkt);
  int DecodeSubtitle(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput);
  bool ShortenSubtitle(AVSubtitle& sub, const AVSubtitle& next);
  void SendSubtitle(TInputStreamRec& ist, const AVSubtitle& sub);
  void EncodeSubtitle(TOutputFileRec& of, TOutputStreamRec& ost, AVSubtitle& sub);
  // Picture subtitles drawn for the video filters (FFmpegSubtitleCanvas.cpp):
  // the canvas with the subtitle, a copy of it for every picture of the video
  // of the same file (pts in microseconds), and its end.
  void DrawSubtitle(TInputStreamRec& ist, const AVSubtitle& sub);
  void CanvasHeartbeat(const TInputStreamRec& video, std::int64_t pts);
  void EndCanvas(TInputStreamRec& ist);
  bool ClearCanvas(TInputStreamRec& ist);
  void SendCanvas(TInputStreamRec& ist, std::int64_t pts);
  // Logs a decoding error of the stream and keeps it as the run's last one.
  void NoteDecodeError(const TInputStreamRec& ist, int error);
  void StreamCopyPacket(TInputStreamRec& ist, TOutputStreamRec& ost, const AVPacket* pkt);

  // --- encoding and muxing (FFmpegEncode.cpp)
  int ReapFilters();
  void EncodeAudioFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame);
  // Video encoding (FFmpegVideoEncode.cpp): the encoder's shape from the
  // graph, forced key frames, two-pass log files, the frame-rate conversion.
  // False with LastErrorText when the encoder cannot take the pixel format asked for.
  bool CheckPixelFormat(const TOutputStreamRec& ost);
  int SetupVideoEncoder(TOutputStreamRec& ost, TInputStreamRec* ist);
  int SetupTwoPass(TOutputStreamRec& ost);
  int ParseForcedKeyFrames(TOutputStreamRec& ost);
  int ParseForcedKeyFramesExpr(TOutputStreamRec& ost, const std::string& expr);
  bool KeyFrameForced(TOutputStreamRec& ost, std::int64_t pts);
  int VideoSyncFor(const TOutputFileRec& of) const;
  std::int64_t VideoFrameCopies(const TOutputFileRec& of, TOutputStreamRec& ost, double start,
                                double duration);
  void EncodeVideoFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame, double exactPts,
                        double duration);
  void SendVideoFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame);
  void WritePassStats(TOutputStreamRec& ost);
  void ReceiveAndWrite(TOutputFileRec& of, TOutputStreamRec& ost, bool flushing);
  bool CheckRecordingTime(TOutputStreamRec& ost);
  void WriteFrame(AVFormatContext* s, AVPacket* pkt, TOutputStreamRec& ost);
  void RepairMuxTimestamps(AVFormatContext* s, AVPacket* pkt, TOutputStreamRec& ost);
  void FlushEncoders();
  // An encoder that holds its last frame back without being able to flush
  // it (a fixed delay, no flush) gets one frame of silence to push it out.
  void PushOutHeldFrame(TOutputFileRec& of, TOutputStreamRec& ost);

  // --- main loop (FFmpegLoop.cpp), reading (FFmpegDemux.cpp), joining (FFmpegJoin.cpp)
  int FirstSegmentEnd() const;
  void SetSegmentRange();
  bool NeedOutput();
  TOutputStreamRec* ChooseOutput();
  // One step of the loop: negative on an error that ends it.
  virtual int TranscodeStep();
  int TranscodeFromFilter(TFilterGraphRec& fg, TInputStreamRec*& best);
  int ProcessInput(int fileIndex);
  int GetInputPacket(TInputFileRec& f, AVPacket* pkt);
  int FlushInputFile(TInputFileRec& f);
  int SwitchSegment(int fileIndex);
  void ReopenSharedEncoder(TOutputStreamRec& ost);
  void DrainSegmentGraphs();
  void KeepJoinedTimeline(TOutputStreamRec& ost, AVPacket* pkt);
  void LogDemuxTs(const char* head, const TInputFileRec& f, const TInputStreamRec& ist,
                  const AVPacket* pkt, bool withNext);
  void CorrectWrap(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt);
  void CorrectDiscontinuity(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt);
  void CorrectInputTimestamps(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt);
  void ResetEagain();
  bool GotEagain();
  void CloseOutputStream(TOutputStreamRec& ost);
  void FinishOutputStream(TOutputStreamRec& ost);
  void CloseAllOutputStreams(TOutputStreamRec& ost, int ownBits, int othersBits);
  void CloseDecoder(TInputStreamRec& ist);
  void FlushDecodersAtEnd();
  int WriteTrailers();
  // Some input asked to be read again later (rate emulation, a slow source).
  bool InputWaits() const;
  // Names the output stream of a run that stopped making progress.
  std::string StallText() const;
  // Why the result could not be written completely.
  std::string WriteFailureText() const;
  // Why the result holds no audio; empty when it holds some (or has no
  // audio stream to hold it).
  std::string EmptyResultText() const;
  // Names a non-audio output stream that received nothing though its input
  // had data, or an output file with nothing written; empty when none.
  std::string UnfedStreamText() const;
  bool StreamHadSource(const TOutputStreamRec& ost) const;
  // Fills runNotice_, writtenAudio_ and encodedAudio_ at the end of the loop.
  void NoteRunReport();
  void NoteOutputAudio();

  std::int64_t timerStart_ = 0;
  // Packets reused by every read and every encoder drain of the run.
  PacketPtr readPacket_;
  PacketPtr encodedPacket_;
  PacketPtr copyPacket_;
  // The last "Error while decoding stream" text of the run.
  std::string lastDecodeError_;
  // Bumped by every packet read, frame decoded or filtered and packet
  // written: a loop step that leaves it unchanged made no progress.
  std::uint64_t loopProgress_ = 0;
  // The first error of writing an output (packet or trailer); 0 when none.
  int writeError_ = 0;
  // The run's report beside its verdict (RunNotice, WrittenAudio).
  std::string runNotice_;
  std::int64_t writtenAudio_ = -1;
  std::int64_t encodedAudio_ = -1;
  std::vector<TOutputAudioReport> outputAudio_;
  // Join mode: the encoder options of the first segment's streams, for
  // opening their encoders again at each new segment.
  std::map<const TOutputStreamRec*, TDict> JoinEncoderOpts;

  // Hooks: the plug-ins of -vhook (copying the video is refused with them),
  // the bitmap of the video hooks.
  TFrameHookList frameHooks_;
  mutable int deinterlaceFirst_ = -1;  // see DeinterlacesBeforeFilters
  bool vhookUsed_ = false;
  TFormatConverter hookConverter_;
  // Preview state, under PreviewLock while a run delivers; the flags and
  // the interval asked for are taken at the next preview.
  std::atomic<int> previewRequest_{0};
  std::atomic<bool> previewFlagsChanged_{false};
  std::atomic<std::int64_t> previewInterval_{100000};
  int previewFlags_ = 0;
  std::int64_t lastPreview_ = -1;
  TFormatConverter previewConverter_;
  std::unique_ptr<TPreviewSink> previewSink_;
};

// Output stream Finished bits.
constexpr int EncoderFinished = 1;
constexpr int MuxerFinished = 2;

// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown".
const char* MediaTypeDisplayName(int type);

}  // namespace qnb
