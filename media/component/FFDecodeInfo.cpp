// The decoder's information text: file, duration, chapters, programs and
// streams, one entry per line.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "common/StrFormat.h"
#include "media/base/FFTextUtils.h"
#include "media/component/FFDecode.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

using Lines = std::vector<std::string>;

std::string SizeText(std::int64_t size) {
  if (size <= 1024) return Format("%lld Byte", static_cast<long long>(size));
  if (size <= 1048576) return Format("%.2f KB", size / 1024.0);
  if (size <= 1073741824) return Format("%.2f MB", size / 1048576.0);
  return Format("%.2f GB", size / 1073741824.0);
}

// hh:mm:ss.zzz; rounded to the nearest millisecond.
std::string ClockText(std::int64_t us) {
  const std::int64_t ms = (us + 500) / 1000;
  return Format("%.2d:%.2d:%.2d.%.3d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                int(ms % 1000));
}

// Seconds with six decimals, the sign kept for starts just below zero.
std::string StartText(std::int64_t us) {
  const std::int64_t a = us < 0 ? -us : us;
  return Format("%s%d.%.6d", us < 0 ? "-" : "", int(a / AV_TIME_BASE), int(a % AV_TIME_BASE));
}

std::string DurationLine(const AVFormatContext* ic) {
  std::string s = "Duration: ";
  s += ic->duration != AV_NOPTS_VALUE ? ClockText(ic->duration) : "N/A";
  if (ic->start_time != AV_NOPTS_VALUE) s += ", start: " + StartText(ic->start_time);
  s += ", bitrate: ";
  s += ic->bit_rate >= 1 ? Format("%lld kb/s", static_cast<long long>(ic->bit_rate / 1000)) : "N/A";
  return s;
}

void AddMetadata(Lines& out, const AVDictionary* md, const std::string& indent) {
  if (!md || ff::av_dict_count(md) == 0) return;
  if (ff::av_dict_count(md) == 1 && ff::av_dict_get(md, "language", nullptr, 0)) return;
  out.push_back(indent + "Metadata:");
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(md, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (std::string(e->key) == "language") continue;
    std::string line = indent + "  " + Format("%-16s", e->key) + ": ";
    for (const char* p = e->value; *p; ++p) {
      if (*p == '\n')
        out.push_back(line), line = indent + "  " + Format("%-16s", "") + ": ";
      else if (*p == '\r')
        line += ' ';
      else if (*p != '\b' && *p != '\v' && *p != '\f')
        line += *p;
    }
    out.push_back(line);
  }
}

std::string RateText(double value, const char* unit) {
  const long long v = std::llround(value * 100);
  if (v % 100) return Format(", %3.2f %s", value, unit);
  if (v % (100 * 1000)) return Format(", %1.0f %s", value, unit);
  return Format(", %1.0fk %s", value / 1000, unit);
}

// The library's own one-line description of the stream's codec.
std::string CodecDescription(const AVStream* st) {
  CodecContextPtr ctx(ff::avcodec_alloc_context3(nullptr));
  if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return "unknown";
  char buf[512] = {};
  ff::avcodec_string(buf, sizeof buf, ctx.get(), 0);
  return buf;
}

std::string AspectText(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  const AVRational sar = st->sample_aspect_ratio;
  if (!sar.num || !av_cmp_q(sar, par->sample_aspect_ratio)) return std::string();
  AVRational dar{0, 1};
  ff::av_reduce(&dar.num, &dar.den, std::int64_t(par->width) * sar.num,
                std::int64_t(par->height) * sar.den, 1024 * 1024);
  return Format(", SAR %d:%d DAR %d:%d", sar.num, sar.den, dar.num, dar.den);
}

std::string VideoRates(const AVStream* st) {
  std::string s;
  const auto add = [&s](AVRational r, const char* unit) {
    if (r.num && r.den) s += RateText(av_q2d(r), unit);
  };
  add(st->avg_frame_rate, "fps");
  add(st->r_frame_rate, "tbr");
  add(AVRational{st->time_base.den, st->time_base.num}, "tbn");
  const AVRational codecTb = ff::av_stream_get_codec_timebase(st);
  add(AVRational{codecTb.den, codecTb.num}, "tbc");
  return s;
}

std::string DispositionText(int d) {
  static const struct {
    int flag;
    const char* word;
  } kWords[] = {{AV_DISPOSITION_DEFAULT, " (default)"},
                {AV_DISPOSITION_DUB, " (dub)"},
                {AV_DISPOSITION_ORIGINAL, " (original)"},
                {AV_DISPOSITION_COMMENT, " (comment)"},
                {AV_DISPOSITION_LYRICS, " (lyrics)"},
                {AV_DISPOSITION_KARAOKE, " (karaoke)"},
                {AV_DISPOSITION_FORCED, " (forced)"},
                {AV_DISPOSITION_HEARING_IMPAIRED, " (hearing impaired)"},
                {AV_DISPOSITION_VISUAL_IMPAIRED, " (visual impaired)"},
                {AV_DISPOSITION_CLEAN_EFFECTS, " (clean effects)"}};
  std::string s;
  for (const auto& w : kWords)
    if (d & w.flag) s += w.word;
  return s;
}

void AddStream(Lines& out, const AVFormatContext* ic, unsigned i) {
  const AVStream* st = ic->streams[i];
  std::string s = Format("  Stream #%u", i);
  if (ic->iformat && (ic->iformat->flags & AVFMT_SHOW_IDS)) s += Format("[0x%x]", st->id);
  const std::string language = DictValue(st->metadata, "language");
  if (!language.empty()) s += "(" + language + ")";
  const int g = std::gcd(st->time_base.num, st->time_base.den);
  if (g) s += Format(", %d/%d", st->time_base.num / g, st->time_base.den / g);
  s += ": " + CodecDescription(st) + AspectText(st);
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) s += VideoRates(st);
  s += DispositionText(st->disposition);
  const AVRational tb = st->time_base.den ? st->time_base : AVRational{1, 1};
  if (st->start_time != AV_NOPTS_VALUE)
    s += ", start: " + StartText(ff::av_rescale_q(st->start_time, tb, AVRational{1, AV_TIME_BASE}));
  if (st->duration != AV_NOPTS_VALUE)
    s +=
        ", duration: " + ClockText(ff::av_rescale_q(st->duration, tb, AVRational{1, AV_TIME_BASE}));
  out.push_back(s);
  AddMetadata(out, st->metadata, "    ");
}

