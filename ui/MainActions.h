// Every command of the main window as one QAction (caption, shortcut, hint,
// icon), and the menus, toolbar and file-list context menu built from them.
// The enabling of the commands is one pure function of the engine's
// snapshot. The actions are children of the window; the window connects
// their triggered signals. UI thread only.
#pragma once

#include <QObject>
#include <cstdint>

#include "engine/EngineSnapshot.h"

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace qnb {

// Which commands may be used, from one snapshot of the engine.
struct TCommandEnabling {
  bool Compress = false;
  bool CompressAll = false;
  bool Pause = false;
  bool Stop = false;
  bool Close = false;
  bool CloseAll = false;
  bool PlayAudio = false;  // and System Menu
  bool operator==(const TCommandEnabling&) const = default;
};

// resultFileSize: the size on disk of the selected job's result file.
TCommandEnabling CommandEnabling(const TEngineSnapshot& s, std::int64_t resultFileSize);

class TMainActions : public QObject {
  Q_OBJECT

 public:
  explicit TMainActions(QMainWindow* window);

  QAction* FileOpenAction;
  QAction* FileAddFolderAction;
  QAction* FileLoadProfileAction;
  QAction* FileSaveProfileAction;
  QAction* EditCompressAction;
  QAction* CompressAllAction;
  QAction* EditPauseAction;
  QAction* EditStopAction;
  QAction* FileCloseAction;
  QAction* FileCloseAllAction;
  QAction* FileSysMenuAction;
  // The file list's own commands (also in its context menu).
  QAction* EditSelectAllAction;
  QAction* ListOpenAction;        // the selected result, else its source
  QAction* ListOpenFolderAction;  // the folder holding it
  QAction* ListCopyPathAction;
  QAction* PlayAudioAction;
  QAction* OptPrefsAction;
  QAction* OptBatchOptionsAction;  // the naming page's "..." as a menu entry
  QAction* HelpContentsAction;
  QAction* HelpAboutAction;
  QAction* FileExitAction;
  // Help menu links.
  QAction* HelpGettingStartedAction;
  QAction* HelpUpdateCodecsAction;
  QAction* HelpSupportAction;
  QAction* HelpLicenseAction;

  // The profile menu: filled by the profile list; the toolbar's Load
  // Profile button drops it down.
  QMenu* OpenMenu;  // drop-down of the toolbar's Open button
  QMenu* ProfileMenu;
  // File menu "&Load Profile": the profile list's entries, then a separator
  // and "Load &From...".
  QMenu* FileProfileMenu;
  // View menu "&Toolbars": "&Main", then the view commands.
  QMenu* ToolbarsMenu;
  // The Options menu; the option controls add their submenus to it, then
  // FinishOptionsMenu adds the preferences.
  QMenu* OptionsMenu;
  QToolBar* MainToolBar;
  QMenu* FileListMenu;  // context menu of the file list

  // Adds the entries that follow the option controls' submenus.
  void FinishOptionsMenu();
  // Sets the enabling (and Pause's check mark) of the run commands.
  void Apply(const TCommandEnabling& e, bool paused);
  // Disables every command but Exit and the help entries.
  void DisableAllButExit();

 private:
  void BuildMenus(QMainWindow* window);
  void BuildToolBar(QMainWindow* window);
  void BuildFileListMenu(QMainWindow* window);
};

}  // namespace qnb
