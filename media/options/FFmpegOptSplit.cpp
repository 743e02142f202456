// Cutting an option string into tokens, matching tokens to table rows or
// library options, and routing library options to the option classes.
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptInternal.h"

namespace qnb {

using namespace optdetail;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one token starting at i (not a blank); i ends after it.
std::string ReadToken(const std::string& text, std::size_t& i) {
  const std::size_t n = text.size();
  std::string token;
  bool quoted = false;
  while (i < n && (quoted || !IsBlank(text[i]))) {
    if (text[i] == '\\') {
      std::size_t run = 0;
      while (i < n && text[i] == '\\') ++run, ++i;
      if (i < n && text[i] == '"') {
        token.append(run / 2, '\\');
        if (run % 2 == 1) {
          token += '"';
          ++i;
        }
      } else {
        token.append(run, '\\');
      }
      continue;
    }
    if (text[i] == '"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 2 == n && text[i + 1] == '"') {
        // A doubled quote that ends the whole string stands for itself.
        token += '"';
        ++i;
        quoted = false;
      } else {
        quoted = false;
      }
      ++i;
      continue;
    }
    token += text[i++];
  }
  return token;
}

// Whether a library class has an option of that name (flags not zero).
const AVOption* FindClassOption(const AVClass* cls, const std::string& name, int searchFlags) {
  if (!cls) return nullptr;
  const AVClass* fake = cls;
  const AVOption* o = ff::av_opt_find(&fake, name.c_str(), nullptr, 0, searchFlags);
  return (o && o->flags != 0) ? o : nullptr;
}

int DictFlags(const AVOption* o) { return o->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0; }

}  // namespace

std::vector<std::string> TCustomFFmpegOpt::SplitOptionString(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    tokens.push_back(ReadToken(text, i));
  }
  return tokens;
}

void TCustomFFmpegOpt::PreScanLogLevel(const std::vector<std::string>& tokens) {
  for (const char* wanted : {"loglevel", "v"}) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      if (t.size() < 2 || t[0] != '-') continue;
      const TOptionEntry* row = FindOption(t.substr(1));
      if (row && std::string(row->Name) == wanted) {
        const std::string value = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
        (void)OptLogLevel(nullptr, t.substr(1), value);
        return;
      }
      if (!row || (row->Flags & ofHasArg)) ++i;
    }
  }
}

int TCustomFFmpegOpt::SplitTokens(const std::vector<std::string>& tokens) {
  const std::size_t count = tokens.size();
  std::size_t i = 0;
  while (i < count) {
    const std::string& token = tokens[i++];
    const std::string next = i < count ? tokens[i] : std::string();
    Log(this, llDebug, Format("Reading option \"%s\" ... ", token.c_str()));
    if (token.empty() || token[0] != '-' || token == "-") {
      if (StrictOptions) {
        PendingDetail() =
            token.empty() ? "Failed to parse options" : "Failed to parse options on " + token;
        LibLog(AV_LOG_ERROR, "Failed to parse options on " + token);
        return AVERROR(EINVAL);
      }
      Log(this, llWarning,
          token.empty() ? std::string("Invalid option found while parsing options, ignore")
                        : "Invalid option " + token + " found while parsing options, ignore");
      continue;
    }
    const std::string name = token.substr(1);
    if (const TOptionEntry* row = FindOption(name)) {
      std::string value = "1";
      if (row->Flags & ofHasArg) {
        value = next;
        if (i < count) ++i;
      }
      const bool global = !(row->Flags & (ofPerFile | ofOffset | ofSpec));
      TOptionGroup& g = global ? ffOptions_.GlobalGroup : ffOptions_.FileGroup;
      g.Opts.push_back(TParsedOption{row, name, value});
      Log(this, llDebug,
          Format("matched as option \"%s\" (%s) with argument \"%s\".", row->Name, row->Help,
                 value.c_str()));
      continue;
    }
    const int ret = RouteLibraryOption(name, next);
    if (ret >= 0) {
      Log(this, llDebug,
          Format("matched as AVOption \"%s\" with argument \"%s\".", name.c_str(), next.c_str()));
      if (i < count) ++i;
      continue;
    }
    if (ret != AVERROR_OPTION_NOT_FOUND) {
      LibLog(AV_LOG_ERROR, Format("Error parsing option \"%s\" with argument \"%s\".", name.c_str(),
                                  next.c_str()));
      return ret;
    }
    if (StartsWith(name, "no")) {
      const TOptionEntry* row = FindOption(name.substr(2));
      if (row && (row->Flags & ofBool)) {
        const bool global = !(row->Flags & (ofPerFile | ofOffset | ofSpec));
        TOptionGroup& g = global ? ffOptions_.GlobalGroup : ffOptions_.FileGroup;
        g.Opts.push_back(TParsedOption{row, name.substr(2), "0"});
        Log(this, llDebug,
            Format("matched as option \"%s\" (%s) with argument 0.", row->Name, row->Help));
        continue;
      }
    }
    LibLog(AV_LOG_ERROR, Format("Unrecognized option \"%s\".", name.c_str()));
    if (StrictOptions) return AVERROR_OPTION_NOT_FOUND;
  }
  FinishSplitting();
  return 0;
}

