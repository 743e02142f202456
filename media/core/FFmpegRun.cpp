// One run of the transcoding core inside the task life cycle, and the
// release of everything the task holds.
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"

namespace qnb {

void TCustomFFmpeg::RunTranscode() {
  if (!InitializeTranscode())
    throw FFmpegException(LastErrorText, LastFailureKind == TFailureKind::None ? TFailureKind::Other
                                                                               : LastFailureKind);
  Transcode();
  SetSucceeded(TranscodeSucceeded);
}

void TCustomFFmpeg::ReleaseOpenEncoders() {
  OpenEncoders.Release([](TOutputStreamRec& ost) {
    if (ost.EncodingNeeded && ost.EncoderContext) ff::av_freep(&ost.EncoderContext->stats_in);
  });
}

void TCustomFFmpeg::ReleaseOpenDecoders() {
  OpenDecoders.Release([](TInputStreamRec& ist) {
    if (!ist.DecodingNeeded || ist.DecoderClosed) return;
    ist.DecoderClosed = 1;
    ff::avcodec_close(ist.DecoderContext.get());
    if (ist.HwaccelUninit) ist.HwaccelUninit(ist.DecoderContext.get());
  });
}

void TCustomFFmpeg::CleanUp() {
  if (TranscodeInitDone && !StreamResourcesFreed) ReleaseStreamResources();
  ReleaseAll();
  frameHooks_.Release();
  EndPreview();
}

bool TCustomFFmpeg::HoldsRunResources() const {
  return !FilterGraphs.empty() || !JoinEncoderOpts.empty() || !OutputFiles.empty() ||
         !OutputStreams.empty() || !InputFiles.empty() || !InputStreams.empty() ||
         ProgressAvio != nullptr || readPacket_ != nullptr || encodedPacket_ != nullptr ||
         copyPacket_ != nullptr;
}

void TCustomFFmpeg::ReleaseAll() {
  // Graphs point into the stream records: they go first.
  FilterGraphs.clear();
  JoinEncoderOpts.clear();
  // Closing an output file deletes it when nothing was written into it;
  // joined segments share their file's context, which closes with the last.
  OutputFiles.clear();
  OutputStreams.clear();
  InputFiles.clear();
  InputStreams.clear();
  ProgressAvio.reset();
  // A finished task keeps nothing of its run but its report.
  readPacket_.reset();
  encodedPacket_.reset();
  copyPacket_.reset();
}

}  // namespace qnb
