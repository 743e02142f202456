// Option layer of one conversion task: the option table, the per-file option
// record, the task-wide variables that global options write, and the parsing
// of option strings in the command-line syntax of the media libraries.
//
// Ownership: the option table is one static table of rows shared by every
// task (a row names a member, not an address). A TCustomFFmpegOpt owns its
// TFFOptions (groups, working dictionaries, the
// scaler options context), the progress output and the task's record lists.
// TFileOptions records belong to the caller, who brackets every file with
// InitFileOptions and FreeFileOptions.
//
// Threads: everything here runs on the thread that opens the task's files
// (the one adding it, or its own as it starts); the run reads them afterwards.
// PendingDetail (FFUtils) is one per thread and written only while parsing.
//
// Units: FFmpegOptTable.cpp (the rows), FFmpegOptHandlers*.cpp (handlers),
// FFmpegOptParse.cpp / FFmpegOptSplit.cpp (tokens, groups, routing, presets),
// FFmpegOptFile.cpp (file records, per-stream look-up). Input opening and
// output creation are members defined in the file-opening units.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

class TCustomFFmpegOpt;
struct TFileOptions;
struct TOptionGroup;
struct TInputFileRec;
struct TInputStreamRec;
struct TOutputFileRec;
struct TOutputStreamRec;
struct TFilterGraphRec;

// Option flags (32-bit set). Flags marked "doc" do not change parsing.
using TOptionFlags = std::uint32_t;
enum : TOptionFlags {
  ofHasArg = 0x1,
  ofBool = 0x2,
  ofExpert = 0x4,  // doc
  ofString = 0x8,
  ofVideo = 0x10,  // doc
  ofAudio = 0x20,  // doc
  ofInt = 0x80,
  ofFloat = 0x100,
  ofSubtitle = 0x200,  // doc
  ofInt64 = 0x400,
  ofExit = 0x800,   // informational option without effect here
  ofData = 0x1000,  // doc
  ofPerFile = 0x2000,
  ofOffset = 0x4000,
  ofSpec = 0x8000,
  ofTime = 0x10000,
  ofDouble = 0x20000,
  ofInput = 0x40000,
  ofOutput = 0x80000,
};

// No timestamp / unlimited, in the 64-bit microsecond units of this layer.
constexpr std::int64_t NoTimestamp = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();

// An unreadable number or duration in an option value (not an FFmpegException:
// it leaves the file-opening operation and ends at the encoder's operation).
class OptionValueError : public std::runtime_error {
 public:
  explicit OptionValueError(const std::string& message) : std::runtime_error(message) {}
};

// One value of a per-stream option, with the stream specifier it was written
// with ("c:a copy" gives Specifier "a").
struct TSpecifiedValue {
  std::string Specifier;
  std::variant<std::string, std::int32_t, std::int64_t, float, double> Value;

  // The value as the row's kind stored it (the kind must match).
  const std::string& Str() const { return std::get<std::string>(Value); }
  std::int32_t Int() const { return std::get<std::int32_t>(Value); }
  std::int64_t Int64() const { return std::get<std::int64_t>(Value); }
  float Float() const { return std::get<float>(Value); }
  double Double() const { return std::get<double>(Value); }
};
using TSpecifiedValues = std::vector<TSpecifiedValue>;

// One "map" selection.
struct TStreamMapEntry {
  int Disabled = 0;
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
  std::string LinkLabel;  // filter-graph output label, "[label]" without brackets
};

// One "map_channel" selection; -1 means any (or a muted channel).
struct TChannelMapEntry {
  int FileIndex = -1;
  int StreamIndex = -1;
  int ChannelIndex = -1;
  int OFileIndex = -1;
  int OStreamIndex = -1;
};

// A handler row's routine: (file record or null for global rows, the option
// name as written, the value) -> 0 or a negative library error code.
using TOptionHandler = int (TCustomFFmpegOpt::*)(TFileOptions* o, const std::string& opt,
                                                 const std::string& arg);

