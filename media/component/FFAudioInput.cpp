#include "media/component/FFAudioInput.h"

#include "media/base/FFFileNames.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

int StopRequested(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(); }

}  // namespace

std::string OpenAudioInput(const TPathFileName& fileName, const TAudioInputRequest& request,
                           const std::atomic<bool>* stop, TAudioInput& input) {
  const std::string what = request.What;
  input.Context.reset(ff::avformat_alloc_context());
  if (!input.Context) return "out of memory";
  if (stop)
    input.Context->interrupt_callback = {&StopRequested, const_cast<std::atomic<bool>*>(stop)};
  AVFormatContext* raw = input.Context.release();  // the library frees it when opening fails
  int rc =
      ff::avformat_open_input(&raw, MakeFFmpegFileName(fileName).c_str(), request.Format, nullptr);
  input.Context.reset(raw);
  if (rc < 0) return ErrorText(what + " cannot be opened", rc);
  // A file of a frame or two may end before the search is content; its
  // headers still name the codec.
  rc = ff::avformat_find_stream_info(input.Context.get(), nullptr);
  const AVCodec* codec = nullptr;
  input.Stream = ff::av_find_best_stream(input.Context.get(), AVMEDIA_TYPE_AUDIO, request.Stream,
                                         -1, &codec, 0);
  if (rc < 0 && (input.Stream < 0 || !codec)) return ErrorText(what + " cannot be read", rc);
  if (input.Stream < 0 || !codec) return what + " has no audio stream that can be decoded";
  input.Decoder.reset(ff::avcodec_alloc_context3(codec));
  if (!input.Decoder) return "out of memory";
  rc = ff::avcodec_parameters_to_context(input.Decoder.get(),
                                         input.Context->streams[input.Stream]->codecpar);
  input.Decoder->flags2 |= request.DecoderFlags2;
  if (rc >= 0) rc = ff::avcodec_open2(input.Decoder.get(), codec, nullptr);
  if (rc < 0) return ErrorText(what + "'s decoder cannot be opened", rc);
  return {};
}

}  // namespace qnb
