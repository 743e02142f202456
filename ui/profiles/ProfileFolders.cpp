#include "ui/profiles/ProfileFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

namespace qnb {

namespace {

namespace fs = std::filesystem;

QString FileNameOf(const QString& folder, const QString& name) {
  return QDir(folder).filePath(name + QLatin1Char('.') + QLatin1String(kProfileExtension));
}

// A profile is a regular file (or a link to one): a pipe would block the
// reading, a link that loops or dangles names nothing.
bool IsRegularFile(const QString& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(QFile::encodeName(path).toStdString()), error);
}

// The profile files of one folder; hidden ones too.
QFileInfoList ProfileFiles(const QString& folder) {
  if (folder.isEmpty()) return {};
  const QDir dir(folder);
  QFileInfoList files = dir.entryInfoList({QStringLiteral("*.") + QLatin1String(kProfileExtension)},
                                          QDir::Files | QDir::Hidden | QDir::System);
  files.removeIf([](const QFileInfo& file) { return !IsRegularFile(file.filePath()); });
  return files;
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
    if (IsRegularFile(path)) return path;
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
