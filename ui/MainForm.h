// The main window: owner of the shared lock, the settings store and the
// compression engine; shows one row per job, hands the user's settings and
// requests to the engine, and redraws from the engine's snapshot.
//
// The engine never calls the window: a 350 ms timer takes the engine's
// notifications and redraws what changed. Each area is a class of its own
// (file list, actions, status display, option controls, source panel,
// result display, file feeder, keep-awake); this class wires them.
// UI thread only.
//
// With the environment variable QNB_REPORT set, every file-list rebuild and
// status change is also printed on standard output, so that scripts and
// tests can follow a window they cannot see.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "common/ChangeRelay.h"
#include "engine/BatchProcOptions.h"
#include "engine/ComprParams.h"
#include "engine/EncoderPort.h"
#include "engine/EngineSnapshot.h"
#include "engine/RunOptions.h"
#include "ui/DesktopHooks.h"
#include "ui/SourceReplacement.h"
#include "ui/settings/ProgramPrefs.h"

class QComboBox;
class QSettings;
class QScrollArea;
class QSplitter;
class QTabWidget;

namespace qnb {

class TComprEngine;
class TFileFeeder;
class TFileListModel;
class TFileListView;
class TKeepAwake;
class TMainActions;
class TNamingPanel;
class TOptionsPanel;
class TPopupComboBox;
class TProfileChooser;
class TResultDisplay;
class TRunNotices;
class TSourcePanel;
class TStatusDisplay;
class TTextCmd;
class TViewOptions;

inline constexpr const char* kTerminateQuestion = "Terminate video compressing ?";
// The engine's changes are shown at most this often.
inline constexpr int kEngineRefreshMs = 100;
// The window's size on a first start.
inline constexpr int kDesignWidth = 851;
inline constexpr int kDesignHeight = 730;
// Rows of the file list that stay visible however small the window.
inline constexpr int kListMinimumRows = 4;

// The wanted window rectangle moved and shrunk into the available area.
QRect FitIntoArea(const QRect& wanted, const QRect& area);
// The quick-start guide opens on the first three starts.
inline constexpr int kStartsWithGuide = 3;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // port: the encoder the engine drives; null for the real one.
  explicit TMainForm(TDesktopHooks hooks = DesktopHooks(),
                     std::unique_ptr<TEncoderPort> port = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up: the splash that the first idle pass closes, and the program's
  // arguments, handed to the engine by the first idle pass.
  void SetSplash(QWidget* splash);
  void SetCommandLine(const QStringList& args);

  // Dropped URLs, handled as a drop on the window.
  void DropUrls(const QList<QUrl>& urls);
  // The toolbar's context menu ("&Main", "&Docked", the View commands).
  QMenu* createPopupMenu() override;
  // Settings to the controls (a profile), then the record itself to the engine.
  void ApplyParams(const TComprParams& params);
  // The settings the controls show, with the window's naming counter.
  TComprParams CurrentParams() const;

  // The parts, for the profile and settings code and for tests.
  TComprEngine& Engine() { return *engine_; }
  TMainActions& Actions() { return *actions_; }
  TFileListModel& FileList() { return *model_; }
  TFileListView& FileListView() { return *list_; }
  TStatusDisplay& Status() { return *status_; }
  TOptionsPanel& Options() { return *options_; }
  TSourcePanel& Source() { return *source_; }
  TResultDisplay& Result() { return *result_; }
  TKeepAwake& KeepAwake() { return *keepAwake_; }
  QSettings* Settings() { return settings_.get(); }
  // The profile box and the pages beside the result display.
  QComboBox* ProfileBox();
  QTabWidget* Pages() { return pages_; }
  // The splitter between the file list and the panels below it.
  QSplitter* ListSplitter() { return splitter_; }
  TProfileChooser& Profiles() { return *profiles_; }
  TNamingPanel& NamingPage() { return *namingPage_; }
  TViewOptions& View() { return *view_; }
  // The naming options the next run uses; after changing them from outside,
  // call NamingChanged.
  TBatchProcOptions& Naming() { return naming_; }
  void NamingChanged();
  void ShowSample(const TEngineSnapshot& s);
  const TProgramPrefs& Prefs() const { return prefs_; }

  // The dialogs (run through the hooks' runDialog).
  void OpenBatchOptions();
  void OpenPreferences();
  bool LibraryMissing() const { return libraryMissing_; }
  bool FirstPassDone() const { return !firstPassPending_; }
  bool ClosePending() const { return closeWhenIdle_; }
  // Whether a refresh from the engine waits for its turn (false while idle).
  bool RefreshWaiting() const { return changes_ && changes_->Waiting(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  void ConnectCommands();
  void FirstIdlePass();
  void ShowEngineChanges();
  void UpdateEnabling(const TEngineSnapshot& s);
  void RefreshStatus(bool rebuild);
  void RebuildFileList(const TEngineSnapshot& s);
  void ShowSelection(const TEngineSnapshot& s);
  void Warn(const QString& text);
  void Report(const TEngineSnapshot& s, bool rebuilt);
  void OnHandOff(const QString& text);
  void OnLibraryMissing(const QString& reason);
  void DisableAllButExit();
  void WaitForRunEnd();
  void CloseTerminateQuestion();

  // Stored settings (MainFormSettings.cpp).
  void ReadStoredSettings();
  void ApplyStoredSettings();
  void PlaceWindow();
  void RestoreSplitter();
  void SizeSplitter();  // the first sizes, once the window is laid out
  void SaveSettings();
  void OnDestinationChanged();
  void OnNamePatternChanged();
  // A profile's names from tags.
  void ApplyNamePattern(const std::string& pattern);
  QString SelectedSourceFolder() const;

  // Commands (MainFormCommands.cpp).
  void OpenFiles();
  void AddFolder();
  void Compress();
  void CompressAll();
  void TogglePause();
  void Stop();
  void CloseJob();
  void CloseAllJobs();
  void PlayAudio();
  void ShowSystemMenu();
  void OnOptionsChanged(bool full);
  void OnRowSelected(int row);
  void OpenHelp(int topic);
  void OpenGettingStarted();
  bool SelectedResult(QString& path) const;
  // The options of a run of the targets; nothing when the user declined
  // to let results replace their sources or closed the question about
  // existing result files.
  std::optional<TRunOptions> RunOptionsFor(const std::vector<int>& targets);  // empty: all
  // The selected job's result when it is on disk, else its source.
  QString SelectedFilePath() const;
  void OpenSelectedFile(bool folder);
  void CopySelectedPath();

  TDesktopHooks hooks_;
  TChangeRelay* changes_ = nullptr;
  bool shuttingDown_ = false;
  TTextCmd* textCmd_ = nullptr;
  QString programFolder_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<TComprEngine> engine_;
  std::unique_ptr<TKeepAwake> keepAwake_;
  TRunNotices* runNotices_ = nullptr;  // the dock entry's progress, the end-of-run notification
  TFileFeeder* feeder_ = nullptr;
  TProgramPrefs prefs_;
  TBatchProcOptions naming_;
  TSourceReplacement replacement_;
  QString openDir_;
  QString saveDir_;
  // Naming changes so far: the settings the engine gets carry it, so that
  // an option change does not make a naming change forgotten.
  int namingChanges_ = 0;

  TMainActions* actions_ = nullptr;
  TFileListModel* model_ = nullptr;
  TFileListView* list_ = nullptr;
  TStatusDisplay* status_ = nullptr;
  TOptionsPanel* options_ = nullptr;
  TSourcePanel* source_ = nullptr;
  TResultDisplay* result_ = nullptr;
  TPopupComboBox* profileBox_ = nullptr;
  QTabWidget* pages_ = nullptr;
  TNamingPanel* namingPage_ = nullptr;
  TProfileChooser* profiles_ = nullptr;
  TViewOptions* view_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QScrollArea* lowerScroll_ = nullptr;
  bool splitterPending_ = false;  // no stored sizes: sized at the first show
  bool columnsPending_ = false;   // no stored widths: fitted at the first show

  QPointer<QWidget> splash_;
  QStringList commandLine_;
  bool commandLinePending_ = false;
  bool firstPassPending_ = true;
  int startCounter_ = 0;
  bool libraryMissing_ = false;
  bool libraryWarned_ = false;
  QString libraryError_;
  bool closeWhenIdle_ = false;
  bool askingToClose_ = false;  // the question on closing during a run is open
  // QNB_REPORT set: the file list and the status text go to standard output
  // as they change ("files: a|b", "status: text"), for scripts and tests.
  bool report_ = false;
  QString reportedStatus_;
};

}  // namespace qnb
