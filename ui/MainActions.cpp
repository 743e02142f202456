#include "ui/MainActions.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "common/CommLib.h"
#include "engine/FileItem.h"
#include "ui/Resources.h"

namespace qnb {

namespace {

struct TCommand {
  const char* caption;
  const char* shortcut;  // portable text; empty for none
  const char* hint;      // "short|long": tooltip and status-bar text
  const char* themeIcon;
  const char* bundledIcon;  // resource name under :/icons; empty for none
};

QAction* MakeAction(QObject* owner, const TCommand& c) {
  auto* action = new QAction(QString::fromLatin1(c.caption), owner);
  if (*c.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
  const QString hint = QString::fromLatin1(c.hint);
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  action->setToolTip(bar < 0 ? hint : hint.left(bar));
  action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  if (*c.themeIcon) {
    const QIcon bundled =
        *c.bundledIcon ? QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(c.bundledIcon)))
                       : QIcon();
    action->setIcon(QIcon::fromTheme(QString::fromLatin1(c.themeIcon), bundled));
  }
  return action;
}

}  // namespace

TCommandEnabling CommandEnabling(const TEngineSnapshot& s, std::int64_t resultFileSize) {
  TCommandEnabling e;
  if (s.Running) {
    // After Stop both stay off until the run has ended.
    e.Pause = e.Stop = !s.StopPending && !s.Stopped;
    return e;
  }
  const bool selected = s.SelectedIndex >= 0 && s.SelectedIndex < s.JobCount;
  e.PlayAudio = selected && s.Selected.State == jsDone && resultFileSize > 0;
  e.CloseAll = s.JobCount > 0;
  e.Close = selected;
  // A requested run that is not set up yet takes no second request.
  e.Compress = !s.StartPending && selected && s.SelectedCanCompress;
  e.CompressAll = !s.StartPending && s.AnyCanCompress;
  return e;
}

