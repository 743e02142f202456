// Formatting of durations and sizes, file-name helpers, percent-decoding.
// Stateless functions; any thread may call them. Paths use "/" as separator.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qnb {

// Caption of every message box and the application title.
inline constexpr const char* kProductName = "Quenbrel";

// "hh:mm:ss", each part at least two digits (hours unbounded); negative
// durations get a leading "-".
QString FormatDuration(std::int32_t seconds);

// "1.0 Kb", " 2 Kb", "4.77 Mb", "3.00 Gb" with the user's decimal separator.
QString FormatFileSize(std::int64_t bytes);

// A share in percent as a whole number, halves to even: "<1" for a share
// above 0 that would round to "0" (something is left), and "0", never
// "-0", for a share that rounds to nothing.
QString PercentNumber(double percent);

// File name without folder and without its last extension.
QString NameWithoutExt(const QString& path);

// The path without its last extension; a path ending in "." keeps it.
QString RemoveExt(const QString& path);

// Appends "/" unless the text is empty or already ends in one.
QString WithTrailingSlash(const QString& folder);

// The path when it names a regular file, matched exactly as the file system
// does (letter case too); empty otherwise.
QString NameAsStoredOnDisk(const QString& path);

// The local file that a system internet cache holds for a web address.
// Linux has no such cache, so this is always empty.
QString CachedFileOfUrl(const QString& url);

}  // namespace qnb
