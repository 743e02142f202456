// Video encoding: the encoder's shape from its filter graph, forced key
// frames, two-pass statistics files and the frame-rate conversion of the
// video sync method (frames duplicated or dropped to keep the output rate).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// Time base of the values av_parse_time returns, which are in microseconds; forced key-frame times
// are rescaled from it into the encoder time base.
constexpr AVRational Microseconds{1, AV_TIME_BASE};
// Sync method values, compared with VideoSyncMethod and with what VideoSyncFor returns; a
// VideoSyncMethod of -1 means the muxer decides.
constexpr int kVsyncPassthrough = 0;
constexpr int kVsyncCfr = 1;
constexpr int kVsyncVfr = 2;
constexpr int kVsyncDrop = 255;

// The list ends at AV_PIX_FMT_NONE and must not be null; CheckPixelFormat tests for null before
// calling.
bool FormatListed(const AVPixelFormat* list, AVPixelFormat fmt) {
  for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == fmt) return true;
  return false;
}

// Names are joined with ", " and nothing comes before the first one, so an empty list gives an
// empty string.
std::string FormatNames(const AVPixelFormat* list) {
  std::string names;
  for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
    names += std::string(names.empty() ? "" : ", ") + ff::av_get_pix_fmt_name(*p);
  return names;
}

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so it yields false and not an out-of-range
  // read.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool TCustomFFmpeg::CheckPixelFormat(const TOutputStreamRec& ost) {
  const AVCodecContext* enc = ost.EncoderContext.get();
  // With no format set, or an encoder that declares no format list, there is nothing to check
  // against, so the format passes.
  if (enc->pix_fmt == AV_PIX_FMT_NONE || !ost.Encoder || !ost.Encoder->pix_fmts) return true;
  if (FormatListed(ost.Encoder->pix_fmts, enc->pix_fmt)) return true;
  LastErrorText =
      Format("The %s encoder cannot take the pixel format %s (it takes %s)", ost.Encoder->name,
             ff::av_get_pix_fmt_name(enc->pix_fmt), FormatNames(ost.Encoder->pix_fmts).c_str());
  GetLogger().Log(this, llError, LastErrorText);
  return false;
}

