// The option table: every option name an option string may contain, with
// its flags, where its value goes, its help text and its argument name.
#include "media/options/FFmpegOpt.h"

namespace qnb {

namespace {

using O = TCustomFFmpegOpt;
using F = TFileOptions;

// Flag sets shared by groups of rows.
constexpr TOptionFlags kFileString = ofHasArg | ofString | ofOffset | ofInput | ofOutput;
constexpr TOptionFlags kSpecString = ofHasArg | ofString | ofSpec | ofInput | ofOutput;
constexpr TOptionFlags kOutHandler = ofHasArg | ofExpert | ofPerFile | ofOutput;
constexpr TOptionFlags kOutSpecString = ofHasArg | ofString | ofSpec | ofOutput;
constexpr TOptionFlags kTime = ofHasArg | ofOffset | ofTime | ofInput | ofOutput;
constexpr TOptionFlags kMicro = ofHasArg | ofInt64 | ofOffset | ofInput | ofOutput;
constexpr TOptionFlags kOutInt64 = ofHasArg | ofInt64 | ofOffset | ofOutput;
constexpr TOptionFlags kInBool = ofBool | ofExpert | ofOffset | ofInput;
constexpr TOptionFlags kOutPerFile = ofHasArg | ofPerFile | ofOutput;
constexpr TOptionFlags kGlobalExpert = ofHasArg | ofExpert;
constexpr TOptionFlags kTimeHandler = ofHasArg | ofExpert | ofPerFile | ofInput | ofOutput;
constexpr TOptionFlags kBoolExpert = ofBool | ofExpert;
constexpr TOptionFlags kFloatExpert = ofHasArg | ofExpert | ofFloat;
constexpr TOptionFlags kVideoOut = ofHasArg | ofVideo | ofPerFile | ofOutput;
constexpr TOptionFlags kVideoBool = ofBool | ofExpert | ofVideo;
constexpr TOptionFlags kVideoSpecString = ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofOutput;
constexpr TOptionFlags kVideoGlobal = ofHasArg | ofExpert | ofVideo;
constexpr TOptionFlags kVideoOutExpert = ofHasArg | ofExpert | ofVideo | ofPerFile | ofOutput;
constexpr TOptionFlags kAudioOut = ofHasArg | ofAudio | ofPerFile | ofOutput;
constexpr TOptionFlags kAudioOutExpert = ofHasArg | ofExpert | ofAudio | ofPerFile | ofOutput;
constexpr TOptionFlags kSubOutExpert = ofHasArg | ofExpert | ofSubtitle | ofPerFile | ofOutput;
constexpr TOptionFlags kAnyDirection = ofPerFile | ofInput | ofOutput;

}  // namespace

void TCustomFFmpegOpt::BuildOptionTable() {
  if (!options_.empty()) return;
  options_.reserve(170);
  AddRows();
}

const TOptionEntry* TCustomFFmpegOpt::FindOption(const std::string& name) const {
  const std::string base = name.substr(0, name.find(':'));
  for (const TOptionEntry& row : options_)
    if (base == row.Name) return &row;
  return nullptr;
}

void TCustomFFmpegOpt::AddRows() {
  auto add = [this](const char* name, TOptionFlags flags, TOptionTarget target, const char* help,
                    const char* argName = nullptr) {
    options_.push_back(TOptionEntry{name, flags, target, help, argName});
  };
  const TOptionHandler ignored = &O::OptIgnored;
  const TOptionHandler unsupported = &O::OptNotSupported;
  const TOptionHandler noEffect = &O::OptNoEffect;

  // Informational options of a command-line program: nothing to show here.
  add("L", ofExit, ignored, "print the license");
  add("h", ofExit, ignored, "print help", "topic");
  add("?", ofExit, ignored, "print help", "topic");
  add("help", ofExit, ignored, "print help", "topic");
  add("-help", ofExit, ignored, "print help", "topic");
  add("version", ofExit, ignored, "print the version");
  add("buildconf", ofExit, ignored, "print the build settings");
  add("formats", ofExit, ignored, "list the container formats");
  add("devices", ofExit, ignored, "list the devices");
  add("codecs", ofExit, ignored, "list the codecs");
  add("decoders", ofExit, ignored, "list the decoders");
  add("encoders", ofExit, ignored, "list the encoders");
  add("bsfs", ofExit, ignored, "list the bitstream filters");
  add("protocols", ofExit, ignored, "list the protocols");
  add("filters", ofExit, ignored, "list the filters");
  add("pix_fmts", ofExit, ignored, "list the pixel formats");
  add("layouts", ofExit, ignored, "list the channel layouts");
  add("sample_fmts", ofExit, ignored, "list the sample formats");
  add("colors", ofExit, ignored, "list the colour names");
  add("hide_banner", ofExit, ignored, "omit the start-up banner");
  add("pre", ofExit, unsupported, "use a named preset", "preset");
  add("benchmark", ofExit, unsupported, "measure the run time");
  add("benchmark_all", ofExit, unsupported, "measure the run time of every step");
  add("stdin", ofExit, unsupported, "read commands from standard input");
  add("timelimit", ofExit, unsupported, "stop after the given run time", "seconds");
  add("AudioInputHook", ofExit, noEffect, "AudioInputHook");
  add("AudioOutputHook", ofExit, noEffect, "AudioOutputHook");
  add("VideoInputHook", ofExit, noEffect, "VideoInputHook");
  add("VideoOutputHook", ofExit, noEffect, "VideoOutputHook");
  add("FrameInputHook", ofExit, noEffect, "FrameInputHook");
  add("FrameOutputHook", ofExit, noEffect, "FrameOutputHook");
  add("Join", ofExit, noEffect, "Join");

  add("loglevel", ofHasArg, &O::OptLogLevel, "set logging level", "loglevel");
  add("v", ofHasArg, &O::OptLogLevel, "set logging level", "loglevel");
  add("max_alloc", ofHasArg, &O::OptMaxAlloc, "limit the size of one memory block", "bytes");
  add("cpuflags", ofHasArg, &O::OptCpuFlags, "force processor capability flags", "flags");
  add("report", 0, unsupported, "write a report file");

  add("f", kFileString, &F::FormatName, "force format", "fmt");
  add("y", ofBool, &FileOverwrite, "overwrite output files");
  add("n", ofBool, &NoFileOverwrite, "never overwrite output files");
  add("stats", ofBool, &PrintStats, "report progress while converting");
  add("c", kSpecString, &F::CodecNames, "codec name", "codec");
  add("codec", kSpecString, &F::CodecNames, "codec name", "codec");

  add("map", kOutHandler, &O::OptMap, "set input stream mapping",
      "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]");
  add("map_channel", kOutHandler, &O::OptMapChannel, "take one audio channel from an input stream",
      "file.stream.channel[:syncfile.syncstream]");
  add("dframes", kOutHandler, &O::OptFrames, "limit the number of data frames written", "number");
  add("qscale", kOutHandler, &O::OptQscale, "use fixed quality scale (VBR)", "q");
  add("profile", kOutHandler, &O::OptProfile, "choose the encoder profile", "profile");
  add("attach", kOutHandler, &O::OptAttach, "attach a file to the output", "filename");
  add("fpre", kOutHandler, &O::OptPresetFile, "read options from a preset file", "filename");

  add("map_metadata", kOutSpecString, &F::MetadataMap, "set metadata information of outfile from infile",
      "outfile[,metadata]:infile[,metadata]");
  add("metadata", kOutSpecString, &F::Metadata, "add metadata", "string=string");
  add("apad", kOutSpecString, &F::Apad, "pad the audio with silence", "filter arguments");
  add("filter", kOutSpecString, &F::Filters, "set stream filtergraph", "filter_graph");
  add("filter_script", kOutSpecString, &F::FilterScripts, "read the stream filter graph from a file",
      "filename");
  add("disposition", kOutSpecString, &F::Disposition, "set the stream disposition", "flags");
  add("map_chapters", ofHasArg | ofExpert | ofInt | ofOffset | ofOutput, &F::ChaptersInputFile,
      "copy the chapters of an input file", "input_file_index");

  add("t", kTime, &F::RecordingTime, "record or transcode \"duration\" seconds of audio/video", "duration");
  add("ss", kTime, &F::StartTime, "set the start time offset", "time_off");
  add("t_microsecond", kMicro, &F::RecordingTime, "duration in microseconds",
      "duration");
  add("ss_microsecond", kMicro, &F::StartTime, "start time offset in microseconds", "time_off");
  add("to", ofHasArg | ofOffset | ofTime | ofOutput, &F::StopTime, "record or transcode stop time",
      "time_stop");
  add("to_microsecond", kOutInt64, &F::StopTime, "stop time in microseconds",
      "time_stop");
  add("fs", kOutInt64, &F::LimitFilesize, "stop at this output size", "bytes");
  add("accurate_seek", kInBool, &F::AccurateSeek, "seek exactly to the start time");
  add("re", kInBool, &F::RateEmu, "read the input in real time");
  add("itsoffset", ofHasArg | ofExpert | ofOffset | ofTime | ofInput, &F::InputTsOffset,
      "shift the input timestamps", "time_off");
  add("itsoffset_microsecond", ofHasArg | ofExpert | ofInt64 | ofOffset | ofInput, &F::InputTsOffset,
      "shift the input timestamps, in microseconds", "time_off");
  add("itsscale", ofHasArg | ofExpert | ofSpec | ofDouble | ofInput, &F::TsScale,
      "scale the input timestamps", "scale");
  add("timestamp", kOutPerFile, &O::OptTimestamp, "set the creation time (deprecated)",
      "time");
  add("target", kOutPerFile, &O::OptTarget, "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" "
      "with optional prefixes \"pal-\", \"ntsc-\" or \"film-\")", "type");

  add("progress", kGlobalExpert, &O::OptProgress, "write program-readable progress information", "url");
  add("vsync", kGlobalExpert, &O::OptVsync, "choose the video sync method", "method");
  add("filter_complex", kGlobalExpert, &O::OptFilterComplex, "add a complex filter graph", "graph_description");
  add("lavfi", kGlobalExpert, &O::OptFilterComplex, "add a complex filter graph", "graph_description");
  add("filter_complex_script", kGlobalExpert, &O::OptFilterComplexScript,
      "read a complex filter graph from a file", "filename");
  add("TimeStart", kTimeHandler, &O::OptTimeStart, "TimeStart");
  add("timestart", kTimeHandler, &O::OptTimeStart, "timestart");
  add("TimeLength", kTimeHandler, &O::OptTimeLength, "TimeLength");
  add("timelength", kTimeHandler, &O::OptTimeLength, "timelength");

  add("dump", kBoolExpert, &DoPktDump, "log every input packet");
  add("hex", kBoolExpert, &DoHexDump, "log packet contents too");
  add("copyts", kBoolExpert, &CopyTs, "keep the input timestamps");
  add("start_at_zero", kBoolExpert, &StartAtZero, "start kept timestamps at zero");
  add("xerror", kBoolExpert, &ExitOnError, "stop at the first decoding error");
  add("debug_ts", kBoolExpert, &DebugTs, "log timestamp details");
  add("isync", kBoolExpert, &InputSync, "no longer has an effect");
  add("frame_drop_threshold", kFloatExpert, &FrameDropThreshold, "drop frames this far behind", "frames");
  add("adrift_threshold", kFloatExpert, &AudioDriftThreshold, "largest audio drift left uncorrected", "seconds");
  add("dts_delta_threshold", kFloatExpert, &DtsDeltaThreshold, "largest timestamp jump accepted",
      "seconds");
  add("dts_error_threshold", kFloatExpert, &DtsErrorThreshold, "largest timestamp error accepted",
      "seconds");
  add("async", ofHasArg | ofExpert | ofInt, &AudioSyncMethod, "choose the audio sync method", "method");
  add("copytb", ofHasArg | ofExpert | ofInt, &CopyTb,
      "keep the input time base when copying", "mode");
  add("shortest", ofBool | ofExpert | ofOffset | ofOutput, &F::Shortest,
      "end with the shortest input");
  add("copyinkf", ofBool | ofExpert | ofSpec | ofOutput, &F::CopyInitialNonkeyframes,
      "copy non-key frames at the start");
  add("copypriorss", ofHasArg | ofExpert | ofInt | ofSpec | ofOutput, &F::CopyPriorStart,
      "copy frames before the start time");
  add("frames", ofHasArg | ofInt64 | ofSpec | ofOutput, &F::MaxFrames, "set the number of frames to output",
      "number");
  add("tag", ofHasArg | ofExpert | ofString | ofSpec | ofInput | ofOutput, &F::CodecTags,
      "force the codec tag", "tag");
  add("q", ofHasArg | ofExpert | ofSpec | ofDouble | ofOutput, &F::QscaleList, "use fixed quality scale (VBR)",
      "q");
  add("reinit_filter", ofHasArg | ofInt | ofSpec | ofInput, &F::ReinitFilters,
      "rebuild filters when the input changes", "switch");
  add("dump_attachment", ofHasArg | ofExpert | ofString | ofSpec | ofInput, &F::DumpAttachment,
      "write an attachment to a file", "filename");
  add("max_error_rate", ofHasArg | ofFloat, &MaxErrorRate,
      "fail above this share of broken frames", "rate");
  add("discard", ofHasArg | ofString | ofSpec | ofInput, &F::Discard, "discard parts of a stream", "mode");
  add("thread_queue_size", ofHasArg | ofExpert | ofInt | ofOffset | ofInput, &F::ThreadQueueSize,
      "size of the packet queue of an input", "packets");

  add("vframes", kVideoOut, &O::OptFrames, "limit the number of video frames written", "number");
  add("timecode", kVideoOut, &O::OptTimecode, "set the start time code", "hh:mm:ss[:;.]ff");
  add("vf", kVideoOut, &O::OptTypedFilter, "video filter graph", "filter_graph");
  add("b", kVideoOut, &O::OptBitrate, "video bitrate (please use -b:v)", "bitrate");
  add("r", kSpecString | ofVideo, &F::FrameRates, "frame rate",
      "rate");
  add("s", kSpecString | ofVideo | ofSubtitle, &F::FrameSizes,
      "frame size", "size");
  add("aspect", kOutSpecString | ofVideo, &F::FrameAspectRatios,
      "display aspect ratio", "aspect");
  add("pix_fmt", kSpecString | ofExpert | ofVideo, &F::FramePixFmts, "pixel format", "format");
  add("bits_per_raw_sample", ofHasArg | ofVideo | ofInt, &FrameBitsPerRawSample,
      "bits per raw sample", "number");
  add("intra", kVideoBool, &IntraOnly, "key frames only");
  add("deinterlace", kVideoBool, &DoDeinterlace, "deinterlace the pictures");
  add("psnr", kVideoBool, &DoPsnr, "compute the picture quality");
  add("qphist", kVideoBool, &QpHist, "log the quantiser histogram");
  add("vn", ofBool | ofVideo | ofOffset | ofInput | ofOutput, &F::VideoDisable, "disable video");
  add("dn", ofBool | ofVideo | ofOffset | ofInput | ofOutput, &F::DataDisable, "disable data");
  add("rc_override", kVideoSpecString, &F::RcOverrides, "rate-control overrides for frame ranges",
      "override");
  add("passlogfile", kVideoSpecString, &F::PassLogfiles, "prefix of the pass log file", "prefix");
  add("intra_matrix", kVideoSpecString, &F::IntraMatrices, "intra quantiser matrix", "matrix");
  add("inter_matrix", kVideoSpecString, &F::InterMatrices, "inter quantiser matrix", "matrix");
  add("chroma_intra_matrix", kVideoSpecString, &F::ChromaIntraMatrices, "specify intra matrix coeffs",
      "matrix");
  add("force_key_frames", kVideoSpecString, &F::ForcedKeyFrames, "force key frames at these times",
      "timestamps");
  add("vcodec", ofHasArg | ofVideo | kAnyDirection, &O::OptTypedCodec,
      "choose the video codec (\"copy\" copies the stream)", "codec");
  add("sameq", ofExpert | ofVideo, &O::OptSameQ, "removed");
  add("same_quant", ofExpert | ofVideo, &O::OptSameQ, "removed");
  add("vstats", ofExpert | ofVideo, &O::OptVstats, "write video statistics to a file");
  add("pass", ofHasArg | ofVideo | ofInt | ofSpec | ofOutput, &F::Passes, "encoding pass number",
      "n");
  add("vstats_file", kVideoGlobal, &O::OptVstatsFile, "write video statistics to a file", "file");
  add("vc", kVideoGlobal, &O::OptVideoChannel, "deprecated: use -channel", "channel");
  add("tvstd", kVideoGlobal, &O::OptVideoStandard, "deprecated: use -standard", "standard");
  add("vhook", kVideoGlobal, &O::OptVhook, "load a frame-hook module", "module");
  add("VideoHookBitsPixel", kVideoGlobal, &O::OptVideoHookBitsPixel, "bit depth of hook pictures", "bits");
  add("top", ofHasArg | ofExpert | ofVideo | ofInt | ofSpec | ofInput | ofOutput, &F::TopFieldFirst,
      "field order: 1 top first, 0 bottom first, -1 automatic", "order");
  add("vtag", kVideoOutExpert, &O::OptTagOrBsf, "force the video codec tag", "fourcc/tag");
  add("streamid", kVideoOutExpert, &O::OptStreamId, "set the id of an output stream",
      "index:value");
  add("vbsf", kVideoOutExpert, &O::OptTagOrBsf, "video bitstream filters (deprecated)", "filters");
  add("vpre", kVideoOutExpert, &O::OptPresetFile, "read video options from a preset file", "preset");
  add("force_fps", ofBool | ofExpert | ofVideo | ofSpec | ofOutput, &F::ForceFps,
      "keep the given frame rate exactly");

  add("ab", kAudioOut, &O::OptBitrate, "audio bitrate (please use -b:a)", "bitrate");
  add("aframes", kAudioOut, &O::OptFrames, "limit the number of audio frames written", "number");
  add("aq", kAudioOut, &O::OptAudioQscale, "audio quality (depends on the encoder)", "quality");
  add("af", kAudioOut, &O::OptTypedFilter, "set audio filters", "filter_graph");
  add("hwaccel", ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofInput, &F::Hwaccels,
      "decode with hardware acceleration", "name");
  add("hwaccel_device", ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofInput, &F::HwaccelDevices,
      "device for hardware acceleration", "device");
  add("ar", ofHasArg | ofAudio | ofInt | ofSpec | ofInput | ofOutput, &F::AudioSampleRate,
      "set audio sampling rate (in Hz)", "rate");
  add("ac", ofHasArg | ofAudio | ofInt | ofSpec | ofInput | ofOutput, &F::AudioChannels,
      "set number of audio channels", "channels");
  add("an", ofBool | ofAudio | ofOffset | ofInput | ofOutput, &F::AudioDisable, "disable audio");
  add("acodec", ofHasArg | ofAudio | kAnyDirection, &O::OptTypedCodec,
      "force audio codec (\"copy\" to copy stream)", "codec");
  add("atag", kAudioOutExpert, &O::OptTagOrBsf, "force the audio codec tag", "fourcc/tag");
  add("absf", kAudioOutExpert, &O::OptTagOrBsf, "audio bitstream filters (deprecated)", "filters");
  add("apre", kAudioOutExpert, &O::OptPresetFile, "read audio options from a preset file", "preset");
  add("vol", ofHasArg | ofAudio | ofInt, &AudioVolume, "audio volume (256 keeps it)", "volume");
  add("sample_fmt", kSpecString | ofExpert | ofAudio, &F::SampleFmts, "set sample format", "format");
  add("channel_layout", ofHasArg | ofExpert | ofAudio | kAnyDirection, &O::OptChannelLayout,
      "set channel layout", "layout");
  add("guess_layout_max", ofHasArg | ofExpert | ofAudio | ofInt | ofSpec | ofInput, &F::GuessLayoutMax,
      "guess layouts up to this channel count", "channels");

  add("sn", ofBool | ofSubtitle | ofOffset | ofInput | ofOutput, &F::SubtitleDisable, "disable subtitle");
  add("scodec", ofHasArg | ofSubtitle | kAnyDirection, &O::OptTypedCodec,
      "choose the subtitle codec (\"copy\" copies the stream)", "codec");
  add("stag", kSubOutExpert, &O::OptTagOrBsf, "force the subtitle codec tag", "fourcc/tag");
  add("spre", kSubOutExpert, &O::OptPresetFile, "read subtitle options from a preset file", "preset");
  add("fix_sub_duration", ofBool | ofExpert | ofSubtitle | ofSpec | ofInput, &F::FixSubDuration,
      "correct subtitle durations");
  add("canvas_size", ofHasArg | ofString | ofSubtitle | ofSpec | ofInput, &F::CanvasSizes,
      "subtitle canvas size", "size");

  add("muxdelay", ofHasArg | ofExpert | ofFloat | ofOffset | ofOutput, &F::MuxMaxDelay,
      "largest muxing delay", "seconds");
  add("muxpreload", ofHasArg | ofExpert | ofFloat | ofOffset | ofOutput, &F::MuxPreload,
      "initial muxing delay", "seconds");
  add("override_ffserver", ofBool | ofExpert | ofOutput, &OverrideFfserver,
      "ignore the stream settings of a feed");
  add("sdp_file", ofHasArg | ofExpert | ofOutput, &O::OptSdpFile, "write the session description to a file",
      "file");
  add("bsf", ofHasArg | ofExpert | ofString | ofSpec | ofOutput, &F::BitstreamFilters,
      "bitstream filters, comma separated", "filters");
  add("dcodec", ofHasArg | ofExpert | ofData | kAnyDirection, &O::OptTypedCodec,
      "choose the data codec (\"copy\" copies the stream)", "codec");
}

}  // namespace qnb
