// The main window's commands and its reactions to the option controls and
// the file list's selection.
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QUrl>

#include "engine/ComprEngine.h"
#include "ui/AboutBox.h"
#include "ui/ExistingResultFiles.h"
#include "ui/FileFeeder.h"
#include "ui/HelpLinks.h"
#include "ui/InfoCBox.h"
#include "ui/MainActions.h"
#include "ui/MainForm.h"
#include "ui/OpenDialogFilters.h"
#include "ui/SourceReplacement.h"
#include "ui/StatusDisplay.h"
#include "ui/SysMenu.h"
#include "ui/dialogs/BatchOptionsForm.h"
#include "ui/panels/NamingPanel.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/ResultDisplay.h"
#include "ui/panels/SourcePanel.h"
#include "ui/profiles/ProfileChooser.h"
#include "ui/widgets/FileListView.h"

namespace qnb {

namespace {

// Shown by PlayAudio only after the result has opened; the info box also gets the settings store
// and the key PlayWarning.
const char* const kPlayWarning =
    "Please note: some combinations of file format and audio codec can be unplayable on your PC "
    "/ portable device. In this case, please use one of the following solutions:\r\n\r\n- if you "
    "are making files for playing on your PC, update your video/audio codecs (use Help > Update "
    "Codecs);\r\n\r\n- if you are making files for playing on a portable device: read specs of "
    "this device to learn about supported formats, codecs, maximum bitrate and sampling rate. Use "
    "supported options and test resulting files on that device;\r\n\r\n- try encoding in various "
    "file formats;\r\n\r\n- contact our technical support (for registered users);\r\n";

}  // namespace

// actions_ is dereferenced at once, and the panels and list are used as senders or receivers, so
// all of them must exist before this runs; select-all goes straight to the list view and the
// profile commands straight to the chooser, bypassing this window.
void TMainForm::ConnectCommands() {
  TMainActions& a = *actions_;
  connect(a.FileOpenAction, &QAction::triggered, this, &TMainForm::OpenFiles);
  connect(a.FileAddFolderAction, &QAction::triggered, this, &TMainForm::AddFolder);
  connect(a.EditCompressAction, &QAction::triggered, this, &TMainForm::Compress);
  connect(a.CompressAllAction, &QAction::triggered, this, &TMainForm::CompressAll);
  connect(a.EditPauseAction, &QAction::triggered, this, &TMainForm::TogglePause);
  connect(a.EditStopAction, &QAction::triggered, this, &TMainForm::Stop);
  connect(a.FileCloseAction, &QAction::triggered, this, &TMainForm::CloseJob);
  connect(a.FileCloseAllAction, &QAction::triggered, this, &TMainForm::CloseAllJobs);
  connect(a.PlayAudioAction, &QAction::triggered, this, &TMainForm::PlayAudio);
  connect(a.FileSysMenuAction, &QAction::triggered, this, &TMainForm::ShowSystemMenu);
  connect(a.EditSelectAllAction, &QAction::triggered, list_, &QAbstractItemView::selectAll);
  connect(a.ListOpenAction, &QAction::triggered, this, [this] { OpenSelectedFile(false); });
  connect(a.ListOpenFolderAction, &QAction::triggered, this, [this] { OpenSelectedFile(true); });
  connect(a.ListCopyPathAction, &QAction::triggered, this, &TMainForm::CopySelectedPath);
  connect(a.FileExitAction, &QAction::triggered, this, &QWidget::close);
  connect(a.HelpAboutAction, &QAction::triggered, this, [this] { ShowAboutBox(this); });
  connect(a.HelpContentsAction, &QAction::triggered, this, [this] { OpenHelp(htContents); });
  connect(a.HelpLicenseAction, &QAction::triggered, this, [this] { OpenHelp(htLicense); });
  connect(a.HelpGettingStartedAction, &QAction::triggered, this, &TMainForm::OpenGettingStarted);
  connect(a.HelpUpdateCodecsAction, &QAction::triggered, this, [this] { OpenHelp(htPlaying); });
  connect(a.HelpSupportAction, &QAction::triggered, this, [this] { OpenHelp(htTroubleshooting); });
  connect(a.FileLoadProfileAction, &QAction::triggered, profiles_, &TProfileChooser::LoadFrom);
  connect(a.FileSaveProfileAction, &QAction::triggered, profiles_, &TProfileChooser::Save);
  connect(a.OptPrefsAction, &QAction::triggered, this, &TMainForm::OpenPreferences);
  connect(a.OptBatchOptionsAction, &QAction::triggered, this, &TMainForm::OpenBatchOptions);
  connect(namingPage_, &TNamingPanel::destinationChanged, this, &TMainForm::OnDestinationChanged);
  connect(namingPage_, &TNamingPanel::optionsRequested, this, &TMainForm::OpenBatchOptions);
  connect(namingPage_, &TNamingPanel::namePatternChanged, this, &TMainForm::OnNamePatternChanged);

  // The option controls and the list's selection reach the engine only through these two handlers.
  connect(options_, &TOptionsPanel::optionsChanged, this, &TMainForm::OnOptionsChanged);
  connect(list_, &TFileListView::rowSelected, this, &TMainForm::OnRowSelected);
}

// An empty list means the dialog was cancelled; otherwise the first name's folder becomes the next
// start folder, the names are queued in the feeder and Wake has it take them, with problems
// reported through Warn.
void TMainForm::OpenFiles() {
  const QStringList names = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Open"), openDir_, OpenDialogFilters().join(QStringLiteral(";;")),
      nullptr, QFileDialog::HideNameFilterDetails);
  if (names.isEmpty()) return;
  openDir_ = QFileInfo(names.first()).absolutePath();
  feeder_->Pending().AddNames(names, [this](const QString& t) { Warn(t); });
  feeder_->Wake();
}

