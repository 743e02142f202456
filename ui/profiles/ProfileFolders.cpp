#include "ui/profiles/ProfileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <algorithm>

namespace qnb {

namespace {

QString FileNameOf(const QString& folder, const QString& name) {
  return QDir(folder).filePath(name + QLatin1Char('.') + QLatin1String(kProfileExtension));
}

// The profile files of one folder; hidden ones too, folders not.
QFileInfoList ProfileFiles(const QString& folder) {
  if (folder.isEmpty()) return {};
  const QDir dir(folder);
  return dir.entryInfoList({QStringLiteral("*.") + QLatin1String(kProfileExtension)},
                           QDir::Files | QDir::Hidden | QDir::System);
}

bool OlderFirst(const TProfileEntry& a, const TProfileEntry& b) {
  if (a.Modified != b.Modified) return a.Modified < b.Modified;
  const int folded = a.Name.compare(b.Name, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a.Name < b.Name;
}

}  // namespace

QString ShippedProfileFolder(const QString& programFolder) {
  const QDir program(programFolder);
  const QString beside = program.filePath(QStringLiteral("Profiles"));
  if (QFileInfo(beside).isDir()) return beside;
  // Installed layout: bin/quenbrel and share/quenbrel/Profiles.
  return QDir::cleanPath(program.filePath(QStringLiteral("../share/quenbrel/Profiles")));
}

QString UserProfileFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/Profiles");
}

TProfileFolders::TProfileFolders(QString shipped, QString user)
    : shipped_(std::move(shipped)), user_(std::move(user)) {}

QList<TProfileEntry> TProfileFolders::List() const {
  QMap<QString, TProfileEntry> byName;
  QStringList folders{shipped_};
  if (user_ != shipped_) folders << user_;
  for (const QString& folder : folders) {
    for (const QFileInfo& file : ProfileFiles(folder))
      byName.insert(file.completeBaseName(),
                    {file.completeBaseName(), file.filePath(), file.lastModified()});
  }
  QList<TProfileEntry> list = byName.values();
  std::stable_sort(list.begin(), list.end(), OlderFirst);
  return list;
}

QString TProfileFolders::PathOf(const QString& name) const {
  if (name.isEmpty()) return {};
  for (const QString& folder : {user_, shipped_}) {
    if (folder.isEmpty()) continue;
    const QString path = FileNameOf(folder, name);
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

QString TProfileFolders::SaveFolder() const {
  const QFileInfo shipped(shipped_);
  if (!shipped_.isEmpty() && shipped.isDir() && shipped.isWritable()) return shipped_;
  QDir().mkpath(user_);
  return user_;
}

}  // namespace qnb
