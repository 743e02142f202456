// The settings routines: one way to read and write the program's values in
// either the user's settings store or a text list of "name=value" lines.
// Stateless; the caller guarantees that no other thread uses the same store
// or list at the same time.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace qnb {

inline constexpr const char* kSettingsOrganisation = "Halvorix";
inline constexpr const char* kSettingsApplication = "QNB";

// The user's settings store (native format under the user's configuration
// folder). All values are strings: integers in decimal, booleans "0"/"1".
std::unique_ptr<QSettings> OpenSettingsStore();

// From the store: a missing value gives the default, and so does stored text
// that is not a decimal integer; a boolean is true when its integer is not 0.
// A null store reads false, 0 or the default string.
bool ReadSetting(const QSettings* store, const QString& name, bool def);
int ReadSetting(const QSettings* store, const QString& name, int def);
QString ReadSetting(const QSettings* store, const QString& name, const QString& def);
QString ReadSetting(const QSettings* store, const QString& name, const char* def);

// From a list: the value after the first "=" of the first line whose name
// matches (case ignored); an empty or missing value gives the default. A
// malformed integer or boolean throws std::invalid_argument. A null list
// reads false, 0 or the default string.
bool ReadSetting(const QStringList* list, const QString& name, bool def);
int ReadSetting(const QStringList* list, const QString& name, int def);
QString ReadSetting(const QStringList* list, const QString& name, const QString& def);
QString ReadSetting(const QStringList* list, const QString& name, const char* def);

// Writes a string value; a null store or list is left alone. In a list the
// line with that name is replaced, or a new line is appended.
void WriteSetting(QSettings* store, const QString& name, bool value);
void WriteSetting(QSettings* store, const QString& name, int value);
void WriteSetting(QSettings* store, const QString& name, const QString& value);
void WriteSetting(QSettings* store, const QString& name, const char* value);
void WriteSetting(QStringList* list, const QString& name, bool value);
void WriteSetting(QStringList* list, const QString& name, int value);
void WriteSetting(QStringList* list, const QString& name, const QString& value);
void WriteSetting(QStringList* list, const QString& name, const char* value);

}  // namespace qnb
