#include "ui/PendingFiles.h"

#include <QFileInfo>

#include "common/CommLib.h"
#include "engine/ComprEngine.h"
#include "engine/SourceFolders.h"
#include "engine/SourceTypes.h"

namespace qnb {

namespace {

const QString kHttp = QStringLiteral("http:");
const QString kFile = QStringLiteral("file:");

}  // namespace

QString UncachedAddressWarning(int count, const QString& first) {
  const QString what =
      count == 1 ? QStringLiteral("the web address \"%1\"").arg(first)
                 : QStringLiteral("%1 web addresses (the first: \"%2\")").arg(count).arg(first);
  return QStringLiteral(
             "Cannot open %1: only files on this computer can be compressed. Save the files "
             "first (for example with the web browser), then open or drop the saved files.")
      .arg(what);
}

void TPendingFiles::AddNames(const QStringList& names, const TWarn& warn) {
  QStringList addresses;
  AddEach(names, addresses);
  if (!addresses.isEmpty() && warn) warn(UncachedAddressWarning(addresses.size(), addresses[0]));
}

void TPendingFiles::AddEach(const QStringList& names, QStringList& uncached) {
  for (QString name : names) {
    if (name.startsWith(kHttp)) {
      const QString address = name;
      name = CachedFileOfUrl(name);
      if (name.isEmpty() || !QFileInfo::exists(name)) {
        uncached << address;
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

QString NoMediaInFolderWarning(const QString& folder) {
  return QStringLiteral("No audio or video files found in %1").arg(folder);
}

void TPendingFiles::AddFolder(const QString& folder, const TWarn& warn) {
  const TFolderScan scan = FindSourcesUnder(folder.toStdString(), &IsAcceptedSource,
                                            leftOut_ ? leftOut_() : std::vector<std::string>{});
  if (scan.Sources.empty() && warn) warn(NoMediaInFolderWarning(folder));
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
