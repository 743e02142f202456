// Writing option values, applying the parsed groups, presets, and the
// ParseOptions sequence.
#include <sstream>

#include "common/AsciiText.h"
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptInternal.h"

namespace qnb {

using namespace optdetail;

namespace {

[[noreturn]] void ValueError(const char* kind, const std::string& name, const std::string& value) {
  throw OptionValueError(
      Format("Expected %s for \"%s\" but found \"%s\"", kind, name.c_str(), value.c_str()));
}

std::int32_t ToInt(const std::string& name, const std::string& value) {
  if (auto v = ReadInt32(value)) return *v;
  ValueError("integer", name, value);
}

std::int64_t ToInt64(const std::string& name, const std::string& value) {
  if (auto v = ReadInt64(value)) return *v;
  ValueError("int64", name, value);
}

float ToFloat(const std::string& name, const std::string& value) {
  if (auto v = ReadFloat(value)) return *v;
  ValueError("float", name, value);
}

double ToDouble(const std::string& name, const std::string& value) {
  if (auto v = ReadDouble(value)) return *v;
  ValueError("double", name, value);
}

std::int64_t ToDuration(const std::string& name, const std::string& value) {
  std::int64_t us = 0;
  if (ff::av_parse_time(&us, value.c_str(), 1) < 0)
    throw OptionValueError(
        Format("Invalid duration specification for \"%s\": \"%s\"", name.c_str(), value.c_str()));
  return us;
}

// The value of a non-handler row converted by its kind.
using TValue = std::variant<std::string, std::int32_t, std::int64_t, float, double>;
std::optional<TValue> ConvertValue(TOptionFlags flags, const std::string& name,
                                   const std::string& value) {
  if (flags & ofString) return TValue(value);
  if (flags & (ofBool | ofInt)) return TValue(ToInt(name, value));
  if (flags & ofInt64) return TValue(ToInt64(name, value));
  if (flags & ofTime) return TValue(ToDuration(name, value));
  if (flags & ofFloat) return TValue(ToFloat(name, value));
  if (flags & ofDouble) return TValue(ToDouble(name, value));
  return std::nullopt;
}

// Stores a converted value into a scalar target of matching type.
struct TScalarStore {
  TCustomFFmpegOpt* task;
  TFileOptions* o;
  const TValue& v;
  template <typename T>
  bool Put(T& target) {
    if (const T* p = std::get_if<T>(&v)) {
      target = *p;
      return true;
    }
    return false;
  }
  bool operator()(int TFileOptions::*m) { return Put(o->*m); }
  bool operator()(std::int64_t TFileOptions::*m) { return Put(o->*m); }
  bool operator()(float TFileOptions::*m) { return Put(o->*m); }
  bool operator()(std::string TFileOptions::*m) { return Put(o->*m); }
  bool operator()(int TCustomFFmpegOpt::*m) { return Put(task->*m); }
  bool operator()(float TCustomFFmpegOpt::*m) { return Put(task->*m); }
  bool operator()(std::string TCustomFFmpegOpt::*m) { return Put(task->*m); }
  template <typename Other>
  bool operator()(Other) {
    return false;
  }
};

std::string PresetText(const std::string& text) {
  std::string t = Trim(text);
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      out += '\n';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else if (t.compare(i, 6, "<CRLF>") == 0) {
      out += '\n';
      i += 5;
    } else {
      out += t[i];
    }
  }
  return out;
}

void AppendDetail(const std::string& text) {
  std::string& detail = PendingDetail();
  detail = detail.empty() ? text : detail + "\r\n" + text;
}

}  // namespace

int TCustomFFmpegOpt::WriteOption(TFileOptions* o, const TOptionEntry& row, const std::string& name,
                                  const std::string& value) {
  if ((row.Flags & (ofOffset | ofSpec)) && !o) {
    // Only a broken caller gets here; fail the file instead of crashing.
    PendingDetail() = Format("Option %s needs a file", name.c_str());
    return AVERROR(EINVAL);
  }
  const std::optional<TValue> v = ConvertValue(row.Flags, name, value);
  if (v && (row.Flags & ofSpec)) {
    if (auto* list = std::get_if<TSpecifiedValues TFileOptions::*>(&row.Target)) {
      const auto colon = name.find(':');
      TSpecifiedValue sv;
      sv.Specifier = colon == std::string::npos ? std::string() : name.substr(colon + 1);
      sv.Value = *v;
      (o->**list).push_back(std::move(sv));
      return 0;
    }
  }
  if (v && std::visit(TScalarStore{this, o, *v}, row.Target)) return 0;
  if (const auto* handler = std::get_if<TOptionHandler>(&row.Target)) {
    PendingDetail().clear();
    const int ret = (this->**handler)(o, name, value);
    if (ret < 0) {
      const std::string text = Format("Failed to set value \"%s\" for option \"%s\": %s",
                                      value.c_str(), name.c_str(), ErrorText(ret).c_str());
      AppendDetail(text);
      LibLog(AV_LOG_ERROR, text);
    }
    return ret;
  }
  // A row whose kind and target disagree is a table fault, not user input.
  PendingDetail() = Format("Option %s has no target", row.Name);
  return AVERROR_BUG;
}