// Must run after the filter graph is configured, because shape and rate come from its buffersink.
// The rate comes from the first source with a non-zero numerator: the stream's own rate, then the
// sink, then the input stream's rate, then its r_frame_rate. The result is 25 fps when no usable
// source is found.
int TCustomFFmpeg::SetupVideoEncoder(TOutputStreamRec& ost, TInputStreamRec* ist) {
  AVCodecContext* enc = ost.EncoderContext.get();
  AVFilterContext* sink = ost.Filter->FilterContext;
  TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  AVRational fr = ost.FrameRate;
  if (!fr.num) fr = ff::av_buffersink_get_frame_rate(sink);
  if (!fr.num && ist) fr = ist->FrameRate;
  if (!fr.num && ist) fr = ist->Stream->r_frame_rate;
  // A zero or negative part makes the rate unusable even when the numerator is set, for example a
  // denominator of 0.
  if (fr.num <= 0 || fr.den <= 0) {
    fr = AVRational{25, 1};
    GetLogger().Log(this, llWarning,
                    Format("No information about the input framerate is available. Falling back "
                           "to a default value of 25fps for output stream #%d:%d. Use the -r "
                           "option if you want a different framerate.",
                           ost.FileIndex, ost.Index));
  }
  // The encoder's rate list is honoured by snapping to its nearest entry, unless the user forced
  // the rate.
  if (ost.Encoder->supported_framerates && !ost.ForceFps)
    fr = ost.Encoder->supported_framerates[ff::av_find_nearest_q_idx(
        fr, ost.Encoder->supported_framerates)];
  // MPEG-4 part 2 keeps its time base in 16 bits.
  if (ost.Encoder->id == AV_CODEC_ID_MPEG4) ff::av_reduce(&fr.num, &fr.den, fr.num, fr.den, 65535);
  ost.FrameRate = fr;
  enc->framerate = fr;
  // One tick of the time base is one frame: 25/1 gives 1/25. VideoFrameCopies counts output slots
  // in these ticks.
  enc->time_base = av_inv_q(fr);
  // A tick below 1 ms means a rate above 1000 fps. The warning is only given when the sync method
  // can add frames and the muxer lacks variable-rate support.
  if (av_q2d(enc->time_base) < 0.001 && VideoSyncFor(of) != kVsyncPassthrough &&
      !(of.Context->oformat->flags & AVFMT_VARIABLE_FPS))
    GetLogger().Log(this, llWarning,
                    "Frame rate very high for a muxer not efficiently supporting it. Please "
                    "consider specifying a lower framerate, a different muxer or -vsync 2");
  ost.Stream->avg_frame_rate = fr;

  // Read before pix_fmt is overwritten from the sink, so the info message below appears only when
  // the user gave no format.
  const bool formatGiven = enc->pix_fmt != AV_PIX_FMT_NONE;
  enc->width = ff::av_buffersink_get_w(sink);
  enc->height = ff::av_buffersink_get_h(sink);
  enc->pix_fmt = AVPixelFormat(ff::av_buffersink_get_format(sink));
  // FrameAspectRatio is a display ratio, so the sample ratio is that ratio times height/width. For
  // example, 16/9 at 720x576 gives 16*576/(9*720) = 64/45.
  enc->sample_aspect_ratio =
      ost.FrameAspectRatio.num
          ? ff::av_mul_q(ost.FrameAspectRatio, AVRational{enc->height, enc->width})
          : ff::av_buffersink_get_sample_aspect_ratio(sink);
  ost.Stream->sample_aspect_ratio = enc->sample_aspect_ratio;
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(enc->pix_fmt);
  // The global setting wins. Otherwise the decoder's depth is capped by the first component's
  // depth in the output format, so 10-bit input sent to an 8-bit format gives 8. Without either
  // source the field is left unchanged.
  if (FrameBitsPerRawSample)
    enc->bits_per_raw_sample = FrameBitsPerRawSample;
  else if (ist && desc)
    enc->bits_per_raw_sample =
        std::min(ist->DecoderContext->bits_per_raw_sample, int(desc->comp[0].depth));
  if (!formatGiven && (std::strcmp(ost.Encoder->name, "libx264") == 0 ||
                       std::strcmp(ost.Encoder->name, "mpeg2video") == 0))
    GetLogger().Log(this, llInfo,
                    Format("No pixel format specified, %s for %s encoding chosen.",
                           ff::av_get_pix_fmt_name(enc->pix_fmt), ost.Encoder->name));
  // Has to come after time_base is set, because forced key-frame times are converted into it.
  return ParseForcedKeyFrames(ost);
}

int TCustomFFmpeg::ParseForcedKeyFrames(TOutputStreamRec& ost) {
  // All forced key-frame state is reset first, so parsing again does not keep stale times or an
  // old expression.
  ost.ForcedKeyframePts.clear();
  ost.ForcedKeyframeIndex = 0;
  ost.ForcedKeyframesExpr.reset();
  const std::string& text = ost.ForcedKeyframes;
  if (text.empty()) return 0;
  // The five characters of "expr:" are dropped and the remainder is parsed as an expression.
  if (StartsWith(text, "expr:")) return ParseForcedKeyFramesExpr(ost, text.substr(5));
  const AVRational tb = ost.EncoderContext->time_base;
  const AVFormatContext* oc = OutputFiles[ost.FileIndex]->Context.get();
  std::stringstream list(text);
  std::string item;
  // Each comma-separated item is either a time or "chapters" with an optional offset. For example,
  // "2" at a time base of 1/25 becomes 50.
  while (std::getline(list, item, ',')) {
    if (StartsWith(item, "chapters")) {
      std::int64_t offset = 0;
      // The text after the eight letters of "chapters" is parsed as a duration and may be
      // negative. It shifts every chapter start by the same amount.
      const std::string rest = item.substr(8);
      if (!rest.empty() && ff::av_parse_time(&offset, rest.c_str(), 1) < 0) {
        LastErrorText = Format("Invalid chapter offset in force_key_frames: %s", item.c_str());
        GetLogger().Log(this, llError, LastErrorText);
        return AVERROR(EINVAL);
      }
      // A file without chapters adds nothing. Equal times are kept, which is harmless because
      // KeyFrameForced skips all times at or below a pts at once.
      for (unsigned i = 0; i < oc->nb_chapters; ++i) {
        const AVChapter* ch = oc->chapters[i];
        ost.ForcedKeyframePts.push_back(ff::av_rescale_q(ch->start, ch->time_base, tb) +
                                        ff::av_rescale_q(offset, Microseconds, tb));
      }
      continue;
    }
    std::int64_t t = 0;
    if (ff::av_parse_time(&t, item.c_str(), 1) < 0) {
      LastErrorText = Format("Invalid time in force_key_frames: %s", item.c_str());
      GetLogger().Log(this, llError, LastErrorText);
      return AVERROR(EINVAL);
    }
    ost.ForcedKeyframePts.push_back(ff::av_rescale_q(t, Microseconds, tb));
  }
  // KeyFrameForced only ever moves its index forward, so the list must be in ascending order.
  std::sort(ost.ForcedKeyframePts.begin(), ost.ForcedKeyframePts.end());
  return 0;
}