void AddChapters(Lines& out, const AVFormatContext* ic) {
  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVChapter* ch = ic->chapters[i];
    out.push_back(Format("Chapter #%u: start %.6f, end %.6f", i, ch->start * av_q2d(ch->time_base),
                         ch->end * av_q2d(ch->time_base)));
    AddMetadata(out, ch->metadata, "  ");
  }
}

void AddProgramsAndStreams(Lines& out, const AVFormatContext* ic) {
  std::vector<bool> listed(ic->nb_streams, false);
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* pr = ic->programs[p];
    out.push_back(Format("Program %d %s", pr->id, DictValue(pr->metadata, "name").c_str()));
    AddMetadata(out, pr->metadata, "  ");
    for (unsigned k = 0; k < pr->nb_stream_indexes; ++k) {
      const unsigned i = pr->stream_index[k];
      if (i >= ic->nb_streams) continue;
      AddStream(out, ic, i);
      listed[i] = true;
    }
  }
  if (ic->nb_programs && std::find(listed.begin(), listed.end(), false) != listed.end())
    out.push_back("No Program");
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (!listed[i]) AddStream(out, ic, i);
}

}  // namespace

std::string TCustomDecoder::GetInfoText() {
  if (!CheckLoaded()) return std::string();
  const AVFormatContext* ic = Context();
  Lines out;
  out.push_back(Format("File Name: %s", ic->url ? ic->url : ""));
  out.push_back(Format("Format Name: %s", ic->iformat->name));
  if (ic->iformat->long_name && *ic->iformat->long_name)
    out.push_back(Format("Format Long Name: %s", ic->iformat->long_name));
  out.push_back("File Size: " + SizeText(FileSize()));
  AddMetadata(out, ic->metadata, "");
  out.push_back(DurationLine(ic));
  AddChapters(out, ic);
  AddProgramsAndStreams(out, ic);
  std::string text = out[0];
  for (size_t i = 1; i < out.size(); ++i) text += "\r\n" + out[i];
  return text;
}

}  // namespace qnb
