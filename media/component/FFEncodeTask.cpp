#include "media/component/FFEncodeTask.h"

#include <cmath>
#include <exception>

#include "common/StrFormat.h"
#include "media/base/FFUtils.h"
#include "media/component/FFEncode.h"
#include "media/component/FFLoudnessMeter.h"
#include "media/component/FFResultCheck.h"

namespace qnb {

namespace {

// Initialises a file options record for one open and releases it after.
class TFileOptionsScope {
 public:
  explicit TFileOptionsScope(TCustomFFmpegOpt& task) : task_(task) { task_.InitFileOptions(o); }
  ~TFileOptionsScope() { task_.FreeFileOptions(o); }
  TFileOptionsScope(const TFileOptionsScope&) = delete;
  TFileOptionsScope& operator=(const TFileOptionsScope&) = delete;
  TFileOptions o;

 private:
  TCustomFFmpegOpt& task_;
};

}  // namespace

TFFmpeg::~TFFmpeg() {
  // The run must be over before the decoders go.
  Shutdown();
}

int TFFmpeg::OpenInput(TInputOptions record) {
  try {
    int r = 0;
    {
      TFileOptionsScope scope(*this);
      r = OpenInputFile(scope.o, record.Options, record.FileName, record.Presets);
    }
    if (r < 0) return r;
    InputOptions.push_back(std::move(record));
    AttachInputDecoder();
    return r;
  } catch (const std::exception& e) {
    LastErrorText = e.what();
    return -1;
  }
}

int TFFmpeg::OpenOutput(TOutputOptions record) {
  try {
    int r = 0;
    {
      TFileOptionsScope scope(*this);
      r = OpenOutputFile(scope.o, CanonicalHookSwitches(record.Options), record.Join,
                         record.FileName, record.Presets);
    }
    if (r < 0) return r;
    OutputOptions.push_back(std::move(record));
    return r;
  } catch (const std::exception& e) {
    // A fatal error has usually stored its own text as well: say it once.
    const std::string detail = LastErrorText;
    LastErrorText =
        detail.empty() || detail == e.what() ? std::string(e.what()) : detail + "\r\n" + e.what();
    return -1;
  }
}

bool TFFmpeg::HasOutputFile() const {
  return !pendingOutputs_.empty() || TCustomFFmpeg::HasOutputFile();
}

bool TFFmpeg::HasInputFile() const { return pendingInput_ || TCustomFFmpeg::HasInputFile(); }

void TFFmpeg::RunTranscode() {
  // Stopped while its files were being opened: it ends as stopped, not failed.
  if (!OpenDeferredFiles()) return;
  TCustomFFmpeg::RunTranscode();
}

bool TFFmpeg::OpenDeferredFiles() {
  std::vector<TOutputOptions> outputs = std::move(pendingOutputs_);
  pendingOutputs_.clear();
  std::optional<TInputOptions> input = std::move(pendingInput_);
  pendingInput_.reset();
  if (IsStopRequested()) return false;
  if (BeforeOpen && !outputs.empty()) {
    TInputOptions none;
    const std::string reason = BeforeOpen(input ? *input : none, outputs.front());
    // A handler that gave up because of a stop ends the task as stopped.
    if (!reason.empty() && IsStopRequested()) return false;
    if (!reason.empty()) throw FFmpegException(reason);
  }
  LastFailureKind = TFailureKind::None;
  if (input && OpenInput(std::move(*input)) < 0) return StoppedOrRaise(TFailureKind::OpenFailed);
  for (TOutputOptions& output : outputs)
    if (OpenOutput(std::move(output)) < 0) return StoppedOrRaise(TFailureKind::OptionRefused);
  return !IsStopRequested();
}

// A stop interrupts an open; that is no failure of the file.
bool TFFmpeg::StoppedOrRaise(TFailureKind otherwise) {
  if (IsStopRequested()) return false;
  const bool named =
      LastFailureKind != TFailureKind::None && LastFailureKind != TFailureKind::Other;
  throw FFmpegException(LastErrorText, named ? LastFailureKind : otherwise);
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

bool TFFmpeg::HoldsRunResources() const {
  return !decoders_.empty() || TCustomFFmpeg::HoldsRunResources();
}

void TFFmpeg::CleanUp() {
  // The inputs close now: nothing may describe them afterwards.
  for (auto& decoder : decoders_) decoder->CloseFile();
  decoders_.clear();
  pendingInput_.reset();
  pendingOutputs_.clear();
  TCustomFFmpeg::CleanUp();
}

std::string TFFmpeg::CheckResult() {
  const std::vector<TOutputAudioReport>& reports = OutputAudioReports();
  for (std::size_t i = 0; i < OutputOptions.size(); ++i) {
    if (!OutputOptions[i].CheckByDecoding) continue;
    if (i >= reports.size() || reports[i].WrittenUs < 0) return "no audio was written";
    const TOutputAudioReport& report = reports[i];
    TResultExpectation expected;
    // A copied stream went through no encoder: what was written is the measure.
    expected.Copied = !report.Encoded;
    expected.AudioUs = report.Encoded ? report.EncodedUs : report.WrittenUs;
    expected.EncoderDelay = report.Encoded ? report.EncoderDelay : 0;
    expected.Muxer = report.Muxer;
    std::string failure = CheckResultByDecoding(OutputOptions[i].FileName, expected, &StopFlag());
    if (failure.empty()) failure = CheckResultLoudness(OutputOptions[i]);
    if (!failure.empty()) return failure;
  }
  return {};
}

std::string TFFmpeg::CheckResultLoudness(const TOutputOptions& output) {
  if (std::isnan(output.CheckLoudness)) return {};
  const TLoudnessFigures figures = MeasureLoudness(output.FileName, {}, &StopFlag());
  if (!figures.Error.empty()) return "the result's loudness cannot be measured: " + figures.Error;
  const double off = figures.IntegratedLufs - output.CheckLoudness;
  if (std::fabs(off) <= 1.0 || (output.LoudnessLimited && off < 0)) return {};
  return Format("the result measures %.1f LUFS, %.1f LUFS was asked for", figures.IntegratedLufs,
                output.CheckLoudness);
}

}  // namespace qnb
