#include "media/component/FFEncoderQuery.h"

#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"

namespace qnb {

bool LibraryHasEncoder(const std::string& name) {
  return ff::avcodec_find_encoder_by_name != nullptr &&
         ff::avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// Tries to open the encoder with the shape; opening is the only sure test,
// the encoders' own limits depend on rate and channels together.
bool LibraryEncoderAccepts(const std::string& encoder, int rate, int channels,
                           std::int64_t bitRate) {
  if (ff::avcodec_open2 == nullptr) return true;
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoder.c_str());
  if (!codec) return true;
  CodecContextPtr context(ff::avcodec_alloc_context3(codec));
  if (!context) return true;
  context->sample_rate = rate;
  context->time_base = AVRational{1, rate};
  ff::av_channel_layout_default(&context->ch_layout, channels);
  context->bit_rate = bitRate;
  context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  return ff::avcodec_open2(context.get(), codec, nullptr) >= 0;
}

}  // namespace qnb
