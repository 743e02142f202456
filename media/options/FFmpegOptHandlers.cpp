// Handlers of the task-wide options: informational and unsupported options,
// log level, allocation limit, CPU flags, progress output, sync method,
// complex filter graphs, statistics and SDP files, deprecated video options.
#include <cmath>
#include <ctime>

#include "common/AsciiText.h"
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptInternal.h"

namespace qnb {

using namespace optdetail;

namespace {

struct TLevelName {
  const char* Name;
  int Level;
};
constexpr TLevelName kLevelNames[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},
                                      {"fatal", AV_LOG_FATAL},     {"error", AV_LOG_ERROR},
                                      {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                                      {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};

TLogLevel LoggerLevel(int libraryLevel) {
  if (libraryLevel < 0) return llQuiet;
  if (libraryLevel >= AV_LOG_DEBUG) return llDebug;
  return TLogLevel(libraryLevel / 8 + 1);
}

// Folding of repeated library lines (the logger's library flag bit 0).
void SetSkipRepeated(bool skip) {
  TFFLogger& logger = GetLogger();
  const int flags = logger.Flags();
  logger.SetFlags(skip ? (flags | AV_LOG_SKIP_REPEATED) : (flags & ~AV_LOG_SKIP_REPEATED));
}

}  // namespace

int TCustomFFmpegOpt::OptIgnored(TFileOptions*, const std::string& opt, const std::string&) {
  PendingDetail() = Format("options \"%s\" not supported, ignore", opt.c_str());
  Log(this, llWarning, PendingDetail());
  return 0;
}

int TCustomFFmpegOpt::OptNotSupported(TFileOptions*, const std::string& opt, const std::string&) {
  PendingDetail() = Format("options \"%s\" not supported", opt.c_str());
  Log(this, llError, PendingDetail());
  return AVERROR(EINVAL);
}

int TCustomFFmpegOpt::OptNoEffect(TFileOptions*, const std::string&, const std::string&) {
  // Hooks and joining are switched by the encoder's output record.
  return 0;
}

int TCustomFFmpegOpt::OptLogLevel(TFileOptions*, const std::string&, const std::string& arg) {
  SetSkipRepeated(arg.find("repeat") == std::string::npos);
  std::string v = arg;
  if (StartsWith(v, "repeat")) {
    v.erase(0, 6);
    if (!v.empty() && v[0] == '+') v.erase(0, 1);
    if (v.empty()) return 0;
  }
  std::optional<int> level;
  for (const TLevelName& n : kLevelNames)
    if (v == n.Name) level = n.Level;
  if (!level) level = ReadInt32(v);
  if (level) {
    GetLogger().SetLogLevel(LoggerLevel(*level));
    return 0;
  }
  std::string text =
      Format("Invalid loglevel \"%s\". Possible levels are numbers or:\r\n", arg.c_str());
  for (const TLevelName& n : kLevelNames) text += Format("\"%s\"\r\n", n.Name);
  PendingDetail() = text;
  LibLog(AV_LOG_ERROR, text);
  return AVERROR(EINVAL);
}

int TCustomFFmpegOpt::OptMaxAlloc(TFileOptions*, const std::string&, const std::string& arg) {
  const std::optional<std::int64_t> size = ReadInt64(arg);
  // A negative limit would wrap to a huge size: refuse it like any bad text.
  if (!size || *size < 0 || arg.find_first_of(" \t+") != std::string::npos) {
    PendingDetail() = Format("Invalid max_alloc \"%s\".", arg.c_str());
    Log(this, llFatal, PendingDetail());
    return AVERROR(EINVAL);
  }
  ff::av_max_alloc(std::size_t(*size));
  return 0;
}

int TCustomFFmpegOpt::OptCpuFlags(TFileOptions*, const std::string&, const std::string& arg) {
  unsigned flags = unsigned(ff::av_get_cpu_flags());
  const int ret = ff::av_parse_cpu_caps(&flags, arg.c_str());
  if (ret < 0) {
    PendingDetail() = Format("Failed to parse cpu flags \"%s\": ", arg.c_str()) + ErrorText(ret);
    Log(this, llFatal, PendingDetail());
    return ret;
  }
  ff::av_force_cpu_flags(int(flags));
  return 0;
}

int TCustomFFmpegOpt::OptProgress(TFileOptions*, const std::string&, const std::string& arg) {
  const std::string url = arg == "-" ? std::string("pipe:") : arg;
  const AVIOInterruptCB interrupt = WriteInterrupt();
  AVIOContext* avio = nullptr;
  MarkWriteStart();
  const int ret = ff::avio_open2(&avio, url.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr);
  WriteStart = NoStartTime;
  if (ret < 0) {
    PendingDetail() =
        Format("Failed to open progress URL \"%s\": %s", url.c_str(), ErrorText(ret).c_str());
    Log(this, llError, PendingDetail());
    return ret;
  }
  ProgressAvio.reset(avio);
  return 0;
}

int TCustomFFmpegOpt::OptVsync(TFileOptions*, const std::string& opt, const std::string& arg) {
  static const TLevelName methods[] = {{"cfr", 1}, {"vfr", 2}, {"passthrough", 0}, {"drop", 255}};
  const std::string lower = AsciiLower(arg);
  for (const TLevelName& m : methods)
    if (lower == m.Name) {
      VideoSyncMethod = m.Level;
      return 0;
    }
  // Judged on its own: a bad value must not pass because an earlier one set
  // the method already.
  const std::optional<std::int32_t> v = ReadInt32(arg);
  if (v && (*v == -1 || *v == 0 || *v == 1 || *v == 2 || *v == 255)) {
    VideoSyncMethod = *v;
    return 0;
  }
  PendingDetail() =
      Format("The value for \"%s\" was \"%s\" which is invalid", "vsync", arg.c_str());
  Log(this, llError, PendingDetail());
  (void)opt;
  return AVERROR(EINVAL);
}

int TCustomFFmpegOpt::OptFilterComplex(TFileOptions*, const std::string&, const std::string& arg) {
  try {
    FilterGraphDescs.push_back(arg);
  } catch (const std::bad_alloc&) {
    return AVERROR(ENOMEM);
  }
  return 0;
}

int TCustomFFmpegOpt::OptFilterComplexScript(TFileOptions* o, const std::string& opt,
                                             const std::string& arg) {
  const AVIOInterruptCB interrupt = ReadInterrupt();
  AVIOContext* raw = nullptr;
  MarkReadStart();
  const int ret = ff::avio_open2(&raw, arg.c_str(), AVIO_FLAG_READ, &interrupt, nullptr);
  if (ret < 0) {
    ReadStart = NoStartTime;
    PendingDetail() = Format("Error opening file %s.", arg.c_str());
    Log(this, llError, PendingDetail());
    return AVERROR(EINVAL);
  }
  IOContextPtr file(raw);
  std::string text;
  unsigned char piece[1024];
  int n = 0;
  while ((n = ff::avio_read(file.get(), piece, sizeof piece)) > 0)
    text.append(reinterpret_cast<char*>(piece), n);
  ReadStart = NoStartTime;
  if (n < 0 && n != AVERROR_EOF) return n;
  return OptFilterComplex(o, opt, text);
}

int TCustomFFmpegOpt::OptVhook(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return AddFrameHook(o, opt, arg);
}

int TCustomFFmpegOpt::OptVideoHookBitsPixel(TFileOptions* o, const std::string& opt,
                                            const std::string& arg) {
  return SetVideoHookBitsPixel(o, opt, arg);
}

int TCustomFFmpegOpt::OptSameQ(TFileOptions*, const std::string& opt, const std::string&) {
  PendingDetail() = Format(
      "Option \"%s\" was removed. If you are looking for an option to preserve the quality (which "
      "is not "
      "what -%s was for), use -qscale 0 or an equivalent quality factor option.",
      opt.c_str(), opt.c_str());
  Log(this, llWarning, PendingDetail());
  return AVERROR(EINVAL);
}

int TCustomFFmpegOpt::OptVideoChannel(TFileOptions*, const std::string&, const std::string& arg) {
  Log(this, llWarning, "This option is deprecated, use -channel.");
  return RouteLibraryOption("channel", arg);
}

int TCustomFFmpegOpt::OptVideoStandard(TFileOptions*, const std::string&, const std::string& arg) {
  Log(this, llWarning, "This option is deprecated, use -standard.");
  return RouteLibraryOption("standard", arg);
}

int TCustomFFmpegOpt::OptVstatsFile(TFileOptions*, const std::string&, const std::string& arg) {
  VstatsFilename = arg;
  return 0;
}

int TCustomFFmpegOpt::OptVstats(TFileOptions*, const std::string&, const std::string&) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  VstatsFilename = Format("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
  return 0;
}

int TCustomFFmpegOpt::OptSdpFile(TFileOptions*, const std::string&, const std::string& arg) {
  SdpFilename = arg;
  return 0;
}

}  // namespace qnb
