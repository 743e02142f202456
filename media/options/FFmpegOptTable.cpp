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
constexpr TOptionFlags kVideoSpecString =
    ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofOutput;
constexpr TOptionFlags kVideoGlobal = ofHasArg | ofExpert | ofVideo;
constexpr TOptionFlags kVideoOutExpert = ofHasArg | ofExpert | ofVideo | ofPerFile | ofOutput;
constexpr TOptionFlags kAudioOut = ofHasArg | ofAudio | ofPerFile | ofOutput;
constexpr TOptionFlags kAudioOutExpert = ofHasArg | ofExpert | ofAudio | ofPerFile | ofOutput;
constexpr TOptionFlags kSubOutExpert = ofHasArg | ofExpert | ofSubtitle | ofPerFile | ofOutput;
constexpr TOptionFlags kAnyDirection = ofPerFile | ofInput | ofOutput;

}  // namespace

std::span<const TOptionEntry> TCustomFFmpegOpt::OptionTable() {
  // One table for every task: a row's target is a member of the task or of
  // the file record, never an address inside one task.
  static const TOptionEntry rows[] = {
      // Informational options of a command-line program: nothing to show here.
      {"L", ofExit, &O::OptIgnored, "print the license"},
      {"h", ofExit, &O::OptIgnored, "print help", "topic"},
      {"?", ofExit, &O::OptIgnored, "print help", "topic"},
      {"help", ofExit, &O::OptIgnored, "print help", "topic"},
      {"-help", ofExit, &O::OptIgnored, "print help", "topic"},
      {"version", ofExit, &O::OptIgnored, "print the version"},
      {"buildconf", ofExit, &O::OptIgnored, "print the build settings"},
      {"formats", ofExit, &O::OptIgnored, "list the container formats"},
      {"devices", ofExit, &O::OptIgnored, "list the devices"},
      {"codecs", ofExit, &O::OptIgnored, "list the codecs"},
      {"decoders", ofExit, &O::OptIgnored, "list the decoders"},
      {"encoders", ofExit, &O::OptIgnored, "list the encoders"},
      {"bsfs", ofExit, &O::OptIgnored, "list the bitstream filters"},
      {"protocols", ofExit, &O::OptIgnored, "list the protocols"},
      {"filters", ofExit, &O::OptIgnored, "list the filters"},
      {"pix_fmts", ofExit, &O::OptIgnored, "list the pixel formats"},
      {"layouts", ofExit, &O::OptIgnored, "list the channel layouts"},
      {"sample_fmts", ofExit, &O::OptIgnored, "list the sample formats"},
      {"colors", ofExit, &O::OptIgnored, "list the colour names"},
      {"hide_banner", ofExit, &O::OptIgnored, "omit the start-up banner"},
      {"pre", ofExit, &O::OptNotSupported, "use a named preset", "preset"},
      {"benchmark", ofExit, &O::OptNotSupported, "measure the run time"},
      {"benchmark_all", ofExit, &O::OptNotSupported, "measure the run time of every step"},
      {"stdin", ofExit, &O::OptNotSupported, "read commands from standard input"},
      {"timelimit", ofExit, &O::OptNotSupported, "stop after the given run time", "seconds"},
      {"AudioInputHook", ofExit, &O::OptNoEffect, "AudioInputHook"},
      {"AudioOutputHook", ofExit, &O::OptNoEffect, "AudioOutputHook"},
      {"VideoInputHook", ofExit, &O::OptNoEffect, "VideoInputHook"},
      {"VideoOutputHook", ofExit, &O::OptNoEffect, "VideoOutputHook"},
      {"FrameInputHook", ofExit, &O::OptNoEffect, "FrameInputHook"},
      {"FrameOutputHook", ofExit, &O::OptNoEffect, "FrameOutputHook"},
      {"Join", ofExit, &O::OptNoEffect, "Join"},

      {"loglevel", ofHasArg, &O::OptLogLevel, "set logging level", "loglevel"},
      {"v", ofHasArg, &O::OptLogLevel, "set logging level", "loglevel"},
      {"max_alloc", ofHasArg, &O::OptMaxAlloc, "limit the size of one memory block", "bytes"},
      {"cpuflags", ofHasArg, &O::OptCpuFlags, "force processor capability flags", "flags"},
      {"report", 0, &O::OptNotSupported, "write a report file"},

      {"f", kFileString, &F::FormatName, "force format", "fmt"},
      {"y", ofBool, &O::FileOverwrite, "overwrite output files"},
      {"n", ofBool, &O::NoFileOverwrite, "never overwrite output files"},
      {"stats", ofBool, &O::PrintStats, "report progress while converting"},
      {"c", kSpecString, &F::CodecNames, "codec name", "codec"},
      {"codec", kSpecString, &F::CodecNames, "codec name", "codec"},

      {"map", kOutHandler, &O::OptMap, "set input stream mapping",
       "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"},
      {"map_channel", kOutHandler, &O::OptMapChannel, "take one audio channel from an input stream",
       "file.stream.channel[:syncfile.syncstream]"},
      {"dframes", kOutHandler, &O::OptFrames, "limit the number of data frames written", "number"},
      {"qscale", kOutHandler, &O::OptQscale, "use fixed quality scale (VBR)", "q"},
      {"profile", kOutHandler, &O::OptProfile, "choose the encoder profile", "profile"},
      {"attach", kOutHandler, &O::OptAttach, "attach a file to the output", "filename"},
      {"fpre", kOutHandler, &O::OptPresetFile, "read options from a preset file", "filename"},

      {"map_metadata", kOutSpecString, &F::MetadataMap,
       "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]"},
      {"metadata", kOutSpecString, &F::Metadata, "add metadata", "string=string"},
      {"apad", kOutSpecString, &F::Apad, "pad the audio with silence", "filter arguments"},
      {"filter", kOutSpecString, &F::Filters, "set stream filtergraph", "filter_graph"},
      {"filter_script", kOutSpecString, &F::FilterScripts,
       "read the stream filter graph from a file", "filename"},
      {"disposition", kOutSpecString, &F::Disposition, "set the stream disposition", "flags"},
      {"picture_comment", ofHasArg | ofString | ofOffset | ofOutput, &F::PictureComment,
       "write an attached picture as a picture comment of the audio streams",
       "input_file_id:stream_specifier"},
      {"map_chapters", ofHasArg | ofExpert | ofInt | ofOffset | ofOutput, &F::ChaptersInputFile,
       "copy the chapters of an input file", "input_file_index"},

      {"t", kTime, &F::RecordingTime, "record or transcode \"duration\" seconds of audio/video",
       "duration"},
      {"ss", kTime, &F::StartTime, "set the start time offset", "time_off"},
      {"t_microsecond", kMicro, &F::RecordingTime, "duration in microseconds", "duration"},
      {"ss_microsecond", kMicro, &F::StartTime, "start time offset in microseconds", "time_off"},
      {"to", ofHasArg | ofOffset | ofTime | ofOutput, &F::StopTime, "record or transcode stop time",
       "time_stop"},
      {"to_microsecond", kOutInt64, &F::StopTime, "stop time in microseconds", "time_stop"},
      {"fs", kOutInt64, &F::LimitFilesize, "stop at this output size", "bytes"},
      {"accurate_seek", kInBool, &F::AccurateSeek, "seek exactly to the start time"},
      {"re", kInBool, &F::RateEmu, "read the input in real time"},
      {"itsoffset", ofHasArg | ofExpert | ofOffset | ofTime | ofInput, &F::InputTsOffset,
       "shift the input timestamps", "time_off"},
      {"itsoffset_microsecond", ofHasArg | ofExpert | ofInt64 | ofOffset | ofInput,
       &F::InputTsOffset, "shift the input timestamps, in microseconds", "time_off"},
      {"itsscale", ofHasArg | ofExpert | ofSpec | ofDouble | ofInput, &F::TsScale,
       "scale the input timestamps", "scale"},
      {"timestamp", kOutPerFile, &O::OptTimestamp, "set the creation time (deprecated)", "time"},
      {"target", kOutPerFile, &O::OptTarget,
       "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" "
       "with optional prefixes \"pal-\", \"ntsc-\" or \"film-\")",
       "type"},

      {"progress", kGlobalExpert, &O::OptProgress, "write program-readable progress information",
       "url"},
      {"vsync", kGlobalExpert, &O::OptVsync, "choose the video sync method", "method"},
      {"filter_complex", kGlobalExpert, &O::OptFilterComplex, "add a complex filter graph",
       "graph_description"},
      {"lavfi", kGlobalExpert, &O::OptFilterComplex, "add a complex filter graph",
       "graph_description"},
      {"filter_complex_script", kGlobalExpert, &O::OptFilterComplexScript,
       "read a complex filter graph from a file", "filename"},
      {"TimeStart", kTimeHandler, &O::OptTimeStart, "TimeStart"},
      {"timestart", kTimeHandler, &O::OptTimeStart, "timestart"},
      {"TimeLength", kTimeHandler, &O::OptTimeLength, "TimeLength"},
      {"timelength", kTimeHandler, &O::OptTimeLength, "timelength"},

      {"dump", kBoolExpert, &O::DoPktDump, "log every input packet"},
      {"hex", kBoolExpert, &O::DoHexDump, "log packet contents too"},
      {"copyts", kBoolExpert, &O::CopyTs, "keep the input timestamps"},
      {"start_at_zero", kBoolExpert, &O::StartAtZero, "start kept timestamps at zero"},
      {"xerror", kBoolExpert, &O::ExitOnError, "stop at the first decoding error"},
      {"debug_ts", kBoolExpert, &O::DebugTs, "log timestamp details"},
      {"isync", kBoolExpert, &O::InputSync, "no longer has an effect"},
      {"frame_drop_threshold", kFloatExpert, &O::FrameDropThreshold, "drop frames this far behind",
       "frames"},
      {"adrift_threshold", kFloatExpert, &O::AudioDriftThreshold,
       "largest audio drift left uncorrected", "seconds"},
      {"dts_delta_threshold", kFloatExpert, &O::DtsDeltaThreshold,
       "largest timestamp jump accepted", "seconds"},
      {"dts_error_threshold", kFloatExpert, &O::DtsErrorThreshold,
       "largest timestamp error accepted", "seconds"},
      {"async", ofHasArg | ofExpert | ofInt, &O::AudioSyncMethod, "choose the audio sync method",
       "method"},
      {"copytb", ofHasArg | ofExpert | ofInt, &O::CopyTb, "keep the input time base when copying",
       "mode"},
      {"shortest", ofBool | ofExpert | ofOffset | ofOutput, &F::Shortest,
       "end with the shortest input"},
      {"copyinkf", ofBool | ofExpert | ofSpec | ofOutput, &F::CopyInitialNonkeyframes,
       "copy non-key frames at the start"},
      {"copypriorss", ofHasArg | ofExpert | ofInt | ofSpec | ofOutput, &F::CopyPriorStart,
       "copy frames before the start time"},
      {"frames", ofHasArg | ofInt64 | ofSpec | ofOutput, &F::MaxFrames,
       "set the number of frames to output", "number"},
      {"tag", ofHasArg | ofExpert | ofString | ofSpec | ofInput | ofOutput, &F::CodecTags,
       "force the codec tag", "tag"},
      {"q", ofHasArg | ofExpert | ofSpec | ofDouble | ofOutput, &F::QscaleList,
       "use fixed quality scale (VBR)", "q"},
      {"reinit_filter", ofHasArg | ofInt | ofSpec | ofInput, &F::ReinitFilters,
       "rebuild filters when the input changes", "switch"},
      {"dump_attachment", ofHasArg | ofExpert | ofString | ofSpec | ofInput, &F::DumpAttachment,
       "write an attachment to a file", "filename"},
      {"max_error_rate", ofHasArg | ofFloat, &O::MaxErrorRate,
       "fail above this share of broken frames", "rate"},
      {"discard", ofHasArg | ofString | ofSpec | ofInput, &F::Discard, "discard parts of a stream",
       "mode"},
      {"thread_queue_size", ofHasArg | ofExpert | ofInt | ofOffset | ofInput, &F::ThreadQueueSize,
       "size of the packet queue of an input", "packets"},

      {"vframes", kVideoOut, &O::OptFrames, "limit the number of video frames written", "number"},
      {"timecode", kVideoOut, &O::OptTimecode, "set the start time code", "hh:mm:ss[:;.]ff"},
      {"vf", kVideoOut, &O::OptTypedFilter, "video filter graph", "filter_graph"},
      {"b", kVideoOut, &O::OptBitrate, "video bitrate (please use -b:v)", "bitrate"},
      {"r", kSpecString | ofVideo, &F::FrameRates, "frame rate", "rate"},
      {"s", kSpecString | ofVideo | ofSubtitle, &F::FrameSizes, "frame size", "size"},
      {"aspect", kOutSpecString | ofVideo, &F::FrameAspectRatios, "display aspect ratio", "aspect"},
      {"pix_fmt", kSpecString | ofExpert | ofVideo, &F::FramePixFmts, "pixel format", "format"},
      {"bits_per_raw_sample", ofHasArg | ofVideo | ofInt, &O::FrameBitsPerRawSample,
       "bits per raw sample", "number"},
      {"intra", kVideoBool, &O::IntraOnly, "key frames only"},
      {"deinterlace", kVideoBool, &O::DoDeinterlace, "deinterlace the pictures"},
      {"psnr", kVideoBool, &O::DoPsnr, "compute the picture quality"},
      {"qphist", kVideoBool, &O::QpHist, "log the quantiser histogram"},
      {"vn", ofBool | ofVideo | ofOffset | ofInput | ofOutput, &F::VideoDisable, "disable video"},
      {"dn", ofBool | ofVideo | ofOffset | ofInput | ofOutput, &F::DataDisable, "disable data"},
      {"rc_override", kVideoSpecString, &F::RcOverrides, "rate-control overrides for frame ranges",
       "override"},
      {"passlogfile", kVideoSpecString, &F::PassLogfiles, "prefix of the pass log file", "prefix"},
      {"intra_matrix", kVideoSpecString, &F::IntraMatrices, "intra quantiser matrix", "matrix"},
      {"inter_matrix", kVideoSpecString, &F::InterMatrices, "inter quantiser matrix", "matrix"},
      {"chroma_intra_matrix", kVideoSpecString, &F::ChromaIntraMatrices,
       "specify intra matrix coeffs", "matrix"},
      {"force_key_frames", kVideoSpecString, &F::ForcedKeyFrames, "force key frames at these times",
       "timestamps"},
      {"vcodec", ofHasArg | ofVideo | kAnyDirection, &O::OptTypedCodec,
       "choose the video codec (\"copy\" copies the stream)", "codec"},
      {"sameq", ofExpert | ofVideo, &O::OptSameQ, "removed"},
      {"same_quant", ofExpert | ofVideo, &O::OptSameQ, "removed"},
      {"vstats", ofExpert | ofVideo, &O::OptVstats, "write video statistics to a file"},
      {"pass", ofHasArg | ofVideo | ofInt | ofSpec | ofOutput, &F::Passes, "encoding pass number",
       "n"},
      {"vstats_file", kVideoGlobal, &O::OptVstatsFile, "write video statistics to a file", "file"},
      {"vc", kVideoGlobal, &O::OptVideoChannel, "deprecated: use -channel", "channel"},
      {"tvstd", kVideoGlobal, &O::OptVideoStandard, "deprecated: use -standard", "standard"},
      {"vhook", kVideoGlobal, &O::OptVhook, "load a frame-hook module", "module"},
      {"VideoHookBitsPixel", kVideoGlobal, &O::OptVideoHookBitsPixel, "bit depth of hook pictures",
       "bits"},
      {"top", ofHasArg | ofExpert | ofVideo | ofInt | ofSpec | ofInput | ofOutput,
       &F::TopFieldFirst, "field order: 1 top first, 0 bottom first, -1 automatic", "order"},
      {"vtag", kVideoOutExpert, &O::OptTagOrBsf, "force the video codec tag", "fourcc/tag"},
      {"streamid", kVideoOutExpert, &O::OptStreamId, "set the id of an output stream",
       "index:value"},
      {"vbsf", kVideoOutExpert, &O::OptTagOrBsf, "video bitstream filters (deprecated)", "filters"},
      {"vpre", kVideoOutExpert, &O::OptPresetFile, "read video options from a preset file",
       "preset"},
      {"force_fps", ofBool | ofExpert | ofVideo | ofSpec | ofOutput, &F::ForceFps,
       "keep the given frame rate exactly"},

      {"ab", kAudioOut, &O::OptBitrate, "audio bitrate (please use -b:a)", "bitrate"},
      {"aframes", kAudioOut, &O::OptFrames, "limit the number of audio frames written", "number"},
      {"aq", kAudioOut, &O::OptAudioQscale, "audio quality (depends on the encoder)", "quality"},
      {"af", kAudioOut, &O::OptTypedFilter, "set audio filters", "filter_graph"},
      {"hwaccel", ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofInput, &F::Hwaccels,
       "decode with hardware acceleration", "name"},
      {"hwaccel_device", ofHasArg | ofExpert | ofString | ofVideo | ofSpec | ofInput,
       &F::HwaccelDevices, "device for hardware acceleration", "device"},
      {"ar", ofHasArg | ofAudio | ofInt | ofSpec | ofInput | ofOutput, &F::AudioSampleRate,
       "set audio sampling rate (in Hz)", "rate"},
      {"ac", ofHasArg | ofAudio | ofInt | ofSpec | ofInput | ofOutput, &F::AudioChannels,
       "set number of audio channels", "channels"},
      {"an", ofBool | ofAudio | ofOffset | ofInput | ofOutput, &F::AudioDisable, "disable audio"},
      {"acodec", ofHasArg | ofAudio | kAnyDirection, &O::OptTypedCodec,
       "force audio codec (\"copy\" to copy stream)", "codec"},
      {"atag", kAudioOutExpert, &O::OptTagOrBsf, "force the audio codec tag", "fourcc/tag"},
      {"absf", kAudioOutExpert, &O::OptTagOrBsf, "audio bitstream filters (deprecated)", "filters"},
      {"apre", kAudioOutExpert, &O::OptPresetFile, "read audio options from a preset file",
       "preset"},
      {"vol", ofHasArg | ofAudio | ofInt, &O::AudioVolume, "audio volume (256 keeps it)", "volume"},
      {"sample_fmt", kSpecString | ofExpert | ofAudio, &F::SampleFmts, "set sample format",
       "format"},
      {"channel_layout", ofHasArg | ofExpert | ofAudio | kAnyDirection, &O::OptChannelLayout,
       "set channel layout", "layout"},
      {"guess_layout_max", ofHasArg | ofExpert | ofAudio | ofInt | ofSpec | ofInput,
       &F::GuessLayoutMax, "guess layouts up to this channel count", "channels"},

      {"sn", ofBool | ofSubtitle | ofOffset | ofInput | ofOutput, &F::SubtitleDisable,
       "disable subtitle"},
      {"scodec", ofHasArg | ofSubtitle | kAnyDirection, &O::OptTypedCodec,
       "choose the subtitle codec (\"copy\" copies the stream)", "codec"},
      {"stag", kSubOutExpert, &O::OptTagOrBsf, "force the subtitle codec tag", "fourcc/tag"},
      {"spre", kSubOutExpert, &O::OptPresetFile, "read subtitle options from a preset file",
       "preset"},
      {"fix_sub_duration", ofBool | ofExpert | ofSubtitle | ofSpec | ofInput, &F::FixSubDuration,
       "correct subtitle durations"},
      {"canvas_size", ofHasArg | ofString | ofSubtitle | ofSpec | ofInput, &F::CanvasSizes,
       "subtitle canvas size", "size"},

      {"muxdelay", ofHasArg | ofExpert | ofFloat | ofOffset | ofOutput, &F::MuxMaxDelay,
       "largest muxing delay", "seconds"},
      {"muxpreload", ofHasArg | ofExpert | ofFloat | ofOffset | ofOutput, &F::MuxPreload,
       "initial muxing delay", "seconds"},
      {"override_ffserver", ofBool | ofExpert | ofOutput, &O::OverrideFfserver,
       "ignore the stream settings of a feed"},
      {"sdp_file", ofHasArg | ofExpert | ofOutput, &O::OptSdpFile,
       "write the session description to a file", "file"},
      {"bsf", ofHasArg | ofExpert | ofString | ofSpec | ofOutput, &F::BitstreamFilters,
       "bitstream filters, comma separated", "filters"},
      {"dcodec", ofHasArg | ofExpert | ofData | kAnyDirection, &O::OptTypedCodec,
       "choose the data codec (\"copy\" copies the stream)", "codec"},
  };
  return rows;
}

const TOptionEntry* TCustomFFmpegOpt::FindOption(const std::string& name) {
  const std::string base = name.substr(0, name.find(':'));
  for (const TOptionEntry& row : OptionTable())
    if (base == row.Name) return &row;
  return nullptr;
}

}  // namespace qnb
