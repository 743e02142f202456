// The probe port over a real decoder component: what the engine's probing
// reads, taken from a TFFDecoder that the encoder component owns.
//
// Holds a reference only: the decoder must outlive the port. Same threading
// as the decoder (one thread at a time). The queries raise
// std::runtime_error with the decoder's reason when no file is loaded.
#pragma once

#include <memory>

#include "engine/EncoderPort.h"
#include "media/component/FFDecode.h"

namespace qnb {

class TDecoderProbe : public TProbePort {
 public:
  explicit TDecoderProbe(TFFDecoder& decoder) : decoder_(decoder) {}

  bool LoadFile(const TPathFileName& fileName) override;
  std::string LastError() const override { return decoder_.LastError(); }
  std::string FormatShortName() override;
  std::int64_t FileSize() override;
  std::int64_t DurationUs() override;
  TProbeAudioInfo FirstAudioStream() override;
  TProbeStreams Streams() override;
  std::vector<std::pair<std::string, std::string>> TagEntries(int audioStream) override;
  void CloseFile() override { decoder_.CloseFile(); }

 private:
  void RequireFile() const;
  TFFDecoder& decoder_;
};

// A probe port with a decoder of its own.
class TOwnDecoderProbe : public TDecoderProbe {
 public:
  TOwnDecoderProbe() : TOwnDecoderProbe(std::make_unique<TFFDecoder>()) {}

 private:
  explicit TOwnDecoderProbe(std::unique_ptr<TFFDecoder> decoder)
      : TDecoderProbe(*decoder), owned_(std::move(decoder)) {}
  std::unique_ptr<TFFDecoder> owned_;
};

}  // namespace qnb