// Where a row's value goes: a TFileOptions field (ofOffset), a per-stream list
// of TFileOptions (ofSpec), a task variable, or a handler.
using TOptionTarget =
    std::variant<std::monostate, int TFileOptions::*, std::int64_t TFileOptions::*,
                 float TFileOptions::*, std::string TFileOptions::*,
                 TSpecifiedValues TFileOptions::*, int TCustomFFmpegOpt::*,
                 float TCustomFFmpegOpt::*, std::string TCustomFFmpegOpt::*, TOptionHandler>;

// One row of the option table.
struct TOptionEntry {
  const char* Name = nullptr;  // matched case-sensitively
  TOptionFlags Flags = 0;
  TOptionTarget Target;
  const char* Help = "";
  const char* ArgName = nullptr;  // may be absent
};

// One option as found in a string: its row, the name as written without the
// "-" (with any ":specifier"), and the value text.
struct TParsedOption {
  const TOptionEntry* Opt = nullptr;
  std::string Key;
  std::string Val;
};

struct TOptionGroup {
  std::vector<TParsedOption> Opts;
  TDict CodecOpts;
  TDict FormatOpts;
  TDict ResampleOpts;
  SwsContextPtr SwsOpts;
  TDict SwrOpts;

  void Clear();
};

// Working state of option parsing, one per task.
struct TFFOptions {
  int SwsFlags = SWS_BICUBIC;  // flags of the scaler options context
  SwsContextPtr SwsOpts;       // receives scaler library options
  TDict SwrOpts;               // resampler library options
  TDict FormatOpts;            // demuxer/muxer options
  TDict CodecOpts;             // decoder/encoder options, keys may carry ":spec"
  TDict ResampleOpts;          // never filled here; copied into output streams
  TOptionGroup GlobalGroup;    // options that belong to no file
  TOptionGroup FileGroup;      // options of the file being parsed
};

