#include "media/base/FFOwners.h"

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

void PacketFree::operator()(AVPacket* p) const {
  if (p) ff::av_packet_free(&p);
}

void SubtitleFree::operator()(AVSubtitle* s) const {
  if (!s) return;
  ff::avsubtitle_free(s);
  delete s;
}

void ExprFree::operator()(AVExpr* e) const {
  if (e) ff::av_expr_free(e);
}

void BsfFree::operator()(AVBSFContext* b) const {
  if (b) ff::av_bsf_free(&b);
}

void FilterGraphFree::operator()(AVFilterGraph* g) const {
  if (g) ff::avfilter_graph_free(&g);
}

void FilterInOutFree::operator()(AVFilterInOut* l) const {
  if (l) ff::avfilter_inout_free(&l);
}

void SwsContextFree::operator()(SwsContext* c) const {
  if (c) ff::sws_freeContext(c);
}

void SwrContextFree::operator()(SwrContext* c) const {
  if (c) ff::swr_free(&c);
}

void IOContextCloser::operator()(AVIOContext* c) const {
  if (c) ff::avio_closep(&c);
}

OutputContextPtr MakeOutputContextPtr(AVFormatContext* c) {
  return OutputContextPtr(c, OutputContextCloser());
}

SharedCodecContext MakeSharedCodecContext(AVCodecContext* c) {
  return SharedCodecContext(c, CodecContextFree());
}

SharedBsf MakeSharedBsf(AVBSFContext* b) { return SharedBsf(b, BsfFree()); }

SharedExpr MakeSharedExpr(AVExpr* e) { return SharedExpr(e, ExprFree()); }

TDict::TDict(const TDict& other) { Merge(other.dict_); }

TDict& TDict::operator=(const TDict& other) {
  if (this != &other) {
    Clear();
    Merge(other.dict_);
  }
  return *this;
}

TDict& TDict::operator=(TDict&& other) noexcept {
  if (this != &other) {
    Clear();
    dict_ = other.dict_;
    other.dict_ = nullptr;
  }
  return *this;
}

int TDict::Count() const { return dict_ ? ff::av_dict_count(dict_) : 0; }

void TDict::Clear() {
  if (dict_) ff::av_dict_free(&dict_);
}

const char* TDict::Get(const char* key) const {
  if (!dict_) return nullptr;
  const AVDictionaryEntry* e = ff::av_dict_get(dict_, key, nullptr, AV_DICT_MATCH_CASE);
  return e ? e->value : nullptr;
}

int TDict::Set(const char* key, const char* value, int flags) {
  if (!value && !dict_) return 0;
  return ff::av_dict_set(&dict_, key, value, flags);
}

void TDict::Merge(const AVDictionary* from, int flags) {
  if (from) ff::av_dict_copy(&dict_, from, flags);
}

TDictArray::TDictArray(std::size_t count, const AVDictionary* from) {
  dicts_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) Append(from);
}

TDictArray::~TDictArray() {
  for (AVDictionary*& d : dicts_)
    if (d) ff::av_dict_free(&d);
}

void TDictArray::Append(const AVDictionary* from) {
  dicts_.push_back(nullptr);
  if (from) ff::av_dict_copy(&dicts_.back(), from, 0);
}

}  // namespace qnb
