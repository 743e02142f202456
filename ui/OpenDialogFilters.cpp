#include "ui/OpenDialogFilters.h"

#include <initializer_list>

#include "engine/SourceTypes.h"

namespace qnb {

namespace {

// The dialog's own groups of source types; the three "All" filters come
// from the source list itself.
struct TOpenFilter {
  const char* name;
  std::initializer_list<const char*> extensions;
};

const TOpenFilter kTypeFilters[] = {
    {"MP3 Files", {"MP3"}},
    {"WMA Files", {"WMA"}},
    {"WAV Files", {"WAV"}},
    {"OGG Files", {"OGG"}},
    {"AAC Files", {"AAC"}},
    {"FLAC Files", {"FLAC"}},
    {"Opus Files", {"OPUS"}},
    {"AMR Files", {"AMR"}},
    {"AVI Files", {"AVI"}},
    {"MPEG-4 Files", {"MP4", "M4V", "MP4V", "DVX", "DIVX", "XVID", "M4A", "MP4A"}},
    {"MPEG Files", {"MPEG", "MPG", "VOB"}},
    {"3GP Files", {"3GP", "3GPP", "3G2", "3GP2"}},
    {"WMV Files", {"WMV"}},
    {"QuickTime Files", {"MOV"}},
    {"WebM Files", {"WEBM"}},
};

// Names on this system are case-sensitive, so each pattern is offered in
// lower case too; the dialog shows the names only.
QString OpenFilter(const char* name, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& ext : extensions)
    patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toLower();
  return QStringLiteral("%1 (%2)").arg(QLatin1String(name), patterns.join(QLatin1Char(' ')));
}

QStringList SourceExtensions(bool audio, bool video) {
  QStringList extensions;
  for (const TSourceType& type : SourceTypes())
    if (type.Video ? video : audio) extensions << QLatin1String(type.Extension);
  return extensions;
}

}  // namespace

QStringList OpenDialogFilters() {
  QStringList filters{OpenFilter("All Supported Formats", SourceExtensions(true, true)),
                      OpenFilter("All Audio Files", SourceExtensions(true, false)),
                      OpenFilter("All Video Files", SourceExtensions(false, true))};
  for (const TOpenFilter& f : kTypeFilters) {
    QStringList extensions;
    for (const char* ext : f.extensions) extensions << QLatin1String(ext);
    filters << OpenFilter(f.name, extensions);
  }
  return filters;
}

}  // namespace qnb