// Options of one file being opened. Defaults as InitFileOptions sets them.
struct TFileOptions {
  TOptionGroup* Group = nullptr;                   // the file group of the task's TFFOptions
  std::int64_t StartTime = NoTimestamp;            // ss, ss_microsecond, TimeStart
  std::string FormatName;                          // f
  TSpecifiedValues CodecNames;                     // c, codec, acodec...
  TSpecifiedValues AudioChannels;                  // ac, channel_layout (int)
  TSpecifiedValues AudioSampleRate;                // ar (int)
  TSpecifiedValues FrameRates;                     // r
  TSpecifiedValues FrameSizes;                     // s
  TSpecifiedValues FramePixFmts;                   // pix_fmt
  std::int64_t InputTsOffset = 0;                  // itsoffset
  int RateEmu = 0;                                 // re
  int AccurateSeek = 1;                            // accurate_seek
  int ThreadQueueSize = 0;                         // thread_queue_size
  TSpecifiedValues TsScale;                        // itsscale (double)
  TSpecifiedValues DumpAttachment;                 // dump_attachment
  TSpecifiedValues Hwaccels;                       // hwaccel
  TSpecifiedValues HwaccelDevices;                 // hwaccel_device
  std::vector<TStreamMapEntry> StreamMaps;         // map
  std::vector<TChannelMapEntry> AudioChannelMaps;  // map_channel
  int MetadataGlobalManual = 0;                    // map_metadata
  int MetadataStreamsManual = 0;
  int MetadataChaptersManual = 0;
  std::vector<std::string> AttachFiles;                     // attach
  int ChaptersInputFile = std::numeric_limits<int>::max();  // map_chapters; max: automatic
  std::int64_t RecordingTime = Unlimited;                   // t, t_microsecond, TimeLength
  std::int64_t StopTime = Unlimited;                        // to, to_microsecond
  std::int64_t LimitFilesize = Unlimited;                   // fs
  float MuxPreload = 0.0f;                                  // muxpreload, seconds
  float MuxMaxDelay = 0.7f;                                 // muxdelay, seconds
  int Shortest = 0;
  int VideoDisable = 0;               // vn
  int AudioDisable = 0;               // an
  int SubtitleDisable = 0;            // sn
  int DataDisable = 0;                // dn
  std::vector<int> StreamidMap;       // streamid, by output stream index
  TSpecifiedValues Metadata;          // metadata, timecode, timestamp
  TSpecifiedValues MaxFrames;         // frames... (int64)
  TSpecifiedValues BitstreamFilters;  // bsf, absf, vbsf
  TSpecifiedValues CodecTags;         // tag, atag, vtag, stag
  TSpecifiedValues SampleFmts;        // sample_fmt
  TSpecifiedValues QscaleList;        // q, qscale, aq (double)
  TSpecifiedValues ForcedKeyFrames;
  TSpecifiedValues ForceFps;  // int
  TSpecifiedValues FrameAspectRatios;
  TSpecifiedValues RcOverrides;
  TSpecifiedValues IntraMatrices;
  TSpecifiedValues InterMatrices;
  TSpecifiedValues ChromaIntraMatrices;
  TSpecifiedValues TopFieldFirst;            // int
  TSpecifiedValues MetadataMap;              // map_metadata
  TSpecifiedValues CopyInitialNonkeyframes;  // int
  TSpecifiedValues CopyPriorStart;           // int
  TSpecifiedValues Filters;                  // filter, af, vf
  TSpecifiedValues FilterScripts;            // filter_script
  TSpecifiedValues ReinitFilters;            // int
  TSpecifiedValues FixSubDuration;           // int
  TSpecifiedValues CanvasSizes;
  TSpecifiedValues Passes;  // int
  TSpecifiedValues PassLogfiles;
  TSpecifiedValues GuessLayoutMax;  // int
  TSpecifiedValues Apad;
  TSpecifiedValues Discard;
  TSpecifiedValues Disposition;
  std::string PictureComment;  // picture_comment: "file:specifier" of an attached picture
};

// Norm of the "target" presets.
enum TTargetNorm { tnUnknown, tnPAL, tnNTSC, tnFILM };

class TCustomFFmpegOpt : public TFFTaskFailure {
 public:
  TCustomFFmpegOpt();
  ~TCustomFFmpegOpt() override;

  // --- Option table -------------------------------------------------------
  // Every row, in table order; the same rows for every task.
  static std::span<const TOptionEntry> OptionTable();
  // The row whose name equals the text before the first ":" of name; null
  // when none (first row in table order wins).
  static const TOptionEntry* FindOption(const std::string& name);

  // --- File records -------------------------------------------------------
  // Clears o to its defaults, empties the groups and working dictionaries,
  // creates a fresh scaler options context and points o at the file group.
  void InitFileOptions(TFileOptions& o);
  // Releases what o and the groups hold.
  void FreeFileOptions(TFileOptions& o);

  // --- Option strings -----------------------------------------------------
  // Cuts an option string into tokens (no sentinel in the result).
  static std::vector<std::string> SplitOptionString(const std::string& text);
  // Parses an option string and a preset text into o. direction is ofInput
  // or ofOutput; groupName "input file" or "output file". Returns 0 or a
  // negative code with LastErrorText set. Unreadable numbers throw
  // OptionValueError, fatal conditions FFmpegException.
  int ParseOptions(TFileOptions& o, const std::string& optionString, TOptionFlags direction,
                   const std::string& fileName, const std::string& groupName,
                   const std::string& presetText);
  // Applies preset lines "key=value" to o's group. Returns 0 or a negative code.
  int ParsePresets(TFileOptions& o, const std::string& presetText, const std::string& groupName);
  // Named forwarding: applies name=value as if written in a string. Returns 1
  // when the row takes a value, 0 when not, negative on error.
  int ParseNamedOption(TFileOptions* o, const std::string& name, const std::string& value);
  // Routes a library option into the working dictionaries. Returns 0 or a
  // negative code (AVERROR_OPTION_NOT_FOUND: no library class knows it).
  int RouteLibraryOption(const std::string& name, const std::string& value);

