// Owners of the media libraries' objects: for each object type one
// std::unique_ptr type whose deleter frees it through the loader's slots,
// the shared forms that joined segments need, TDict for one option
// dictionary and TDictArray for the per-stream dictionaries a library call
// takes as one block. Every library object the component creates lives in
// one of them, so it is freed exactly once, by construction.
//
// A deleter is called only for a non-null object, so its library is loaded.
// Not thread-safe: an owner belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "media/loader/FFHeaders.h"

namespace qnb {

struct InputContextCloser {
  void operator()(AVFormatContext* c) const;  // avformat_close_input
};
// Closes the byte stream of a muxer that writes a file, removes that file when
// it stayed empty (0 bytes), then frees the context.
struct OutputContextCloser {
  void operator()(AVFormatContext* c) const;
};
struct CodecContextFree {
  void operator()(AVCodecContext* c) const;
};
struct FrameFree {
  void operator()(AVFrame* f) const;
};
struct PacketFree {
  void operator()(AVPacket* p) const;
};
struct BsfFree {
  void operator()(AVBSFContext* b) const;
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* g) const;
};
struct FilterInOutFree {
  void operator()(AVFilterInOut* l) const;  // the whole linked list
};
struct SwsContextFree {
  void operator()(SwsContext* c) const;
};
struct SwrContextFree {
  void operator()(SwrContext* c) const;
};
// avsubtitle_free, then the record itself (allocated with new).
struct SubtitleFree {
  void operator()(AVSubtitle* s) const;
};
struct ExprFree {
  void operator()(AVExpr* e) const;
};
struct IOContextCloser {
  void operator()(AVIOContext* c) const;  // avio_closep: flushes and closes
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFree>;
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextCloser>;
using SubtitlePtr = std::unique_ptr<AVSubtitle, SubtitleFree>;

// Output contexts, encoder contexts and bitstream filters are shared by the
// segments of a joined output.
using OutputContextPtr = std::shared_ptr<AVFormatContext>;
using SharedCodecContext = std::shared_ptr<AVCodecContext>;
using SharedBsf = std::shared_ptr<AVBSFContext>;
// A parsed expression; joined segments share the one of their stream.
using SharedExpr = std::shared_ptr<AVExpr>;

OutputContextPtr MakeOutputContextPtr(AVFormatContext* c);
SharedCodecContext MakeSharedCodecContext(AVCodecContext* c);
SharedBsf MakeSharedBsf(AVBSFContext* b);
SharedExpr MakeSharedExpr(AVExpr* e);

// Owner of one option dictionary (AVDictionary).
//
// Copying makes an independent deep copy, so two records never share one
// dictionary. Library calls that take an AVDictionary** (avformat_open_input,
// avcodec_open2, avformat_write_header...) get Ref(); what they leave behind
// stays owned here. Needs avutil loaded whenever the dictionary is not empty.
class TDict {
 public:
  TDict() = default;
  ~TDict() { Clear(); }
  TDict(const TDict& other);
  TDict& operator=(const TDict& other);
  TDict(TDict&& other) noexcept : dict_(other.dict_) { other.dict_ = nullptr; }
  TDict& operator=(TDict&& other) noexcept;

  AVDictionary* get() const { return dict_; }
  AVDictionary** Ref() { return &dict_; }
  bool Empty() const { return Count() == 0; }
  int Count() const;
  void Clear();

  // Case-sensitive lookup of an exact key; nullptr when absent.
  const char* Get(const char* key) const;
  const char* Get(const std::string& key) const { return Get(key.c_str()); }
  bool Has(const char* key) const { return Get(key) != nullptr; }
  // flags: AV_DICT_* (AV_DICT_DONT_OVERWRITE, AV_DICT_APPEND...). Returns the library code.
  int Set(const char* key, const char* value, int flags = 0);
  int Set(const std::string& key, const std::string& value, int flags = 0) {
    return Set(key.c_str(), value.c_str(), flags);
  }
  int Remove(const char* key) { return Set(key, nullptr, 0); }
  // Copies every entry of `from` into this one (flags as for Set).
  void Merge(const AVDictionary* from, int flags = 0);

 private:
  AVDictionary* dict_ = nullptr;
};

// Per-stream option dictionaries handed to the library as one
// AVDictionary** block (the stream analysis), which may replace them; the
// array frees whatever it holds at the end.
class TDictArray {
 public:
  TDictArray() = default;
  // count copies of `from` (empty dictionaries when it is null).
  TDictArray(std::size_t count, const AVDictionary* from);
  ~TDictArray();
  TDictArray(const TDictArray&) = delete;
  TDictArray& operator=(const TDictArray&) = delete;

  // Appends a copy of `from`.
  void Append(const AVDictionary* from);
  // The block for the library; nullptr when the array is empty.
  AVDictionary** data() { return dicts_.empty() ? nullptr : dicts_.data(); }
  std::size_t size() const { return dicts_.size(); }

 private:
  std::vector<AVDictionary*> dicts_;
};

}  // namespace qnb