void TMainForm::AddFolder() {
  // Without a chooseFolder hook the command does nothing.
  if (!hooks_.chooseFolder) return;
  const QString folder = hooks_.chooseFolder(this, openDir_);
  if (folder.isEmpty()) return;
  openDir_ = folder;
  feeder_->Pending().AddFolder(folder, [this](const QString& t) { Warn(t); });
  feeder_->Wake();
}

// The naming checks come first, so a bad pattern stops the run before any question about sources
// or existing results is asked.
std::optional<TRunOptions> TMainForm::RunOptionsFor(const std::vector<int>& targets) {
  // The dialog's checks hold for names from tags too, which the page edits.
  if (const std::string error = NamingTextError(naming_); !error.empty()) {
    Warn(QString::fromStdString(error));
    return {};
  }
  if (naming_.NameFromTags && NamesWillNotDiffer(naming_)) {
    Warn(QLatin1String(kNamesWillNotDiffer));
    return {};
  }
  TRunOptions options = RunOptionsFrom(prefs_);
  options.AlbumIsTheRun = true;
  const std::vector<TFileItem> jobs = engine_->Snapshot(true).Jobs;
  const TComprParams params = CurrentParams();
  // Every job, or each of the targets.
  const std::vector<int> each = targets.empty() ? std::vector<int>{-1} : targets;
  bool overSources = false;
  int existing = 0;
  for (int target : each) {
    // Once one target writes over sources, the || skips further checks, but ExistingResultCount
    // still runs for every target.
    overSources = overSources || RunWritesOverSources(jobs, target, naming_, params.FileFormat);
    existing += ExistingResultCount(jobs, target, naming_, params);
  }
  // Passed uncalled, so MayStart decides whether the overwrite question is asked at all.
  const auto ask = [this] { return AskOverwrite(hooks_, this, settings_.get()); };
  if (!replacement_.MayStart(overSources, naming_, ask, options.ReplaceSource)) return {};
  // Only when results already exist is the user asked; closing that question cancels the whole
  // run, a choice goes into the options.
  if (existing > 0) {
    const auto choice = AskExistingResults(hooks_, this, settings_.get(), existing);
    if (!choice) return {};
    options.ExistingResults = *choice;
  }
  return options;
}

// Nothing happens during a run or with no selected job; a selection of two or more rows compresses
// those rows, else only the engine's selected job, e.g. rows {3} become {SelectedIndex}.
void TMainForm::Compress() {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.Running || s.SelectedIndex < 0) return;
  std::vector<int> targets = list_->SelectedRows();
  if (targets.size() < 2) targets = {s.SelectedIndex};
  const std::optional<TRunOptions> options = RunOptionsFor(targets);
  if (!options) return;
  if (targets.size() == 1)
    engine_->RequestStart(targets.front(), naming_, *options);
  else
    engine_->RequestStart(targets, naming_, *options);
  // The buttons follow the start at once instead of waiting for the engine's next notification.
  UpdateEnabling(engine_->Snapshot(false));
}

// With more than one job the run covers all of them (target -1); with one or none it behaves as
// Compress, if that command is enabled.
void TMainForm::CompressAll() {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.Running) return;
  if (s.JobCount > 1) {
    const std::optional<TRunOptions> options = RunOptionsFor({});
    if (!options) return;
    engine_->RequestStart(-1, naming_, *options);
    UpdateEnabling(engine_->Snapshot(false));
  } else if (actions_->EditCompressAction->isEnabled()) {
    Compress();
  }
}

// Pause flips only while running; the status is redrawn either way.
void TMainForm::TogglePause() {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.Running) engine_->SetPaused(!s.Paused);
  RefreshStatus(false);
}

