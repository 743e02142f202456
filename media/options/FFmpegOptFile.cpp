// Per-file option records: InitFileOptions / FreeFileOptions, and the
// per-stream value look-up.
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"

namespace qnb {

void TOptionGroup::Clear() {
  Opts.clear();
  CodecOpts.Clear();
  FormatOpts.Clear();
  ResampleOpts.Clear();
  SwsOpts.reset();
  SwrOpts.Clear();
}

TCustomFFmpegOpt::TCustomFFmpegOpt() = default;

TCustomFFmpegOpt::~TCustomFFmpegOpt() = default;

SwsContextPtr TCustomFFmpegOpt::NewScalerOptions() const {
  SwsContextPtr ctx(ff::sws_alloc_context());
  if (!ctx) throw FFmpegException("sws_alloc_context() failed");
  ff::av_opt_set_int(ctx.get(), "sws_flags", ffOptions_.SwsFlags, 0);
  return ctx;
}

void TCustomFFmpegOpt::ClearFileOptions(TFileOptions& o) {
  o = TFileOptions{};
  TFFOptions& f = ffOptions_;
  f.GlobalGroup.Clear();
  f.FileGroup.Clear();
  f.SwrOpts.Clear();
  f.FormatOpts.Clear();
  f.CodecOpts.Clear();
  f.ResampleOpts.Clear();
}

void TCustomFFmpegOpt::InitFileOptions(TFileOptions& o) {
  ClearFileOptions(o);
  ffOptions_.SwsOpts = NewScalerOptions();
  o.Group = &ffOptions_.FileGroup;
}

void TCustomFFmpegOpt::FreeFileOptions(TFileOptions& o) {
  ClearFileOptions(o);
  ffOptions_.SwsOpts.reset();
}

const TSpecifiedValue* TCustomFFmpegOpt::MatchPerStream(AVFormatContext* s, AVStream* st,
                                                        const TSpecifiedValues& list) {
  const TSpecifiedValue* found = nullptr;
  for (const TSpecifiedValue& v : list) {
    int ret = 1;
    if (!v.Specifier.empty()) ret = ff::avformat_match_stream_specifier(s, st, v.Specifier.c_str());
    if (ret > 0)
      found = &v;
    else if (ret < 0)
      RaiseFatal(ErrorText("check_stream_specifier", ret));
  }
  return found;
}

void TCustomFFmpegOpt::MatchPerStream(AVFormatContext* s, AVStream* st,
                                      const TSpecifiedValues& list, std::string& out) {
  if (const TSpecifiedValue* v = MatchPerStream(s, st, list)) out = v->Str();
}

void TCustomFFmpegOpt::MatchPerStream(AVFormatContext* s, AVStream* st,
                                      const TSpecifiedValues& list, int& out) {
  if (const TSpecifiedValue* v = MatchPerStream(s, st, list)) out = v->Int();
}

void TCustomFFmpegOpt::MatchPerStream(AVFormatContext* s, AVStream* st,
                                      const TSpecifiedValues& list, std::int64_t& out) {
  if (const TSpecifiedValue* v = MatchPerStream(s, st, list)) out = v->Int64();
}

void TCustomFFmpegOpt::MatchPerStream(AVFormatContext* s, AVStream* st,
                                      const TSpecifiedValues& list, double& out) {
  if (const TSpecifiedValue* v = MatchPerStream(s, st, list)) out = v->Double();
}

const TSpecifiedValue* TCustomFFmpegOpt::MatchPerType(const TSpecifiedValues& list, char type) {
  const TSpecifiedValue* found = nullptr;
  for (const TSpecifiedValue& v : list)
    if (v.Specifier.size() == 1 && v.Specifier[0] == type) found = &v;
  return found;
}

}  // namespace qnb
