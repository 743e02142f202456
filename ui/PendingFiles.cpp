#include "ui/PendingFiles.h"

#include <QFileInfo>

#include "common/CommLib.h"
#include "engine/ComprEngine.h"
#include "engine/SourceFolders.h"

namespace qnb {

namespace {

const QString kHttp = QStringLiteral("http:");
const QString kFile = QStringLiteral("file:");

}  // namespace

void TPendingFiles::AddNames(const QStringList& names, const TWarn& warn) {
  for (QString name : names) {
    if (name.startsWith(kHttp)) {
      name = CachedFileOfUrl(name);
      if (name.isEmpty() || !QFileInfo::exists(name)) {
        if (warn) warn(QString::fromLatin1(kUncachedAddressWarning));
        continue;
      }
    }
    if (name.startsWith(kFile)) {
      const QUrl url(name, QUrl::StrictMode);
      if (!url.isValid()) return;  // a malformed address ends the batch
      name = url.toLocalFile();
    }
    const QFileInfo info(name);
    if (name.isEmpty()) continue;
    if (info.isDir())
      AddFolder(info.absoluteFilePath());
    else if (info.isFile())
      names_.push_back({info.absoluteFilePath(), {}});
  }
}

void TPendingFiles::AddFolder(const QString& folder) {
  const TFolderScan scan = FindSourcesUnder(folder.toStdString(), &TComprEngine::IsAcceptedFile);
  for (const TFoundSource& found : scan.Sources)
    names_.push_back({QString::fromStdString(found.Path), QString::fromStdString(found.SubFolder)});
}

void TPendingFiles::AddCommandLine(const QStringList& args, const TWarn& warn) {
  QStringList names;
  for (const QString& arg : args) {
    if (arg.startsWith(kHttp) || arg.startsWith(kFile))
      names << arg;
    else if (!arg.isEmpty())
      names << NameAsStoredOnDisk(QFileInfo(arg).absoluteFilePath());
  }
  AddNames(names, warn);
}

TPendingName TPendingFiles::TakeNext() {
  if (names_.empty()) return {};
  TPendingName name = std::move(names_.front());
  names_.pop_front();
  return name;
}

QStringList AbsoluteArguments(const QStringList& args) {
  QStringList result;
  for (const QString& arg : args) {
    const bool address = arg.startsWith(kHttp) || arg.startsWith(kFile);
    result << (address || arg.isEmpty() ? arg : QFileInfo(arg).absoluteFilePath());
  }
  return result;
}

QStringList NamesOfDroppedUrls(const QList<QUrl>& urls) {
  QStringList names;
  for (const QUrl& url : urls)
    names << (url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
  return names;
}

}  // namespace qnb
