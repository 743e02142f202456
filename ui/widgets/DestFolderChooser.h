// The destination of the results: "Source" (each source's own folder) or
// "Other:" with a drop-down list of recent folders and a "..." button that
// opens the folder dialog. Used by the main window's naming page and by the
// Batch Options dialog. UI thread only.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QRadioButton;
class QToolButton;

namespace qnb {

inline constexpr int kMaxRecentFolders = 20;

// The folders with `folder` on top (moved there when present), at most 20.
QStringList WithRecentFolder(QStringList folders, const QString& folder);
// The stored list (one folder per CR LF line) and back.
QStringList FolderListLines(const std::string& text);
std::string FolderListText(const QStringList& folders);

class TDestFolderChooser : public QWidget {
  Q_OBJECT

 public:
  // chooseFolder: the folder dialog, from a start folder; empty when cancelled.
  using TChooseFolder = std::function<QString(QWidget*, const QString& start)>;
  TDestFolderChooser(TChooseFolder chooseFolder, QWidget* parent = nullptr);

  // Where the folder dialog starts when the box shows no folder.
  void SetFallbackFolder(std::function<QString()> fallback) { fallback_ = std::move(fallback); }
  // true: a folder dialog cancelled while the box is empty goes back to
  // "Source" (the window); false: "Other:" stays chosen (the dialog checks it).
  void SetRevertWhenEmpty(bool on) { revertWhenEmpty_ = on; }

  // Shows a destination: "Other:" with the folder when it is set, else
  // "Source"; the box's entries are the list (the folder on top when missing).
  void Load(const std::string& destFolder, const std::string& folderList);
  bool OtherChosen() const;
  QString ShownFolder() const;
  QStringList Folders() const;

  QRadioButton* SourceButton() const { return sourceButton_; }
  QRadioButton* OtherButton() const { return otherButton_; }
  QComboBox* FolderBox() const { return box_; }
  QToolButton* BrowseButton() const { return browseButton_; }

  // "...": the folder dialog; a confirmed folder goes on top and is shown.
  void BrowseForFolder();

 signals:
  // The user changed the choice, the shown folder or the list.
  void changed();

 private:
  void SourceClicked();
  void OtherClicked();
  void EntryChosen(int index);
  bool PickFolder();  // the folder dialog without the signal; true when one was chosen
  void ShowFolders(const QStringList& folders, int current);
  void EnableBox();

  TChooseFolder chooseFolder_;
  std::function<QString()> fallback_;
  bool revertWhenEmpty_ = false;
  QRadioButton* sourceButton_ = nullptr;
  QRadioButton* otherButton_ = nullptr;
  QComboBox* box_ = nullptr;
  QToolButton* browseButton_ = nullptr;
};

}  // namespace qnb
