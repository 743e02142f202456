// Owner of one library option dictionary (AVDictionary).
//
// Frees the dictionary exactly once, in its destructor. Copying makes an
// independent deep copy, so two records never share one dictionary. Library
// calls that take an AVDictionary** (avformat_open_input, avcodec_open2,
// avformat_write_header...) get Ref(); what they leave behind stays owned here.
// Not thread-safe: one owner thread at a time. Needs avutil loaded whenever
// the dictionary is not empty.
#pragma once

#include <string>

#include "media/loader/FFHeaders.h"

namespace qnb {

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
  bool Has(const char* key) const { return Get(key) != nullptr; }
  // flags: AV_DICT_* (AV_DICT_DONT_OVERWRITE, AV_DICT_APPEND...). Returns the library code.
  int Set(const char* key, const char* value, int flags = 0);
  int Remove(const char* key) { return Set(key, nullptr, 0); }
  // Copies every entry of `from` into this one (flags as for Set).
  void Merge(const AVDictionary* from, int flags = 0);

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace qnb
