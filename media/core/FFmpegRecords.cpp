#include "media/core/FFmpegRecords.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/loader/FFApi.h"

namespace qnb {
namespace {

// The file behind a muxer's url, or empty when it is no plain file.
std::string LocalFileOfUrl(const char* url) {
  if (!url || !*url) return {};
  std::string name(url);
  for (const char* prefix : {"unicode:utf8:", "file:"}) {
    if (name.rfind(prefix, 0) == 0) return name.substr(std::strlen(prefix));
  }
  const auto colon = name.find(':');
  const auto slash = name.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return {};
  return name;
}

}  // namespace

void InputContextCloser::operator()(AVFormatContext* c) const {
  if (c) ff::avformat_close_input(&c);
}

void OutputContextCloser::operator()(AVFormatContext* c) const {
  if (!c) return;
  const bool writesFile = c->oformat && !(c->oformat->flags & AVFMT_NOFILE);
  if (writesFile && c->pb) {
    ff::avio_closep(&c->pb);
    const std::string file = LocalFileOfUrl(c->url);
    std::error_code ec;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec) &&
        std::filesystem::file_size(file, ec) == 0 && !ec)
      std::filesystem::remove(file, ec);
  }
  ff::avformat_free_context(c);
}

void CodecContextFree::operator()(AVCodecContext* c) const {
  if (c) ff::avcodec_free_context(&c);
}

void FrameFree::operator()(AVFrame* f) const {
  if (f) ff::av_frame_free(&f);
}

void BsfFree::operator()(AVBSFContext* b) const {
  if (b) ff::av_bsf_free(&b);
}

OutputContextPtr MakeOutputContextPtr(AVFormatContext* c) {
  return OutputContextPtr(c, OutputContextCloser());
}

SharedCodecContext MakeSharedCodecContext(AVCodecContext* c) {
  return SharedCodecContext(c, CodecContextFree());
}

SharedBsf MakeSharedBsf(AVBSFContext* b) { return SharedBsf(b, BsfFree()); }

std::unique_ptr<TOutputStreamRec> TOutputStreamRec::CloneForSegment() const {
  return std::make_unique<TOutputStreamRec>(*this);
}

}  // namespace qnb
