// One task of the encoder component: a transcoding core whose input and
// output files the component opened, with the descriptions they were opened
// from and one decoder component per input for reading its properties.
//
// Owned by the component's task list. The decoders describe the inputs while
// they are open; the run's release closes the inputs and detaches them.
#pragma once

#include <memory>
#include <vector>

#include "media/component/EncoderRecords.h"
#include "media/component/FFDecode.h"
#include "media/core/FFmpeg.h"

namespace qnb {

class TCustomEncoder;

class TFFmpeg : public TCustomFFmpeg {
 public:
  explicit TFFmpeg(TCustomEncoder* owner) : Owner(owner) {}
  ~TFFmpeg() override;

  TCustomEncoder* const Owner;
  // The descriptions of the opened files, by file index.
  std::vector<TInputOptions> InputOptions;
  std::vector<TOutputOptions> OutputOptions;

  // Attaches a new decoder to the input just opened (the last one).
  void AttachInputDecoder();
  // The decoder of an input; null when there is none.
  TFFDecoder* InputDecoder(int index) const;

 protected:
  void CleanUp() override;

 private:
  std::vector<std::unique_ptr<TFFDecoder>> decoders_;
};

}  // namespace qnb