// The variables of a key-frame expression, in the order of their values.
static const char* const kForcedKeyframeVars[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t",
                                                  "t", nullptr};
// Indexes into ForcedKeyframesValues. av_expr_eval reads values by position, so the order must
// match the name array above.
enum { kVarN, kVarNForced, kVarPrevForcedN, kVarPrevForcedT, kVarT };

// The expression is parsed with no extra constants or functions. Only its ownership moves into the
// stream, through MakeSharedExpr. The counters start at zero, and t stays NaN until the first
// picture is evaluated.
int TCustomFFmpeg::ParseForcedKeyFramesExpr(TOutputStreamRec& ost, const std::string& expr) {
  AVExpr* parsed = nullptr;
  const int ret = ff::av_expr_parse(&parsed, expr.c_str(), kForcedKeyframeVars, nullptr, nullptr,
                                    nullptr, nullptr, 0, nullptr);
  if (ret < 0) {
    LastErrorText =
        ErrorText(Format("Invalid force_key_frames expression '%s'", expr.c_str()), ret);
    GetLogger().Log(this, llError, LastErrorText);
    return ret;
  }
  ost.ForcedKeyframesExpr = MakeSharedExpr(parsed);
  double* v = ost.ForcedKeyframesValues;
  v[kVarN] = 0;
  v[kVarNForced] = 0;
  v[kVarPrevForcedN] = NAN;  // nothing forced yet
  v[kVarPrevForcedT] = NAN;
  v[kVarT] = NAN;
  return 0;
}

// Whether the picture at pts (encoder time base) must be a key frame.
bool TCustomFFmpeg::KeyFrameForced(TOutputStreamRec& ost, std::int64_t pts) {
  // Both modes keep state, so this must be called exactly once for each picture sent, in pts
  // order.
  const std::vector<std::int64_t>& forced = ost.ForcedKeyframePts;
  if (ost.ForcedKeyframesExpr) {
    double* v = ost.ForcedKeyframesValues;
    const AVRational tb = ost.EncoderContext->time_base;
    v[kVarT] = double(pts) * tb.num / tb.den;  // 10 * 1/25 is exactly the double 0.4
    const double result = ff::av_expr_eval(ost.ForcedKeyframesExpr.get(), v, nullptr);
    // Any non-zero result forces a key frame; a NaN result, for example from a NaN previous time,
    // does not.
    const bool force = result != 0 && !std::isnan(result);
    if (force) {
      // prev_forced_n takes n before n is incremented, so it holds the zero-based number of the
      // forced picture.
      v[kVarPrevForcedN] = v[kVarN];
      v[kVarPrevForcedT] = v[kVarT];
      v[kVarNForced] += 1;
    }
    v[kVarN] += 1;
    return force;
  }
  // Trace with times {50, 100}: pts 49 is not forced. Pts 50 is forced and the index moves to 1.
  // Pts 120 is forced once and skips past both times, and every later pts is not forced.
  if (ost.ForcedKeyframeIndex >= forced.size() || pts < forced[ost.ForcedKeyframeIndex])
    return false;
  while (ost.ForcedKeyframeIndex < forced.size() && pts >= forced[ost.ForcedKeyframeIndex])
    ++ost.ForcedKeyframeIndex;
  return true;
}

