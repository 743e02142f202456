// Handlers of per-file options: start and duration in seconds, typed
// aliases forwarded to their generic rows, bit rate and profile, channel
// layout, time code, stream ids, attachments and preset files.
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptInternal.h"

namespace qnb {

using namespace optdetail;

namespace {

// Result of a forwarding for a handler: 0 or the negative code.
int Forwarded(int ret) { return ret < 0 ? ret : 0; }

// ":spec" part of a written name ("" when there is none).
std::string SpecifierSuffix(const std::string& opt) {
  const auto colon = opt.find(':');
  return colon == std::string::npos ? std::string() : opt.substr(colon);
}

std::string LocalTimeText(std::int64_t microseconds) {
  const std::time_t t = std::time_t(microseconds / 1000000);
  std::tm local{};
  localtime_r(&t, &local);
  std::string text = Format("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  if (offset == 0) return text + " UTC";
  const long a = std::labs(offset);
  return text + Format(" UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 60, a % 60);
}

}  // namespace

int TCustomFFmpegOpt::SetFileCodecOption(TFileOptions* o, const std::string& key, const std::string& value) {
  TOptionGroup& g = (o && o->Group) ? *o->Group : ffOptions_.FileGroup;
  return g.CodecOpts.Set(key, value);
}

int TCustomFFmpegOpt::ApplyTimeHandler(TFileOptions* o, const std::string& opt, const std::string& arg,
                                       const char* target) {
  const std::optional<double> seconds = ReadDouble(arg);
  const double us = seconds ? std::round(*seconds * 1000000.0) : 0.0;
  // Beyond about 292000 years the microseconds no longer fit in 64 bits.
  if (!seconds || std::fabs(us) >= 9.2e18) {
    PendingDetail() = Format("Expected double for \"%s\" but found \"%s\"", opt.c_str(), arg.c_str());
    Log(this, llError, PendingDetail());
    return AVERROR(EINVAL);
  }
  return Forwarded(ParseNamedOption(o, target, std::to_string(std::int64_t(us))));
}

int TCustomFFmpegOpt::OptTimeStart(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return ApplyTimeHandler(o, opt, arg, "ss_microsecond");
}

int TCustomFFmpegOpt::OptTimeLength(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return ApplyTimeHandler(o, opt, arg, "t_microsecond");
}

int TCustomFFmpegOpt::OptAttach(TFileOptions* o, const std::string&, const std::string& arg) {
  if (!o) return AVERROR(EINVAL);
  o->AttachFiles.push_back(arg);
  return 0;
}

int TCustomFFmpegOpt::OptTimestamp(TFileOptions* o, const std::string& opt, const std::string& arg) {
  std::int64_t us = 0;
  if (ff::av_parse_time(&us, arg.c_str(), 0) < 0)
    throw OptionValueError(Format("Invalid date specification for \"%s\": \"%s\"", opt.c_str(), arg.c_str()));
  Log(this, llWarning,
      Format("%s is deprecated, set the \"creation_time\" metadata tag instead.", opt.c_str()));
  return Forwarded(ParseNamedOption(o, "metadata", "creation_time=" + LocalTimeText(us)));
}

int TCustomFFmpegOpt::OptFrames(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return Forwarded(ParseNamedOption(o, std::string("frames:") + opt[0], arg));
}

int TCustomFFmpegOpt::OptTypedCodec(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return Forwarded(ParseNamedOption(o, std::string("codec:") + opt[0], arg));
}

int TCustomFFmpegOpt::OptTagOrBsf(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return Forwarded(ParseNamedOption(o, opt.substr(1) + ":" + opt[0], arg));
}

int TCustomFFmpegOpt::OptTypedFilter(TFileOptions* o, const std::string& opt, const std::string& arg) {
  return Forwarded(ParseNamedOption(o, std::string("filter:") + opt[0], arg));
}

int TCustomFFmpegOpt::OptAudioQscale(TFileOptions* o, const std::string&, const std::string& arg) {
  return Forwarded(ParseNamedOption(o, "q:a", arg));
}

int TCustomFFmpegOpt::OptQscale(TFileOptions* o, const std::string& opt, const std::string& arg) {
  if (opt == "qscale") {
    Log(this, llWarning, "Please use -q:a or -q:v, -qscale is ambiguous");
    return Forwarded(ParseNamedOption(o, "q:v", arg));
  }
  return Forwarded(ParseNamedOption(o, "q" + opt.substr(6), arg));
}

int TCustomFFmpegOpt::OptBitrate(TFileOptions* o, const std::string& opt, const std::string& arg) {
  if (opt == "ab") return SetFileCodecOption(o, "b:a", arg);
  if (opt == "b") {
    Log(this, llWarning, "Please use -b:a or -b:v, -b is ambiguous");
    return SetFileCodecOption(o, "b:v", arg);
  }
  return SetFileCodecOption(o, opt, arg);
}

int TCustomFFmpegOpt::OptProfile(TFileOptions* o, const std::string& opt, const std::string& arg) {
  if (opt == "profile") {
    Log(this, llWarning, "Please use -profile:a or -profile:v, -profile is ambiguous");
    return SetFileCodecOption(o, "profile:v", arg);
  }
  return SetFileCodecOption(o, opt, arg);
}

int TCustomFFmpegOpt::OptChannelLayout(TFileOptions* o, const std::string& opt, const std::string& arg) {
  AVChannelLayout layout{};
  const int found = ff::av_channel_layout_from_string(&layout, arg.c_str());
  const bool native = found >= 0 && layout.order == AV_CHANNEL_ORDER_NATIVE;
  const std::uint64_t mask = native ? layout.u.mask : 0;
  const int channels = layout.nb_channels;
  if (found >= 0) ff::av_channel_layout_uninit(&layout);
  if (!native) {
    PendingDetail() = Format("Unknown channel layout: %s", arg.c_str());
    Log(this, llError, PendingDetail());
    return AVERROR(EINVAL);
  }
  if (!o) return AVERROR(EINVAL);
  const int ret = RouteIntoFileGroup(*o, opt, std::to_string(mask));
  if (ret < 0) return ret;
  return Forwarded(ParseNamedOption(o, "ac" + SpecifierSuffix(opt), std::to_string(channels)));
}

int TCustomFFmpegOpt::OptTimecode(TFileOptions* o, const std::string&, const std::string& arg) {
  const int ret = ParseNamedOption(o, "metadata:g", "timecode=" + arg);
  if (ret < 0) return ret;
  return SetFileCodecOption(o, "gop_timecode", arg);
}

int TCustomFFmpegOpt::OptStreamId(TFileOptions* o, const std::string& opt, const std::string& arg) {
  auto fail = [this](const std::string& text) {
    PendingDetail() = text;
    Log(this, llError, text);
    return AVERROR(EINVAL);
  };
  const auto colon = arg.find(':');
  const std::optional<std::int32_t> index = colon == std::string::npos ? std::nullopt : ReadInt32(arg.substr(0, colon));
  const std::optional<std::int32_t> value = colon == std::string::npos ? std::nullopt : ReadInt32(arg.substr(colon + 1));
  if (!index || !value)
    return fail(Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", arg.c_str(),
                       opt.c_str()));
  if (*index < 0 || *index > 1023)
    return fail(Format("The value for \"%s\" was \"%s\" which is not within %d - %d", "streamid",
                       arg.substr(0, colon).c_str(), 0, 1023));
  if (*value < 0)
    return fail(Format("The value for \"%s\" was \"%s\" which is not within %d - %d", "streamid",
                       arg.substr(colon + 1).c_str(), 0, 2147483647));
  if (!o) return AVERROR(EINVAL);
  if (int(o->StreamidMap.size()) <= *index) o->StreamidMap.resize(std::size_t(*index) + 1);
  o->StreamidMap[std::size_t(*index)] = *value;
  return 0;
}

int TCustomFFmpegOpt::OptPresetFile(TFileOptions* o, const std::string&, const std::string& arg) {
  if (!o) return AVERROR(EINVAL);
  const std::filesystem::path path(arg);  // UTF-8 on this platform
  std::ifstream file(path);
  if (arg.empty() || !file) {
    PendingDetail() = Format("Preset file \"%s\" not found", arg.c_str());
    Log(this, llError, PendingDetail());
    return AVERROR(ENOENT);
  }
  const std::string shortName = path.filename().string();
  Log(this, llInfo, Format("Parse preset file: %s", arg.c_str()));
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (key.empty() || value.empty()) {
      const std::string text = Format("%s: Invalid syntax: \"%s\"", shortName.c_str(), line.c_str());
      Log(this, llError, text);
      if (StrictOptions) {
        PendingDetail() = text;
        return AVERROR(EINVAL);
      }
    }
    PendingDetail().clear();
    const int ret = ApplyPresetLine(*o, key, value);
    if (ret < 0) {
      const std::string text = Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                      shortName.c_str(), line.c_str(), key.c_str(), value.c_str());
      Log(this, llError, text);
      if (StrictOptions) {
        PendingDetail() = PendingDetail().empty() ? text : PendingDetail() + "\r\n" + text;
        return ret;
      }
    }
  }
  return 0;
}

}  // namespace qnb
