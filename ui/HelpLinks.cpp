#include "ui/HelpLinks.h"

#include <QDir>
#include <QFileInfo>

namespace qnb {

namespace {

QString AnchorOf(int topic) {
  switch (topic) {
    case htLicense:
      return QStringLiteral("license");
    case htPreferences:
      return QStringLiteral("preferences");
    case htBatchOptions:
      return QStringLiteral("batch-options");
    case htTroubleshooting:
      return QStringLiteral("troubleshooting");
    case htPlaying:
      return QStringLiteral("playing");
    default:
      return QStringLiteral("contents");
  }
}

}  // namespace

QString HelpFolder(const QString& programFolder) {
  const QDir program(programFolder);
  const QString beside = program.filePath(QStringLiteral("help"));
  if (QFileInfo(beside).isDir()) return beside;
  // Installed layout: bin/quenbrel and share/quenbrel/help.
  return QDir::cleanPath(program.filePath(QStringLiteral("../share/quenbrel/help")));
}

QUrl HelpPageUrl(const QString& programFolder, int topic) {
  QUrl url = QUrl::fromLocalFile(HelpFolder(programFolder) + QStringLiteral("/quenbrel.html"));
  url.setFragment(AnchorOf(topic));
  return url;
}

QUrl GettingStartedUrl(const QString& programFolder) {
  return QUrl::fromLocalFile(HelpFolder(programFolder) + QStringLiteral("/getting-started.html"));
}

}  // namespace qnb
