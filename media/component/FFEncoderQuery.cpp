#include "media/component/FFEncoderQuery.h"

#include <optional>

#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"

namespace qnb {

bool LibraryHasEncoder(const std::string& name) {
  return ff::avcodec_find_encoder_by_name != nullptr &&
         ff::avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

namespace {

// Opens the encoder with the shape and the default layout of the channel
// count, or with no layout named (unspecified order) when ordered is false.
// Null when the context cannot be made.
std::optional<bool> Opens(const AVCodec* codec, int rate, int channels, std::int64_t bitRate,
                          bool ordered) {
  CodecContextPtr context(ff::avcodec_alloc_context3(codec));
  if (!context) return std::nullopt;
  context->sample_rate = rate;
  context->time_base = AVRational{1, rate};
  if (ordered) {
    ff::av_channel_layout_default(&context->ch_layout, channels);
  } else {
    context->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    context->ch_layout.nb_channels = channels;
  }
  context->bit_rate = bitRate;
  context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  return ff::avcodec_open2(context.get(), codec, nullptr) >= 0;
}

}  // namespace

// Tries to open the encoder with the shape; opening is the only sure test,
// the encoders' own limits depend on rate and channels together. Some
// encoders take only their own order of surround channels (Opus: the Vorbis
// order), so a channel count counts as taken when it opens in either way.
bool LibraryEncoderAccepts(const std::string& encoder, int rate, int channels,
                           std::int64_t bitRate) {
  if (ff::avcodec_open2 == nullptr) return true;
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoder.c_str());
  if (!codec) return true;
  const std::optional<bool> ordered = Opens(codec, rate, channels, bitRate, true);
  if (!ordered) return true;
  if (*ordered || channels <= 2) return *ordered;
  return Opens(codec, rate, channels, bitRate, false).value_or(true);
}

}  // namespace qnb
