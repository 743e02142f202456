// Records of one conversion task's files and streams.
//
// The option layer (OpenInputFile, OpenOutputFile) creates them and appends
// them to the task's lists (TCustomFFmpegOpt); the transcoding core adds its
// run-time values (the fields marked "run time" start at zero here) and
// releases the lists: filter graphs first (they point into the records),
// then output files (closing them, removing empty ones), output streams,
// input files, input streams. The map entries (TStreamMapEntry,
// TChannelMapEntry) live with the per-file options in FFmpegOpt.h.
//
// Ownership: every library object a record owns sits in an RAII owner of
// FFOwners.h and is freed exactly once, when the record (or the last record sharing it)
// is destroyed. Raw pointers are never owning: AVStream* belongs to its
// format context, const AVCodec* to the library, TInputFilterRec* and
// TOutputFilterRec* to their filter graph, TInputStreamRec* to the task's
// input-stream list. Output contexts, encoder contexts and bitstream filters
// are shared_ptr because joined segments share them by reference; everything
// else is unique.
//
// Threads: created on the thread that adds tasks (the encoder's owner),
// afterwards used only by the task's conversion thread; the records carry no
// locks.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/core/FFDeinterlacer.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

struct TInputFilterRec;  // filter-graph records, owned by their graph
struct TOutputFilterRec;

// The library's "no timestamp" value and "unlimited" time.
constexpr int64_t kNoTimestamp = AV_NOPTS_VALUE;
constexpr int64_t kUnlimitedTime = INT64_MAX;

// A run-time frame of a record; a copied record starts without one.
struct TRunFrame : FramePtr {
  using FramePtr::FramePtr;
  TRunFrame() = default;
  TRunFrame(const TRunFrame&) : FramePtr() {}
  TRunFrame& operator=(const TRunFrame&) {
    reset();
    return *this;
  }
  TRunFrame(TRunFrame&&) = default;
  TRunFrame& operator=(TRunFrame&&) = default;
};
// One input file of the task.
struct TInputFileRec {
  InputContextPtr Context;
  int EofReached = 0;                      // run time
  int Eagain = 0;                          // run time
  int IstIndex = 0;                        // first stream in the task's input-stream list
  int64_t InputTsOffset = 0;               // microseconds (itsoffset)
  int64_t TsOffset = 0;                    // microseconds
  int64_t LastTs = 0;                      // run time
  int64_t StartTime = kNoTimestamp;        // microseconds (ss)
  int64_t RecordingTime = kUnlimitedTime;  // microseconds (t)
  int StreamCount = 0;                     // streams at open time
  int StreamsWarned = 0;                   // run time
  int RateEmu = 0;
  int AccurateSeek = 0;
};

// One stream of an input file.
struct TInputStreamRec {
  int FileIndex = 0;
  AVStream* Stream = nullptr;
  int Discard = 1;  // 0 once an output uses it
  int UserSetDiscard = AVDISCARD_NONE;
  int DecodingNeeded = 0;  // run time (bit 1 encoder, bit 2 filter)
  CodecContextPtr DecoderContext;
  const AVCodec* Decoder = nullptr;                    // may be null: no decoder for the codec
  FramePtr DecodedFrame;                               // run time
  FramePtr FilterFrame;                                // run time
  int64_t Start = 0;                                   // run time
  int64_t NextDts = 0, Dts = 0, NextPts = 0, Pts = 0;  // run time
  int WrapCorrectionDone = 0;                          // run time
  int64_t FilterInRescaleDeltaLast = kNoTimestamp;
  double TsScale = 1.0;
  int SawFirstTs = 0;                // run time
  int ShowedMultiPacketWarning = 0;  // run time
  TDict DecoderOpts;
  AVRational FrameRate{0, 0};
  int TopFieldFirst = -1;
  int GuessLayoutMax = INT_MAX;
  int ResampleHeight = 0, ResampleWidth = 0, ResamplePixFmt = 0;
  int ResampleSampleFmt = 0, ResampleSampleRate = 0, ResampleChannels = 0;
  uint64_t ResampleChannelLayout = 0;  // channel mask, 0 = none
  int FixSubDuration = 0;
  TDeinterlacer HookDeinterlacer;  // run time, with DeinterlacesBeforeFilters
  // Run time, with FixSubDuration: the last decoded subtitle, held until the
  // next one's start says how long it may be shown.
  SubtitlePtr HeldSubtitle;
  // Run time, for a bitmap subtitle stream that feeds a video filter: the
  // canvas its pictures are drawn on (size chosen with the graph), when the
  // last copy went to the filters and when the subtitle on it ends
  // (microseconds; kNoTimestamp: nothing shown).
  FramePtr Canvas;
  int CanvasWidth = 0, CanvasHeight = 0;
  int64_t CanvasSentPts = kNoTimestamp;
  int64_t CanvasEnd = kNoTimestamp;
  int CanvasClosed = 0;                   // the end of the stream went to the filters
  int CanvasCutWarned = 0;                // a picture larger than the canvas was reported
  std::vector<TInputFilterRec*> Filters;  // run time; the graphs own them
  int ReinitFilters = -1;
  int HwaccelId = 0;  // 0 none, 1 automatic
  std::string HwaccelDevice;
  int HwaccelPixFmt = -1;
  void (*HwaccelUninit)(AVCodecContext*) = nullptr;  // run time
  uint64_t DataSize = 0;                             // run time
  uint64_t PacketCount = 0;                          // run time
  uint64_t FramesDecoded = 0;                        // run time
  uint64_t SamplesDecoded = 0;                       // run time
  // Run time, in samples of the decoder's rate: where the samples handed to
  // the filters end, and the packets that failed to decode since then (the
  // first one's start, their length).
  int64_t FilterNextPts = kNoTimestamp;
  int64_t LostFrom = kNoTimestamp;
  int64_t LostSamples = 0;
  int JoinFlushed = 0;     // run time
  int DecoderClosed = 0;   // run time
  int ResourcesFreed = 0;  // run time