int TCustomFFmpeg::SetupTwoPass(TOutputStreamRec& ost) {
  AVCodecContext* enc = ost.EncoderContext.get();
  // The statistics file is named from the prefix and the stream index, for example
  // "ffencoder2pass-0.log" for stream 0 with no prefix.
  const std::string prefix = ost.LogfilePrefix.empty() ? "ffencoder2pass" : ost.LogfilePrefix;
  const std::string name = Format("%s-%d.log", prefix.c_str(), ost.Index);
  // x264 keeps its statistics itself, under the name it is given.
  if (std::strcmp(ost.Encoder->name, "libx264") == 0) {
    // Set without overwriting, so a user's own "stats" option is kept. This file then neither
    // reads nor writes any statistics itself.
    ost.EncoderOpts.Set("stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    return 0;
  }
  // Reading comes before the pass-1 open below, because "wb" truncates the same file when both
  // flags are set.
  if (enc->flags & AV_CODEC_FLAG_PASS2) {
    std::ifstream in(name, std::ios::binary);
    const std::string stats((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file fails here. An empty file is accepted and gives an empty statistics string.
    if (!in.is_open() || in.bad()) {
      LastErrorText = Format("Error reading log file \"%s\" for pass-2 encoding", name.c_str());
      GetLogger().Log(this, llFatal, LastErrorText);
      return -1;
    }
    // The extra byte holds the terminating NUL, since stats_in is read as a C string.
    auto* buffer = static_cast<char*>(ff::av_malloc(stats.size() + 1));
    if (!buffer) {
      LastErrorText = Format(
          "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
          name.c_str());
      GetLogger().Log(this, llFatal, LastErrorText);
      return AVERROR(ENOMEM);
    }
    std::memcpy(buffer, stats.data(), stats.size());
    buffer[stats.size()] = '\0';
    // Any earlier buffer is freed first, so calling this again does not leak it; the codec context
    // then holds the new buffer.
    ff::av_freep(&enc->stats_in);
    enc->stats_in = buffer;
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
      LastErrorText = Format("Cannot write log file %s for pass-1 encoding", name.c_str());
      GetLogger().Log(this, llFatal, LastErrorText);
      return -1;
    }
    // The shared owner closes the file with fclose when the last reference goes.
    ost.PassLogFile.reset(file, &std::fclose);
  }
  return 0;
}

void TCustomFFmpeg::WritePassStats(TOutputStreamRec& ost) {
  const AVCodecContext* enc = ost.EncoderContext.get();
  // Nothing happens unless pass 1 opened a file and the encoder produced statistics text.
  if (!ost.PassLogFile || !enc->stats_out) return;
  if (std::fputs(enc->stats_out, ost.PassLogFile.get()) < 0)
    RaiseFatal("Cannot write the statistics of the first pass");
}

// The sync method of the file: asked for, else what its muxer can keep.
int TCustomFFmpeg::VideoSyncFor(const TOutputFileRec& of) const {
  // An explicit method always wins over the muxer's needs.
  if (VideoSyncMethod != -1) return VideoSyncMethod;
  const AVOutputFormat* fmt = of.Context->oformat;
  // AVI keeps no timestamps, only the frame count: its rate must be constant.
  if (std::strcmp(fmt->name, "avi") == 0) return kVsyncCfr;
  // The avi check comes first. After it, any muxer without variable-rate support gets constant
  // rate, and variable-rate muxers without timestamps get passthrough.
  if (!(fmt->flags & AVFMT_VARIABLE_FPS)) return kVsyncCfr;
  return (fmt->flags & AVFMT_NOTIMESTAMPS) ? kVsyncPassthrough : kVsyncVfr;
}

// How many output frames a picture fills: every slot of the output rate
// from the next one (ost.SyncOpts) up to where the picture ends. Timing
// jitter below a hundredth of a frame neither drops nor repeats a picture.
std::int64_t TCustomFFmpeg::VideoFrameCopies(const TOutputFileRec& of, TOutputStreamRec& ost,
                                             double start, double duration) {
  // A hundredth of a tick: an end only 0.01 past a slot boundary does not claim that slot.
  constexpr double kJitter = 0.01;
  const int method = VideoSyncFor(of);
  // Passthrough and drop keep the picture's own rounded time. SyncOpts then holds that time, and
  // EncodeVideoFrame advances it to one past the picture.
  if (method == kVsyncPassthrough || method == kVsyncDrop) {
    const std::int64_t pts = std::llrint(start);
    if (ost.FrameNumber > 0 && pts < ost.SyncOpts) return 0;  // not after the last one
    ost.SyncOpts = pts;
    return 1;
  }
  // The first picture starts the output: nothing is repeated before it.
  if (ost.FrameNumber == 0) ost.SyncOpts = std::max<std::int64_t>(0, std::llrint(start));
  const double end = start + duration;
  // Trace: SyncOpts 10, start 10.2, duration 1 gives ceil(11.2 - 10 - 0.01) = 2 slots, so one
  // duplicate. SyncOpts 11, start 9.5, duration 1 gives ceil(-0.51) = 0, so a drop. An end of
  // 11.005 with SyncOpts 10 gives ceil(0.995) = 1.
  const std::int64_t slots = std::int64_t(std::ceil(end - double(ost.SyncOpts) - kJitter));
  if (slots <= 0) return 0;
  if (method == kVsyncCfr) return slots;
  // Variable rate: one frame, at its own time when that is later.
  ost.SyncOpts = std::max<std::int64_t>(ost.SyncOpts, std::llrint(start));
  return 1;
}

// exactPts and duration are in the encoder time base (fractional).
void TCustomFFmpeg::EncodeVideoFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame,
                                     double exactPts, double duration) {
  // The count is capped by what MaxFrames still allows, so a stream at its limit drops every
  // further picture.
  std::int64_t frames = VideoFrameCopies(of, ost, exactPts, duration);
  frames = std::min(frames, ost.MaxFrames - ost.FrameNumber);
  if (frames <= 0) {
    ++DropFrames;
    DupDropChanged = true;
    GetLogger().Log(this, llVerbose,
                    Format("*** dropping frame %d from stream %d at ts %lld", ost.FrameNumber,
                           ost.Stream->index, static_cast<long long>(frame->pts)));
    return;
  }
  if (frames > 1) {
    // A duplication count above 30 times DtsErrorThreshold is treated as broken timing, and the
    // whole picture is dropped.
    if (frames > DtsErrorThreshold * 30) {
      GetLogger().Log(
          this, llError,
          Format("%lld frame duplication too large, skipping", static_cast<long long>(frames - 1)));
      ++DropFrames;
      DupDropChanged = true;
      return;
    }
    DupFrames += int(frames - 1);
    DupDropChanged = true;
    GetLogger().Log(this, llVerbose, Format("*** %lld dup!", static_cast<long long>(frames - 1)));
  }
  // Copies get consecutive ticks starting at SyncOpts. The loop stops early once
  // CheckRecordingTime reports that the recording time is used up.
  for (std::int64_t i = 0; i < frames; ++i) {
    if (!CheckRecordingTime(ost)) return;
    // The picture's own pts is replaced here; before this it was used only in the drop message.
    frame->pts = ost.SyncOpts;
    SendVideoFrame(of, ost, frame);
    ost.SyncOpts++;
    ost.FrameNumber++;
  }
}

void TCustomFFmpeg::SendVideoFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame) {
  AVCodecContext* enc = ost.EncoderContext.get();
  // Called for every copy, so duplicates advance the expression's n and can themselves be forced.
  const bool forceKey = KeyFrameForced(ost, frame->pts);
  frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->key_frame = forceKey;
  if (DebugTs)
    GetLogger().Log(
        this, llInfo,
        Format("encoder <- type:video frame_pts:%s frame_pts_time:%s time_base:%d/%d",
               TsText(frame->pts).c_str(), TsTimeText(frame->pts, enc->time_base).c_str(),
               enc->time_base.num, enc->time_base.den));
  if (ff::avcodec_send_frame(enc, frame) < 0) RaiseFatal("Video encoding failed");
  ost.FramesEncoded++;
  // Packets the encoder has ready are drained right after each frame is sent.
  ReceiveAndWrite(of, ost, false);
}

}  // namespace qnb
