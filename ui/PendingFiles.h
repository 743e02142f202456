// The names waiting to be handed to the engine, in order, and the rules that
// turn dropped names, handed-over lines and command-line arguments into
// them. UI thread only.
//
// A name becomes pending only when it names an existing regular file; a
// folder is searched recursively for the files the engine accepts, which
// become pending in path order with the sub-folder that holds them; other
// names are dropped silently. An "http:" address cannot be looked up in a
// local cache on this system, so it is dropped; one warning tells how many
// addresses of a batch were dropped. A "file:"
// address is decoded as a URL ("+" stays "+"); one that is not a valid URL
// ends the batch it came in.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qnb {

// The warning for the web addresses of one batch: how many, and the first.
QString UncachedAddressWarning(int count, const QString& first);
// The warning for a folder that holds no file the program takes.
QString NoMediaInFolderWarning(const QString& folder);

// A pending file and where it lies below a folder that was added
// (TFileItem::SubFolder); empty for a file added by itself.
struct TPendingName {
  QString Path;
  QString SubFolder;
};

class TPendingFiles {
 public:
  using TWarn = std::function<void(const QString&)>;
  using TLeftOut = std::function<std::vector<std::string>()>;

  // Folders a folder search passes over (the results' destination, whose
  // files would otherwise come back as sources).
  void SetLeftOutFolders(TLeftOut leftOut) { leftOut_ = std::move(leftOut); }

  // Dropped names and handed-over lines.
  void AddNames(const QStringList& names, const TWarn& warn);
  // The accepted files under the folder (Add Folder, a dropped folder); a
  // folder without any is told to warn (Add Folder; a drop stays silent).
  void AddFolder(const QString& folder, const TWarn& warn = {});
  // Program arguments: a plain name is first made absolute and replaced by
  // the name the file has on disk (letter case as stored).
  void AddCommandLine(const QStringList& args, const TWarn& warn);

  bool IsEmpty() const { return names_.empty(); }
  int Count() const { return int(names_.size()); }
  QString TakeFirst() { return TakeNext().Path; }
  TPendingName TakeNext();
  void Clear() { names_.clear(); }

 private:
  // Adds the names; collects the web addresses that could not be added.
  void AddEach(const QStringList& names, QStringList& uncached);

  std::deque<TPendingName> names_;
  TLeftOut leftOut_;
};

// Arguments for another instance: plain names made absolute, since that
// instance runs in another folder; addresses unchanged.
QStringList AbsoluteArguments(const QStringList& args);

// The names of dropped URLs: a local file's path, any other address as text.
QStringList NamesOfDroppedUrls(const QList<QUrl>& urls);

}  // namespace qnb
