#include "media/component/FFEncodeTask.h"

namespace qnb {

TFFmpeg::~TFFmpeg() {
  // The run must be over before the decoders go.
  Shutdown();
}

void TFFmpeg::AttachInputDecoder() {
  auto decoder = std::make_unique<TFFDecoder>();
  decoder->Attach(InputFiles.back()->Context.get());
  decoders_.push_back(std::move(decoder));
}

TFFDecoder* TFFmpeg::InputDecoder(int index) const {
  return index >= 0 && index < int(decoders_.size()) ? decoders_[std::size_t(index)].get()
                                                     : nullptr;
}

void TFFmpeg::CleanUp() {
  // The inputs close now: nothing may describe them afterwards.
  for (auto& decoder : decoders_) decoder->CloseFile();
  TCustomFFmpeg::CleanUp();
}

}  // namespace qnb