int TCustomFFmpegOpt::ParseNamedOption(TFileOptions* o, const std::string& name,
                                       const std::string& value) {
  const TOptionEntry* row = FindOption(name);
  std::string written = name;
  std::string v = value;
  if (!row && StartsWith(name, "no")) {
    row = FindOption(name.substr(2));
    if (row && (row->Flags & ofBool)) {
      written = name.substr(2);
      v = "0";
    } else {
      row = nullptr;
    }
  } else if (row && (row->Flags & ofBool)) {
    v = "1";
  }
  if (!row) {
    PendingDetail() = Format("Unrecognized option \"%s\".", name.c_str());
    LibLog(AV_LOG_ERROR, PendingDetail());
    return AVERROR_OPTION_NOT_FOUND;
  }
  const int ret = WriteOption(o, *row, written, v);
  if (ret < 0) return ret;
  return (row->Flags & ofHasArg) ? 1 : 0;
}

int TCustomFFmpegOpt::ApplyGroup(TFileOptions* o, TOptionGroup& g, TOptionFlags direction,
                                 const std::string& fileName, const std::string& groupName) {
  Log(this, llDebug, Format("Parsing a group of options: %s.", groupName.c_str()));
  for (const TParsedOption& p : g.Opts) {
    if (direction && !(p.Opt->Flags & direction)) {
      const std::string text = Format(
          "Option %s (%s) cannot be applied to %s %s -- you are trying to apply an input option to "
          "an "
          "output file or vice versa. Move this option before the file it belongs to.",
          p.Key.c_str(), p.Opt->Help, groupName.c_str(), fileName.c_str());
      PendingDetail() = text;
      LibLog(AV_LOG_ERROR, text);
      return AVERROR(EINVAL);
    }
    Log(this, llDebug,
        Format("Applying option %s (%s) with argument %s.", p.Key.c_str(), p.Opt->Help,
               p.Val.c_str()));
    const int ret = WriteOption(o, *p.Opt, p.Key, p.Val);
    if (ret < 0) return ret;
  }
  Log(this, llDebug, "Successfully parsed a group of options.");
  return 0;
}

int TCustomFFmpegOpt::RouteIntoFileGroup(TFileOptions& o, const std::string& key,
                                         const std::string& value) {
  TFFOptions& f = ffOptions_;
  TDict savedCodec = std::move(f.CodecOpts);
  TDict savedFormat = std::move(f.FormatOpts);
  const int ret = RouteLibraryOption(key, value);
  TOptionGroup& g = o.Group ? *o.Group : f.FileGroup;
  if (ret >= 0) {
    ff::av_dict_copy(g.CodecOpts.Ref(), f.CodecOpts.get(), 0);
    ff::av_dict_copy(g.FormatOpts.Ref(), f.FormatOpts.get(), 0);
  }
  f.CodecOpts = std::move(savedCodec);
  f.FormatOpts = std::move(savedFormat);
  return ret;
}

int TCustomFFmpegOpt::ApplyPresetLine(TFileOptions& o, const std::string& key,
                                      const std::string& value) {
  static const char* const typed[][2] = {
      {"acodec", "codec:a"}, {"vcodec", "codec:v"}, {"scodec", "codec:s"}, {"dcodec", "codec:d"}};
  const std::string lower = AsciiLower(key);
  for (const auto& t : typed)
    if (lower == t[0]) return ParseNamedOption(&o, t[1], value);
  return RouteIntoFileGroup(o, key, value);
}

int TCustomFFmpegOpt::ParsePresets(TFileOptions& o, const std::string& presetText,
                                   const std::string& groupName) {
  if (presetText.empty()) return 0;
  std::string shown;
  for (char c : presetText) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Log(this, llInfo, Format("ParsePresets for %s:%s%s", groupName.c_str(), "\r\n", shown.c_str()));
  std::istringstream lines(PresetText(presetText));
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (key.empty() || value.empty()) {
      const std::string text = Format("Invalid syntax: \"%s\"", line.c_str());
      Log(this, llError, text);
      if (StrictOptions) {
        PendingDetail() = text;
        return AVERROR(EINVAL);
      }
    }
    Log(this, llDebug, Format("Applying preset %s with argument %s.", key.c_str(), value.c_str()));
    PendingDetail().clear();
    const int ret = ApplyPresetLine(o, key, value);
    if (ret < 0) {
      const std::string text =
          Format("Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"", line.c_str(),
                 key.c_str(), value.c_str());
      Log(this, llError, text);
      if (StrictOptions) {
        AppendDetail(text);
        return ret;
      }
    }
  }
  return 0;
}

int TCustomFFmpegOpt::ParseOptions(TFileOptions& o, const std::string& optionString,
                                   TOptionFlags direction, const std::string& fileName,
                                   const std::string& groupName, const std::string& presetText) {
  if (!o.Group) o.Group = &ffOptions_.FileGroup;
  int ret = 0;
  if (optionString.empty()) {
    ret = ParsePresets(o, presetText, groupName);
  } else {
    Log(this, llInfo, Format("ParseOptions for %s: %s", groupName.c_str(), optionString.c_str()));
    const std::vector<std::string> tokens = SplitOptionString(optionString);
    PreScanLogLevel(tokens);
    PendingDetail().clear();
    ret = SplitTokens(tokens);
    if (ret >= 0 && !ffOptions_.GlobalGroup.Opts.empty())
      ret = ApplyGroup(nullptr, ffOptions_.GlobalGroup, 0, fileName, "global");
    if (ret >= 0) ret = ParsePresets(o, presetText, groupName);
    if (ret >= 0 && !o.Group->Opts.empty())
      ret = ApplyGroup(&o, *o.Group, direction, fileName, groupName);
  }
  if (ret >= 0) return 0;
  Log(this, llFatal, ErrorText(ret));
  if (!StrictOptions) return 0;
  LastErrorText = OptionFailureText(ret);
  return ret;
}

}  // namespace qnb
