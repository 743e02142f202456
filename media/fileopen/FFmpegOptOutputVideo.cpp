// Creation of video output streams (the audio path keeps only the sound of
// videos, but a user's -map or a muxer default may still ask for video).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/loader/FFApi.h"
#include "media/base/FFLog.h"
#include "media/fileopen/FFmpegOptOpen.h"

namespace qnb::fileopen {
namespace {

// 64 comma-separated coefficients into a library-allocated matrix.
uint16_t* ParseMatrix(TCustomFFmpegOpt& task, const std::string& text, const char* what) {
  auto* m = static_cast<uint16_t*>(ff::av_mallocz(sizeof(uint16_t) * 64));
  if (!m) task.RaiseFatal(Format("Could not allocate memory for %s matrix.", what));
  const char* p = text.c_str();
  for (int i = 0;; ++i) {
    m[i] = uint16_t(std::atoi(p));
    if (i == 63) break;
    p = std::strchr(p, ',');
    if (!p) {
      ff::av_free(m);
      task.RaiseFatal(Format("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    }
    ++p;
  }
  return m;
}

void ApplyMatrices(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                   TOutputStreamRec& ost) {
  AVCodecContext* enc = ost.EncoderContext.get();
  std::string text;
  task.MatchPerStream(oc, ost.Stream, o.IntraMatrices, text);
  if (!text.empty()) enc->intra_matrix = ParseMatrix(task, text, "intra");
  text.clear();
  task.MatchPerStream(oc, ost.Stream, o.ChromaIntraMatrices, text);
  if (!text.empty()) enc->chroma_intra_matrix = ParseMatrix(task, text, "intra");
  text.clear();
  task.MatchPerStream(oc, ost.Stream, o.InterMatrices, text);
  if (!text.empty()) enc->inter_matrix = ParseMatrix(task, text, "inter");
}

// "start,end,q/start,end,q...": q above 0 is a quantiser, else a quality factor of -q/100.
void ApplyRcOverride(TCustomFFmpegOpt& task, const std::string& text, AVCodecContext* enc) {
  const char* p = text.c_str();
  int i = 0;
  for (; p; ++i) {
    int start = 0, end = 0, q = 0;
    if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3)
      task.RaiseFatal("error parsing rc_override");
    auto* list = static_cast<RcOverride*>(
        ff::av_realloc_array(enc->rc_override, size_t(i) + 1, sizeof(RcOverride)));
    if (!list) task.RaiseFatal("Could not (re)allocate memory for rc_override.");
    enc->rc_override = list;
    list[i].start_frame = start;
    list[i].end_frame = end;
    list[i].qscale = q > 0 ? q : 0;
    list[i].quality_factor = q > 0 ? 1.0f : float(-q / 100.0);
    enc->rc_override_count = i + 1;
    p = std::strchr(p, '/');
    if (p) ++p;
  }
}

void ApplyPixelFormat(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                      TOutputStreamRec& ost) {
  std::string fmt;
  task.MatchPerStream(oc, ost.Stream, o.FramePixFmts, fmt);
  if (!fmt.empty() && fmt[0] == '+') {
    ost.KeepPixFmt = 1;
    fmt.erase(0, 1);
  }
  AVCodecContext* enc = ost.EncoderContext.get();
  if (!fmt.empty() && (enc->pix_fmt = ff::av_get_pix_fmt(fmt.c_str())) == AV_PIX_FMT_NONE)
    task.RaiseFatal(Format("Unknown pixel format requested: %s.", fmt.c_str()));
}

void ApplyEncodingSettings(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                           TOutputStreamRec& ost) {
  AVStream* st = ost.Stream;
  AVCodecContext* enc = ost.EncoderContext.get();
  std::string text;
  task.MatchPerStream(oc, st, o.FrameSizes, text);
  if (!text.empty() && ff::av_parse_video_size(&enc->width, &enc->height, text.c_str()) < 0)
    task.RaiseFatal(Format("Invalid frame size: %s.", text.c_str()));
  enc->bits_per_raw_sample = task.FrameBitsPerRawSample;
  ApplyPixelFormat(task, o, oc, ost);
  if (task.IntraOnly) enc->gop_size = 0;
  ApplyMatrices(task, o, oc, ost);
  text.clear();
  task.MatchPerStream(oc, st, o.RcOverrides, text);
  if (!text.empty()) ApplyRcOverride(task, text, enc);
  int pass = 0;
  task.MatchPerStream(oc, st, o.Passes, pass);
  if (pass & 1) enc->flags |= AV_CODEC_FLAG_PASS1;
  if (pass & 2) {
    enc->flags |= AV_CODEC_FLAG_PASS2;
    ost.EncoderOpts.Set("flags", "+pass2", AV_DICT_APPEND);
  }
  task.MatchPerStream(oc, st, o.PassLogfiles, ost.LogfilePrefix);
  task.MatchPerStream(oc, st, o.ForcedKeyFrames, ost.ForcedKeyframes);
  task.MatchPerStream(oc, st, o.ForceFps, ost.ForceFps);
  ost.TopFieldFirst = -1;
  task.MatchPerStream(oc, st, o.TopFieldFirst, ost.TopFieldFirst);
  ost.AvFilter = OutputFilterText(task, ost, "null");
}

}  // namespace

TOutputStreamRec& NewVideoStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                 int source) {
  TOutputStreamRec& ost = NewOutputStream(task, o, oc, AVMEDIA_TYPE_VIDEO, source);
  AVStream* st = ost.Stream;
  std::string text;
  task.MatchPerStream(oc, st, o.FrameRates, text);
  if (!text.empty()) {
    if (ff::av_parse_video_rate(&ost.FrameRate, text.c_str()) < 0)
      task.RaiseFatal(Format("Invalid framerate value: %s", text.c_str()));
    if (task.VideoSyncMethod == 0)
      Log(task, llWarning, "Using -vsync 0 and -r can produce invalid output files");
  }
  text.clear();
  task.MatchPerStream(oc, st, o.FrameAspectRatios, text);
  if (!text.empty()) {
    AVRational q{0, 0};
    if (ff::av_parse_ratio(&q, text.c_str(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
      task.RaiseFatal(Format("Invalid aspect ratio: %s", text.c_str()));
    ost.FrameAspectRatio = q;
  }
  task.MatchPerStream(oc, st, o.FilterScripts, ost.FiltersScript);
  task.MatchPerStream(oc, st, o.Filters, ost.Filters);
  if (ost.StreamCopy)
    CheckCopyWithoutFilters(task, ost);
  else
    ApplyEncodingSettings(task, o, oc, ost);
  return ost;
}

}  // namespace qnb::fileopen
