// The profiles in the main window: the profile box, the toolbar's profile
// menu and the File menu's "&Load Profile" entries, all in name order with
// each profile's settings as its tip (rebuilt from the profile folders
// whenever one of them opens), choosing a profile by name,
// "Load &From..." and "Save &Profile...". Reading and writing go through
// engine/ProfileFile. The box's selection is cleared when the settings no
// longer match the profile chosen last. UI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "engine/ComprParams.h"
#include "engine/ProfileFile.h"
#include "ui/DesktopHooks.h"
#include "ui/profiles/ProfileFolders.h"

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace qnb {

struct TProgramPrefs;
class TPopupComboBox;

inline constexpr const char* kProfileHint = "Opens this profile";

class TProfileChooser : public QObject {
  Q_OBJECT

 public:
  // What the chooser needs of the window: applying a record to the controls
  // and the engine, and the settings the controls show.
  struct TWiring {
    std::function<void(const TComprParams&)> Apply;
    std::function<TComprParams()> Current;
    // Names from tags: a profile's pattern to apply, and the pattern to
    // save (none while results are named by prefix and suffix). Optional.
    std::function<void(const std::string&)> ApplyNamePattern;
    std::function<std::optional<std::string>()> CurrentNamePattern;
  };

  TProfileChooser(TProfileFolders folders, TProgramPrefs& prefs, const TDesktopHooks& hooks,
                  QWidget* window, TWiring wiring);

  // Connects the box and the two menus; loadFrom stays the last entry of
  // fileMenu, after a separator.
  void Attach(TPopupComboBox* box, QMenu* toolbarMenu, QMenu* fileMenu);

  // Re-reads the folders and refills the box and the menus.
  void Rebuild();
  const QList<TProfileEntry>& Entries() const { return entries_; }
  QStringList Names() const;
  const TProfileFolders& Folders() const { return folders_; }
  // The actions of the profile entries, list order (by name).
  const QList<QAction*>& EntryActions() const { return actions_; }

  // Loads and applies the named profile, which becomes the chosen one; a
  // missing file is skipped. quiet: a damaged file gives no warning (start).
  // A profile that is not applied leaves the box without a selection.
  bool Choose(const QString& name, bool quiet = false);
  // The start: the profile the preferences name, when they name one.
  void ApplyStartProfile();
  // "Load &From...", "Save &Profile...".
  void LoadFrom();
  void Save();

  // After the settings changed: clears the box's selection when they no
  // longer match the profile chosen last.
  void SettingsChanged(const TComprParams& current);
  const TComprParams& ChosenParams() const { return chosen_; }

 private:
  void RebuildMenus();
  void RebuildBox();
  // The file of a profile name; a listed entry's file even when it is no
  // longer a regular file.
  QString PathOf(const QString& name) const;
  // The profile's settings; nothing when it is missing or damaged (which
  // warns unless quiet).
  std::optional<TProfileRead> Read(const QString& path, bool quiet);
  void ApplyRead(const TProfileRead& profile);
  QString DialogFolder() const;
  void Warn(const QString& text);

  TProfileFolders folders_;
  TProgramPrefs& prefs_;
  TDesktopHooks hooks_;
  QWidget* window_;
  TWiring wiring_;
  TPopupComboBox* box_ = nullptr;
  QMenu* toolbarMenu_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QList<TProfileEntry> entries_;  // by name
  QStringList tips_;              // each entry's settings, or why it cannot be read
  QList<QAction*> actions_;
  TComprParams chosen_;
};

}  // namespace qnb
