#include "media/base/FFDict.h"

#include "media/loader/FFApi.h"

namespace qnb {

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

}  // namespace qnb
