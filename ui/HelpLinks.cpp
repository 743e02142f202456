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

QUrl HelpLinkUrl(THelpLink link) {
  switch (link) {
    case hlUpdateCodecs:
      return QUrl(QStringLiteral("https://www.halvorix.example/quenbrel/codecs"));
    case hlSupport:
      return QUrl(QStringLiteral("mailto:support@halvorix.example?subject=Quenbrel%20support"));
    case hlFeedback:
      return QUrl(QStringLiteral("mailto:feedback@halvorix.example?subject=Quenbrel%20feedback"));
    case hlTellFriends:
      return QUrl(QStringLiteral("https://www.halvorix.example/quenbrel/share"));
    case hlWebSite:
      break;
  }
  return QUrl(QStringLiteral("https://www.halvorix.example/"));
}

}  // namespace qnb