  // --- Per-stream look-up (ofSpec lists) ----------------------------------
  // The last element whose specifier matches the stream (empty matches all),
  // or null. A specifier the library rejects raises FFmpegException
  // "check_stream_specifier: <error text>".
  const TSpecifiedValue* MatchPerStream(AVFormatContext* s, AVStream* st,
                                        const TSpecifiedValues& list);
  // Typed forms: out keeps the caller's default when nothing matches.
  void MatchPerStream(AVFormatContext* s, AVStream* st, const TSpecifiedValues& list,
                      std::string& out);
  void MatchPerStream(AVFormatContext* s, AVStream* st, const TSpecifiedValues& list, int& out);
  void MatchPerStream(AVFormatContext* s, AVStream* st, const TSpecifiedValues& list,
                      std::int64_t& out);
  void MatchPerStream(AVFormatContext* s, AVStream* st, const TSpecifiedValues& list, double& out);
  // The last element whose specifier is exactly the type letter ('v', 'a',
  // 's', 'd'), or null (forced decoders of input files).
  static const TSpecifiedValue* MatchPerType(const TSpecifiedValues& list, char type);

  // --- Input and output files (defined by the file-opening units) ---------
  // Both return the new file's index or a negative value with LastErrorText.
  int OpenInputFile(TFileOptions& o, const std::string& optionString, const std::string& fileName,
                    const std::string& presetText);
  int OpenOutputFile(TFileOptions& o, const std::string& optionString, bool join,
                     const std::string& fileName, const std::string& presetText);

  // --- Task variables (defaults are those of a new task) ------------------
  std::string VstatsFilename;           // vstats_file, vstats
  std::string SdpFilename;              // sdp_file
  float AudioDriftThreshold = 0.1f;     // adrift_threshold
  float DtsDeltaThreshold = 10.0f;      // dts_delta_threshold
  float DtsErrorThreshold = 108000.0f;  // dts_error_threshold
  int AudioVolume = 256;                // vol
  int AudioSyncMethod = 0;              // async
  int VideoSyncMethod = -1;             // vsync; -1 automatic
  float FrameDropThreshold = 0.0f;      // frame_drop_threshold
  int DoDeinterlace = 0;                // deinterlace
  int DoHexDump = 0;                    // hex
  int DoPktDump = 0;                    // dump
  int CopyTs = 0;                       // copyts
  int StartAtZero = 0;                  // start_at_zero
  int CopyTb = -1;                      // copytb
  int DebugTs = 0;                      // debug_ts
  int ExitOnError = 0;                  // xerror
  int PrintStats = -1;                  // stats
  int QpHist = 0;                       // qphist
  int FrameBitsPerRawSample = 0;        // bits_per_raw_sample
  float MaxErrorRate = 2.0f / 3.0f;     // max_error_rate
  int IntraOnly = 0;                    // intra
  int FileOverwrite = 0;                // y
  int NoFileOverwrite = 0;              // n
  int DoPsnr = 0;                       // psnr
  int InputSync = 0;                    // isync
  int OverrideFfserver = 0;             // override_ffserver
  IOContextPtr ProgressAvio;            // progress

  // Descriptions of the complex filter graphs (filter_complex, lavfi,
  // filter_complex_script), by graph index; the core builds the graph
  // records from them.
  std::vector<std::string> FilterGraphDescs;