void TMainForm::Stop() {
  engine_->RequestStop();
  UpdateEnabling(engine_->Snapshot(false));
}

// The list's selected rows are removed, or the engine's selected job when none are; the list is
// rebuilt only when RemoveJobs reports a change.
void TMainForm::CloseJob() {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.SelectedIndex < 0) return;
  std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) rows = {s.SelectedIndex};
  // The engine keeps the jobs of a run.
  if (engine_->RemoveJobs(rows)) RefreshStatus(true);
}

void TMainForm::CloseAllJobs() {
  if (engine_->RemoveAllJobs()) RefreshStatus(true);
}

// True only while idle, for a finished job whose result is a non-empty file; a finished job with a
// zero-byte result gives false, though path is already filled.
bool TMainForm::SelectedResult(QString& path) const {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.Running || s.SelectedIndex < 0 || s.Selected.State != jsDone) return false;
  path = QString::fromStdString(s.Selected.ResultFile);
  const QFileInfo info(path);
  return !path.isEmpty() && info.isFile() && info.size() > 0;
}

// The warning follows a successful open only; a failed open shows its own warning through the
// hooks.
void TMainForm::PlayAudio() {
  QString path;
  if (!SelectedResult(path)) return;
  if (!OpenLocalPath(hooks_.openUrl, hooks_.showWarning, this, path)) return;
  hooks_.showInfoBox(this, QString::fromLatin1(kPlayWarning), settings_.get(), ibOk,
                     QStringLiteral("PlayWarning"));
}

// Unlike SelectedResult this works during a run and accepts an empty result file; anything but a
// finished job with its result on disk yields the source, and no selection yields an empty string.
QString TMainForm::SelectedFilePath() const {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.SelectedIndex < 0) return {};
  const QString result = QString::fromStdString(s.Selected.ResultFile);
  if (s.Selected.State == jsDone && QFileInfo(result).isFile()) return result;
  return QString::fromStdString(s.Selected.SourceFile);
}

void TMainForm::OpenSelectedFile(bool folder) {
  const QString path = SelectedFilePath();
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // With folder set, the containing folder opens instead of the file.
  hooks_.openUrl(QUrl::fromLocalFile(folder ? info.absolutePath() : info.absoluteFilePath()));
}

void TMainForm::CopySelectedPath() {
  const QString path = SelectedFilePath();
  if (!path.isEmpty()) QGuiApplication::clipboard()->setText(path);
}

// Offered under the same conditions as PlayAudio.
void TMainForm::ShowSystemMenu() {
  QString path;
  if (!SelectedResult(path)) return;
  TSysMenuForm menu(this);
  menu.openUrl = hooks_.openUrl;
  menu.showWarning = hooks_.showWarning;
  menu.Popup(path);
}

TComprParams TMainForm::CurrentParams() const {
  TComprParams params = options_->ReadParams();
  params.NamingCounter = namingChanges_;
  return params;
}

// During a profile's application the engine and the chooser are skipped, but enabling is still
// updated; only a full change refreshes the result display and tells the chooser.
void TMainForm::OnOptionsChanged(bool full) {
  // While a profile is applied, each step would send half-applied settings.
  if (!options_->Applying()) {
    const TComprParams params = CurrentParams();
    engine_->ApplySettings(params);
    if (full) profiles_->SettingsChanged(params);
  }
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (full) result_->Refresh(s);
  UpdateEnabling(s);
}

// The controls are set first; the engine and the chooser then receive this record with the
// window's naming counter, not the values read back from the controls.
void TMainForm::ApplyParams(const TComprParams& params) {
  options_->ApplyParams(params);
  // The engine gets the record itself: a bit rate of 0 (copy the audio)
  // reaches it though the slider cannot show it.
  TComprParams record = params;
  record.NamingCounter = namingChanges_;
  engine_->ApplySettings(record);
  profiles_->SettingsChanged(record);
  const TEngineSnapshot s = engine_->Snapshot(false);
  result_->Refresh(s);
  UpdateEnabling(s);
}

// The engine selects first, so the snapshot taken next already shows the new job in the panels,
// status and enabling.
void TMainForm::OnRowSelected(int row) {
  engine_->SelectJob(row);
  const TEngineSnapshot s = engine_->Snapshot(false);
  ShowSelection(s);
  status_->Refresh(s);
  UpdateEnabling(s);
}

// The page's address comes from the program folder and the topic number and is opened through the
// showHelp hook.
void TMainForm::OpenHelp(int topic) { hooks_.showHelp(this, HelpPageUrl(programFolder_, topic)); }

void TMainForm::OpenGettingStarted() { hooks_.showHelp(this, GettingStartedUrl(programFolder_)); }

}  // namespace qnb
