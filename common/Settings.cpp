#include "common/Settings.h"

#include <QRegularExpression>
#include <optional>
#include <stdexcept>

namespace qnb {

std::unique_ptr<QSettings> OpenSettingsStore() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(kSettingsOrganisation),
                                     QString::fromLatin1(kSettingsApplication));
}

namespace {

// Strict decimal: optional sign and digits only, within the int range.
std::optional<int> ParseDecimal(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  if (!decimal.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> StoredText(const QSettings* store, const QString& name) {
  const QVariant value = store->value(name);
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

int ParseListNumber(const QString& text, const QString& name) {
  const std::optional<int> value = ParseDecimal(text);
  if (!value) {
    throw std::invalid_argument("\"" + text.toStdString() + "\" is not a valid integer value of " +
                                name.toStdString());
  }
  return *value;
}

// Index of the first line "name=..." (name compared case-insensitively), or -1.
qsizetype FindLine(const QStringList& list, const QString& name) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    const qsizetype eq = list[i].indexOf(QLatin1Char('='));
    if (eq >= 0 && QStringView(list[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

std::optional<QString> ListText(const QStringList& list, const QString& name) {
  const qsizetype i = FindLine(list, name);
  if (i < 0) return std::nullopt;
  const QString value = list[i].mid(list[i].indexOf(QLatin1Char('=')) + 1);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

bool ReadSetting(const QSettings* store, const QString& name, bool def) {
  if (!store) return false;
  return ReadSetting(store, name, def ? 1 : 0) != 0;
}

int ReadSetting(const QSettings* store, const QString& name, int def) {
  if (!store) return 0;
  const std::optional<QString> text = StoredText(store, name);
  if (!text) return def;
  return ParseDecimal(*text).value_or(def);
}

QString ReadSetting(const QSettings* store, const QString& name, const QString& def) {
  if (!store) return def;
  return StoredText(store, name).value_or(def);
}

QString ReadSetting(const QSettings* store, const QString& name, const char* def) {
  return ReadSetting(store, name, QString::fromUtf8(def));
}

bool ReadSetting(const QStringList* list, const QString& name, bool def) {
  if (!list) return false;
  const std::optional<QString> text = ListText(*list, name);
  return text ? ParseListNumber(*text, name) != 0 : def;
}

int ReadSetting(const QStringList* list, const QString& name, int def) {
  if (!list) return 0;
  const std::optional<QString> text = ListText(*list, name);
  return text ? ParseListNumber(*text, name) : def;
}

QString ReadSetting(const QStringList* list, const QString& name, const QString& def) {
  if (!list) return def;
  return ListText(*list, name).value_or(def);
}

QString ReadSetting(const QStringList* list, const QString& name, const char* def) {
  return ReadSetting(list, name, QString::fromUtf8(def));
}

void WriteSetting(QSettings* store, const QString& name, bool value) {
  WriteSetting(store, name, value ? 1 : 0);
}

void WriteSetting(QSettings* store, const QString& name, int value) {
  WriteSetting(store, name, QString::number(value));
}

void WriteSetting(QSettings* store, const QString& name, const QString& value) {
  if (store) store->setValue(name, value);
}

void WriteSetting(QSettings* store, const QString& name, const char* value) {
  WriteSetting(store, name, QString::fromUtf8(value));
}

void WriteSetting(QStringList* list, const QString& name, bool value) {
  WriteSetting(list, name, value ? 1 : 0);
}

void WriteSetting(QStringList* list, const QString& name, int value) {
  WriteSetting(list, name, QString::number(value));
}

void WriteSetting(QStringList* list, const QString& name, const QString& value) {
  if (!list) return;
  const QString line = name + QLatin1Char('=') + value;
  const qsizetype i = FindLine(*list, name);
  if (i < 0) {
    list->append(line);
  } else {
    (*list)[i] = line;
  }
}

void WriteSetting(QStringList* list, const QString& name, const char* value) {
  WriteSetting(list, name, QString::fromUtf8(value));
}

}  // namespace qnb
