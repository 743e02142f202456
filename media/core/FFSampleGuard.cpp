#include "media/core/FFSampleGuard.h"

#include <cmath>
#include <cstddef>

#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// A comparison that NaN fails: one branch-free pass that the compiler can
// vectorise, so clean frames cost little.
template <class T>
bool AllSafe(const T* samples, std::size_t count) {
  bool safe = true;
  for (std::size_t i = 0; i < count; ++i) safe &= std::fabs(samples[i]) <= T(1);
  return safe;
}

template <class T>
int Repair(T* samples, std::size_t count) {
  int changed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const T v = samples[i];
    if (std::fabs(v) <= T(1)) continue;
    samples[i] = !std::isfinite(v) ? T(0) : v > 0 ? T(1) : T(-1);
    ++changed;
  }
  return changed;
}

template <class T>
int SanitizeAs(AVFrame* frame, int planes, std::size_t perPlane) {
  bool safe = true;
  for (int p = 0; p < planes && safe; ++p)
    safe = AllSafe(reinterpret_cast<const T*>(frame->extended_data[p]), perPlane);
  if (safe) return 0;
  const int ret = ff::av_frame_make_writable(frame);
  if (ret < 0) return ret;
  int changed = 0;
  for (int p = 0; p < planes; ++p)
    changed += Repair(reinterpret_cast<T*>(frame->extended_data[p]), perPlane);
  return changed;
}

}  // namespace

int SanitizeSamples(AVFrame* frame) {
  const auto format = AVSampleFormat(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  if (frame->nb_samples <= 0 || channels <= 0) return 0;
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const int planes = planar ? channels : 1;
  const std::size_t perPlane = std::size_t(frame->nb_samples) * (planar ? 1 : channels);
  switch (ff::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
      return SanitizeAs<float>(frame, planes, perPlane);
    case AV_SAMPLE_FMT_DBL:
      return SanitizeAs<double>(frame, planes, perPlane);
    default:
      return 0;
  }
}

}  // namespace qnb
