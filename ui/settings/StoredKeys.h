// One declaration per stored value of a record: its key in the settings
// store, its member and, for numbers, the range a stored value must lie in
// (outside it, or unreadable, the record keeps the value it had). Reading
// and writing walk the same table, so a new value is one row.
#pragma once

#include <QSettings>
#include <QString>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "common/Settings.h"

namespace qnb {

template <typename R>
struct TStoredKey {
  const char* Name;
  std::variant<bool R::*, int R::*, std::uint8_t R::*, QString R::*, std::string R::*> Member;
  int Low = INT_MIN;
  int High = INT_MAX;
};

// Reads every key present in the store into record.
template <typename R>
void ReadStoredKeys(const QSettings* store, std::span<const TStoredKey<R>> keys, R& record) {
  for (const TStoredKey<R>& key : keys) {
    const QString name = QString::fromLatin1(key.Name);
    std::visit(
        [&](auto member) {
          auto& value = record.*member;
          using V = std::remove_reference_t<decltype(value)>;
          if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, QString>) {
            value = ReadSetting(store, name, value);
          } else if constexpr (std::is_same_v<V, std::string>) {
            value = ReadSetting(store, name, QString::fromStdString(value)).toStdString();
          } else {
            const int read = ReadSetting(store, name, int(value));
            const int low = std::is_same_v<V, std::uint8_t> ? std::max(key.Low, 0) : key.Low;
            const int high = std::is_same_v<V, std::uint8_t> ? std::min(key.High, 255) : key.High;
            if (read >= low && read <= high) value = V(read);
          }
        },
        key.Member);
  }
}

// Writes every key, in the table's order.
template <typename R>
void WriteStoredKeys(QSettings* store, std::span<const TStoredKey<R>> keys, const R& record) {
  for (const TStoredKey<R>& key : keys) {
    const QString name = QString::fromLatin1(key.Name);
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using V = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, QString>) {
            WriteSetting(store, name, value);
          } else if constexpr (std::is_same_v<V, std::string>) {
            WriteSetting(store, name, QString::fromStdString(value));
          } else {
            WriteSetting(store, name, int(value));
          }
        },
        key.Member);
  }
}

}  // namespace qnb