TMainActions::TMainActions(QMainWindow* window) : QObject(window) {
  InitUiResources();
  // Hints use "%1" where the product name goes.
  FileOpenAction = MakeAction(
      window,
      {"&Open...", "Ctrl+O", "Open|Add audio or video files to the list", "document-open", "open"});
  FileAddFolderAction =
      MakeAction(window, {"Add &Folder...", "Ctrl+Shift+A",
                          "Add Folder|Add the audio and video files of a folder and its "
                          "sub-folders to the list",
                          "folder-open", "folder"});
  FileLoadProfileAction =
      MakeAction(window, {"Load &From...", "Ctrl+Shift+O",
                          "Load Profile|Load compression settings from a profile file",
                          "document-open-recent", "profile"});
  FileSaveProfileAction =
      MakeAction(window, {"Save &Profile...", "Ctrl+Shift+S",
                          "Save Profile|Save the current compression settings as a profile",
                          "document-save", ""});
  EditCompressAction = MakeAction(
      window,
      {"Com&press", "Ctrl+P", "Compress|Compress the selected file", "media-record", "compress"});
  CompressAllAction =
      MakeAction(window, {"Compress All", "Ctrl+M",
                          "Compress All|Compress every file of the list that needs it",
                          "media-seek-forward", "compress-all"});
  EditPauseAction = MakeAction(window, {"Pause", "Shift+P", "Pause|Pause or continue compressing",
                                        "media-playback-pause", "pause"});
  EditPauseAction->setCheckable(true);
  EditStopAction =
      MakeAction(window, {"Stop", "Ctrl+S", "Stop|Stop compressing; unfinished results are removed",
                          "media-playback-stop", "stop"});
  FileCloseAction = MakeAction(
      window, {"&Close", "Del", "Close|Remove the selected file from the list", "list-remove", ""});
  FileCloseAllAction = MakeAction(
      window,
      {"Close &All", "Ctrl+Del", "Close All|Remove every file from the list", "edit-clear", ""});
  FileSysMenuAction =
      MakeAction(window, {"System Menu", "Ctrl+Alt+S",
                          "System Menu|Show the actions for the selected result file", "", ""});
  EditSelectAllAction = MakeAction(
      window,
      {"Select &All", "Ctrl+A", "Select All|Select every file of the list", "edit-select-all", ""});
  ListOpenAction = MakeAction(
      window,
      {"Open", "", "Open|Open the selected result (or source) with its application", "", ""});
  ListOpenFolderAction = MakeAction(
      window,
      {"Open Containing Folder", "",
       "Open Containing Folder|Show the folder of the selected result (or source)", "", ""});
  ListCopyPathAction = MakeAction(
      window,
      {"Copy Path", "", "Copy Path|Copy the path of the selected result (or source)", "", ""});
  PlayAudioAction =
      MakeAction(window, {"Play &Audio", "Ctrl+V",
                          "Play Audio|Play the selected result file in the default player",
                          "media-playback-start", "play"});
  OptPrefsAction =
      MakeAction(window, {"Program Preferences...", "Alt+A",
                          "Preferences|Change the program preferences", "preferences-system", ""});
  OptBatchOptionsAction = MakeAction(
      window, {"&Batch Options...", "",
               "Batch Options|Change where results are written and how they are named", "", ""});
  HelpContentsAction = MakeAction(
      window, {"&Contents...", "F1", "Help|Show the help contents", "help-contents", "help"});
  HelpAboutAction = MakeAction(
      window, {"&About...", "", "About|Show the program's version and maker", "help-about", ""});
  FileExitAction =
      MakeAction(window, {"E&xit", "", "Exit|Close the program", "application-exit", ""});
  FileExitAction->setMenuRole(QAction::QuitRole);

  HelpGettingStartedAction = MakeAction(
      window, {"Getting Started...", "", "Getting Started|Open the quick-start guide", "", ""});
  // The help topics that take the place of the maker's pages.
  HelpUpdateCodecsAction = MakeAction(
      window,
      {"&Update Codecs...", "",
       "Update Codecs|Show in the help which packages let the players play every format", "", ""});
  HelpSupportAction =
      MakeAction(window, {"&Support...", "", "Support|Show the help on troubleshooting", "", ""});
  HelpLicenseAction = MakeAction(
      window, {"&License Agreement", "", "License Agreement|Show the license agreement", "", ""});

  ProfileMenu = new QMenu(QStringLiteral("Profiles"), window);
  OptionsMenu = new QMenu(QStringLiteral("&Options"), window);
  BuildMenus(window);
  BuildToolBar(window);
  BuildFileListMenu(window);
}

void TMainActions::BuildMenus(QMainWindow* window) {
  QMenuBar* bar = window->menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(FileOpenAction);
  file->addAction(FileAddFolderAction);
  file->addAction(FileCloseAction);
  file->addAction(FileCloseAllAction);
  file->addSeparator();
  file->addAction(CompressAllAction);
  file->addAction(FileSysMenuAction);
  file->addSeparator();
  FileProfileMenu = file->addMenu(QStringLiteral("&Load Profile"));
  FileProfileMenu->addSeparator();
  FileProfileMenu->addAction(FileLoadProfileAction);
  file->addAction(FileSaveProfileAction);
  file->addSeparator();
  file->addAction(FileExitAction);

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  edit->addAction(EditCompressAction);
  edit->addAction(EditPauseAction);
  edit->addAction(EditStopAction);
  edit->addSeparator();
  edit->addAction(EditSelectAllAction);

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->addAction(PlayAudioAction);
  view->addSeparator();
  ToolbarsMenu = view->addMenu(QStringLiteral("&Toolbars"));
  MainToolBar = new QToolBar(QStringLiteral("Main"), window);
  MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
  QAction* mainItem = MainToolBar->toggleViewAction();
  mainItem->setText(QStringLiteral("&Main"));
  ToolbarsMenu->addAction(mainItem);

  // The option controls add their submenus first (FinishOptionsMenu).
  bar->addMenu(OptionsMenu);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addAction(HelpContentsAction);
  help->addAction(HelpGettingStartedAction);
  help->addSeparator();
  help->addAction(HelpUpdateCodecsAction);
  help->addAction(HelpSupportAction);
  help->addSeparator();
  help->addAction(HelpLicenseAction);
  help->addSeparator();
  help->addAction(HelpAboutAction);
}