  // --- Task record lists (filled by the file-opening units and the core) --
  // shared_ptr only so that this header needs no record definitions: each
  // record has exactly one owner, the list, and is released with the task.
  std::vector<std::shared_ptr<TInputStreamRec>> InputStreams;
  std::vector<std::shared_ptr<TInputFileRec>> InputFiles;
  std::vector<std::shared_ptr<TOutputStreamRec>> OutputStreams;
  std::vector<std::shared_ptr<TOutputFileRec>> OutputFiles;
  std::vector<std::shared_ptr<TFilterGraphRec>> FilterGraphs;
  std::int64_t LongestInput = 0;       // µs, set while inputs are opened
  std::int64_t ExpectedDuration = -1;  // µs to write, -1 unknown (set by outputs)
  bool Joined = false;                 // inputs are joined into one output
  int SegmentStreams = 0;              // output streams per joined segment

  // Called after an input is open and before its streams are probed.
  std::function<void(TCustomFFmpegOpt& task, AVFormatContext* ic)> OnBeforeFindStreamInfo;

  // Whether -deinterlace acts ahead of the filter graph (so that the input
  // hooks see deinterlaced pictures) instead of at its head.
  virtual bool DeinterlacesBeforeFilters() const { return false; }

  TFFOptions& FFOptions() { return ffOptions_; }

 protected:
  // Frame hooks (vhook) and the bit depth of hook pictures
  // (VideoHookBitsPixel); the transcoding core implements them.
  virtual int AddFrameHook(TFileOptions* o, const std::string& opt, const std::string& arg) = 0;
  virtual int SetVideoHookBitsPixel(TFileOptions* o, const std::string& opt,
                                    const std::string& arg) = 0;

  // Norm of the input video streams for "target" without a prefix: the
  // first decisive codec time base of the input files' video streams.
  TTargetNorm GuessInputNorm();

  // --- Handlers (rows of the table point at them) -------------------------
  int OptIgnored(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptNotSupported(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptNoEffect(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptLogLevel(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptMaxAlloc(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptCpuFlags(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptProgress(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVsync(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptFilterComplex(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptFilterComplexScript(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTimeStart(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTimeLength(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVhook(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVideoHookBitsPixel(TFileOptions* o, const std::string& opt, const std::string& arg);
  // map and map_channel read the task's input records (file-opening units).
  int OptMap(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptMapChannel(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptAttach(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTimestamp(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptFrames(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTypedCodec(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTagOrBsf(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTypedFilter(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptAudioQscale(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptQscale(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptBitrate(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptProfile(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptChannelLayout(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTimecode(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptStreamId(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptSameQ(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVideoChannel(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVideoStandard(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVstatsFile(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptVstats(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptSdpFile(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptPresetFile(TFileOptions* o, const std::string& opt, const std::string& arg);
  int OptTarget(TFileOptions* o, const std::string& opt, const std::string& arg);

 private:
  // Clears o and every group and working dictionary of the file being opened.
  void ClearFileOptions(TFileOptions& o);
  int SplitTokens(const std::vector<std::string>& tokens);
  void PreScanLogLevel(const std::vector<std::string>& tokens);
  void FinishSplitting();
  int ApplyGroup(TFileOptions* o, TOptionGroup& g, TOptionFlags direction,
                 const std::string& fileName, const std::string& groupName);
  int WriteOption(TFileOptions* o, const TOptionEntry& row, const std::string& name,
                  const std::string& value);
  int ApplyPresetLine(TFileOptions& o, const std::string& key, const std::string& value);
  int RouteIntoFileGroup(TFileOptions& o, const std::string& key, const std::string& value);
  int SetFileCodecOption(TFileOptions* o, const std::string& key, const std::string& value);
  int ApplyTimeHandler(TFileOptions* o, const std::string& opt, const std::string& arg,
                       const char* target);
  int ApplyTargetPreset(TFileOptions* o, const std::string& name, TTargetNorm norm);
  SwsContextPtr NewScalerOptions() const;

  TFFOptions ffOptions_;
};

}  // namespace qnb
