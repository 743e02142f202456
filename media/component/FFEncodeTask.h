// One task of the encoder component: a transcoding core whose input and
// output files the component opened, with the descriptions they were opened
// from and one decoder component per input for reading its properties.
//
// Owned by the component's task list. The files open either when the
// component adds the task (OpenInput, OpenOutput) or, for a deferred task,
// on the task's own thread when its run starts (Defer*), so that a long list
// of waiting tasks holds no file. The decoders describe the inputs while
// they are open; the run's release closes the inputs and drops them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/component/EncoderRecords.h"
#include "media/component/FFDecode.h"
#include "media/core/FFmpeg.h"

namespace qnb {

class TCustomEncoder;

class TFFmpeg : public TCustomFFmpeg {
 public:
  // Called on the task's thread before deferred files open; may complete or
  // change the input's and the first output's descriptions (its file name,
  // its options). A non-empty result ends the run with that reason.
  using TBeforeOpen = std::function<std::string(TInputOptions& input, TOutputOptions& output)>;

  explicit TFFmpeg(TCustomEncoder* owner) : Owner(owner) {}
  ~TFFmpeg() override;

  TCustomEncoder* const Owner;
  // The descriptions of the opened files, by file index.
  std::vector<TInputOptions> InputOptions;
  std::vector<TOutputOptions> OutputOptions;

  // Open a file from its description now: 0 or more, or negative with
  // LastErrorText. May raise on a fatal option error.
  int OpenInput(TInputOptions record);
  int OpenOutput(TOutputOptions record);
  // Keep a description to open when the run starts.
  void DeferInput(TInputOptions record) { pendingInput_ = std::move(record); }
  void DeferOutput(TOutputOptions record) { pendingOutputs_.push_back(std::move(record)); }
  TBeforeOpen BeforeOpen;

  // The decoder of an input; null when there is none.
  TFFDecoder* InputDecoder(int index) const;
  bool HoldsRunResources() const override;

 protected:
  bool HasOutputFile() const override;
  bool HasInputFile() const override;
  void RunTranscode() override;
  void CleanUp() override;
  // Decodes each output asked to be checked (TOutputOptions::CheckByDecoding).
  std::string CheckResult() override;
  // The loudness part of the check; empty when it holds or is not asked for.
  std::string CheckResultLoudness(const TOutputOptions& output);

 private:
  // Opens what was deferred; raises with the reason when a file fails.
  // False when the run was stopped before its files were all open.
  bool OpenDeferredFiles();
  // After a failed open: false when the run was stopped, else raises with
  // the kind the failure named, or `otherwise` when it named none.
  bool StoppedOrRaise(TFailureKind otherwise);
  // Attaches a new decoder to the input just opened (the last one).
  void AttachInputDecoder();

  std::optional<TInputOptions> pendingInput_;
  std::vector<TOutputOptions> pendingOutputs_;
  std::vector<std::unique_ptr<TFFDecoder>> decoders_;
};

}  // namespace qnb