  int FilterCount() const { return int(Filters.size()); }
};

// One output file of the task. Joined segments copy the record and share Context.
struct TOutputFileRec {
  OutputContextPtr Context;
  TDict Opts;                              // muxer options
  int OstIndex = 0;                        // first stream in the task's output-stream list
  int64_t RecordingTime = kUnlimitedTime;  // microseconds
  int64_t StartTime = kNoTimestamp;        // microseconds
  int64_t LimitFilesize = INT64_MAX;       // bytes
  int Shortest = 0;
};

// One output stream. Joined segments copy the record: the library stream,
// encoder context and bitstream filters are then shared, dictionaries copied.
struct TOutputStreamRec {
  int FileIndex = 0;
  int Index = 0;         // index in its output file
  int SourceIndex = -1;  // feeding input stream, -1 none
  AVStream* Stream = nullptr;
  int EncodingNeeded = 0;  // run time
  int FrameNumber = 0;     // run time
  TInputStreamRec* SyncIst = nullptr;
  int64_t SyncOpts = 0;  // run time
  int64_t FirstPts = 0;  // run time
  int64_t LastMuxDts = kNoTimestamp;
  std::vector<SharedBsf> BitstreamFilters;  // in order of the bsf text
  SharedCodecContext EncoderContext;
  const AVCodec* Encoder = nullptr;  // null for stream copy
  int64_t MaxFrames = INT64_MAX;
  TRunFrame FilteredFrame;  // run time (not shared by segments)
  double LastDropped = 0;   // run time
  AVRational FrameRate{0, 0};
  int ForceFps = 0;
  int TopFieldFirst = -1;
  AVRational FrameAspectRatio{0, 0};
  std::string ForcedKeyframes;
  std::vector<int64_t> ForcedKeyframePts;  // run time: encoder time base, ascending
  size_t ForcedKeyframeIndex = 0;          // run time: the next one still to force
  // Run time: key frames forced by an expression ("expr:..."), evaluated for
  // every picture with the values of its variables (n, n_forced,
  // prev_forced_n, prev_forced_t, t).
  SharedExpr ForcedKeyframesExpr;
  double ForcedKeyframesValues[5] = {};
  std::shared_ptr<FILE> PassLogFile;  // run time: pass-1 statistics being written
  std::vector<int> AudioChannelsMap;  // source channel per output channel, -1 muted
  std::string LogfilePrefix;
  TOutputFilterRec* Filter = nullptr;  // the graph owns it
  std::string AvFilter;                // simple-graph description
  std::string Filters;                 // filter text as given
  std::string FiltersScript;           // filter_script file name as given
  int64_t SwsFlags = 0;
  TDict EncoderOpts;
  TDict SwrOpts;
  TDict ResampleOpts;
  TDict BitstreamFilterArgs;  // filter name -> argument
  std::string Apad;
  int Finished = 0;     // run time (attachments start finished)
  int Unavailable = 0;  // run time
  int StreamCopy = 0;
  std::string AttachmentFilename;
  int CopyInitialNonkeyframes = 0;
  int CopyPriorStart = -1;
  std::string Disposition;
  int KeepPixFmt = 0;
  uint64_t DataSize = 0;                  // run time
  uint64_t PacketsWritten = 0;            // run time
  uint64_t FramesEncoded = 0;             // run time
  uint64_t SamplesEncoded = 0;            // run time
  int64_t DurationWritten = 0;            // run time: packet durations, stream time base
  int Flushed = 0;                        // run time
  int SegmentDone = 0;                    // run time
  int64_t LastWrittenPts = kNoTimestamp;  // run time (join)
  int64_t LastWrittenDts = kNoTimestamp;  // run time (join)
  int64_t LastWrittenEnd = kNoTimestamp;  // run time (join): PTS + duration of the last packet
  int64_t SegmentShift = kNoTimestamp;    // run time (join): set by the segment's first packet
  int EncoderOptsCreated = 0;
  int EncoderOpened = 0;  // run time

  int AudioChannelsMapped() const { return int(AudioChannelsMap.size()); }
  // A copy for a further joined segment (shares stream, encoder context, filters).
  std::unique_ptr<TOutputStreamRec> CloneForSegment() const;
};

}  // namespace qnb