void TCustomFFmpegOpt::FinishSplitting() {
  TFFOptions& f = ffOptions_;
  TOptionGroup& g = f.FileGroup;
  // The file group's dictionaries are empty here: InitFileOptions cleared them.
  g.CodecOpts = std::move(f.CodecOpts);
  g.FormatOpts = std::move(f.FormatOpts);
  g.ResampleOpts = std::move(f.ResampleOpts);
  g.SwrOpts = std::move(f.SwrOpts);
  g.SwsOpts = std::move(f.SwsOpts);
  f.SwsOpts = NewScalerOptions();
  Log(this, llDebug, "Finished parsing the options.");
}

int TCustomFFmpegOpt::RouteLibraryOption(const std::string& name, const std::string& value) {
  if (name == "debug" || name == "fdebug") GetLogger().SetLogLevel(llDebug);
  const std::string base = name.substr(0, std::min<std::size_t>(name.find(':'), 127));
  const int children = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;
  TFFOptions& f = ffOptions_;
  bool consumed = false;

  const AVClass* codecClass = ff::avcodec_get_class();
  const AVOption* o = FindClassOption(codecClass, base, children);
  if (!o && base.size() > 1 && (base[0] == 'a' || base[0] == 's' || base[0] == 'v'))
    o = FindClassOption(codecClass, base.substr(1), AV_OPT_SEARCH_FAKE_OBJ);
  if (o) {
    f.CodecOpts.Set(name, value, DictFlags(o));
    consumed = true;
  }
  if ((o = FindClassOption(ff::avformat_get_class(), base, children))) {
    f.FormatOpts.Set(name, value, DictFlags(o));
    if (consumed)
      Log(this, llVerbose, Format("Routing option %s to both codec and muxer layer", name.c_str()));
    consumed = true;
  }
  if (!consumed && FindClassOption(ff::sws_get_class(), base, children)) {
    if (!f.SwsOpts) f.SwsOpts = NewScalerOptions();
    const int ret = ff::av_opt_set(f.SwsOpts.get(), base.c_str(), value.c_str(), 0);
    if (ret < 0) {
      PendingDetail() = Format("Error setting option \"%s\"", base.c_str());
      LibLog(AV_LOG_ERROR, PendingDetail());
      return ret;
    }
    consumed = true;
  }
  if (!consumed && (o = FindClassOption(ff::swr_get_class(), base, children))) {
    const SwrContextPtr probe(ff::swr_alloc());
    if (!probe) return AVERROR(ENOMEM);
    const int ret = ff::av_opt_set(probe.get(), base.c_str(), value.c_str(), 0);
    if (ret < 0) {
      PendingDetail() = Format("Error setting option \"%s\"", base.c_str());
      LibLog(AV_LOG_ERROR, PendingDetail());
      return ret;
    }
    f.SwrOpts.Set(name, value, DictFlags(o));
    consumed = true;
  }
  return consumed ? 0 : AVERROR_OPTION_NOT_FOUND;
}

}  // namespace qnb