void TMainActions::FinishOptionsMenu() {
  OptionsMenu->addSeparator();
  OptionsMenu->addAction(OptBatchOptionsAction);
  OptionsMenu->addAction(OptPrefsAction);
}

void TMainActions::BuildToolBar(QMainWindow* window) {
  MainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  MainToolBar->setIconSize(QSize(32, 32));
  // Add Folder sits under Open's arrow: a button of its own would push the
  // profile box off the toolbar at the window's design width.
  OpenMenu = new QMenu(window);
  OpenMenu->addAction(FileOpenAction);
  OpenMenu->addAction(FileAddFolderAction);
  MainToolBar->addAction(FileOpenAction);
  MainToolBar->addAction(FileLoadProfileAction);
  for (auto [action, menu] :
       {std::pair{FileOpenAction, OpenMenu}, std::pair{FileLoadProfileAction, ProfileMenu}})
    if (auto* button = qobject_cast<QToolButton*>(MainToolBar->widgetForAction(action))) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  MainToolBar->addSeparator();
  MainToolBar->addAction(EditCompressAction);
  MainToolBar->addAction(CompressAllAction);
  MainToolBar->addAction(EditPauseAction);
  MainToolBar->addAction(EditStopAction);
  MainToolBar->addSeparator();
  MainToolBar->addAction(PlayAudioAction);
  MainToolBar->addSeparator();
  MainToolBar->addAction(HelpContentsAction);
  window->addToolBar(Qt::TopToolBarArea, MainToolBar);
}

void TMainActions::BuildFileListMenu(QMainWindow* window) {
  FileListMenu = new QMenu(window);
  FileListMenu->addAction(EditCompressAction);
  FileListMenu->addAction(CompressAllAction);
  FileListMenu->addAction(PlayAudioAction);
  FileListMenu->addSeparator();
  FileListMenu->addAction(FileCloseAction);
  FileListMenu->addAction(FileCloseAllAction);
  FileListMenu->addSeparator();
  FileListMenu->addAction(ListOpenAction);
  FileListMenu->addAction(ListOpenFolderAction);
  FileListMenu->addAction(ListCopyPathAction);
  FileListMenu->addSeparator();
  FileListMenu->addAction(EditSelectAllAction);
}

void TMainActions::Apply(const TCommandEnabling& e, bool paused) {
  EditCompressAction->setEnabled(e.Compress);
  CompressAllAction->setEnabled(e.CompressAll);
  EditPauseAction->setEnabled(e.Pause);
  EditPauseAction->setChecked(paused && e.Pause);
  EditStopAction->setEnabled(e.Stop);
  FileCloseAction->setEnabled(e.Close);
  FileCloseAllAction->setEnabled(e.CloseAll);
  PlayAudioAction->setEnabled(e.PlayAudio);
  FileSysMenuAction->setEnabled(e.PlayAudio);
  // The file commands of the list follow Close: a selected file, no run.
  for (QAction* action : {ListOpenAction, ListOpenFolderAction, ListCopyPathAction})
    action->setEnabled(e.Close);
  EditSelectAllAction->setEnabled(e.CloseAll);
}

void TMainActions::DisableAllButExit() {
  Apply({}, false);
  for (QAction* action : {FileOpenAction, FileAddFolderAction, FileLoadProfileAction,
                          FileSaveProfileAction, OptPrefsAction, OptBatchOptionsAction})
    action->setEnabled(false);
  OptionsMenu->setEnabled(false);
  ProfileMenu->setEnabled(false);
  FileProfileMenu->setEnabled(false);
}

}  // namespace qnb
