#include "ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/CommLib.h"
#include "common/InstanceHandOff.h"
#include "common/Settings.h"
#include "engine/CodecMap.h"
#include "engine/ComprEngine.h"
#include "engine/FFEncoderPort.h"
#include "ui/FileFeeder.h"
#include "ui/HelpLinks.h"
#include "ui/InfoCBox.h"
#include "ui/KeepAwake.h"
#include "ui/MainActions.h"
#include "ui/MessageBoxes.h"
#include "ui/Resources.h"
#include "ui/StatusDisplay.h"
#include "ui/ViewOptions.h"
#include "ui/desktop/RunNotices.h"
#include "ui/models/FileListModel.h"
#include "ui/panels/NamingPanel.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/ResultDisplay.h"
#include "ui/panels/SourcePanel.h"
#include "ui/profiles/ProfileChooser.h"
#include "ui/widgets/FileListView.h"
#include "ui/widgets/PopupComboBox.h"

namespace qnb {

namespace {

constexpr int kRunEndWaitMs = 30000;
const char* const kGettingStartedQuestion =
    "Would you like to see the \"Getting Started\" dialog?\r\n";

// "ComprPriority" (0 lowest .. 4 highest, 2 normal) as a nice value.
int NiceOfPriority(int priority) {
  switch (priority) {
    case 0:
      return 19;
    case 1:
      return 10;
    case 3:
      return -5;
    case 4:
      return -10;
    default:
      return 0;
  }
}

}  // namespace

TMainForm::TMainForm(TDesktopHooks hooks, std::unique_ptr<TEncoderPort> port, QWidget* parent)
    : QMainWindow(parent), hooks_(std::move(hooks)) {
  InitUiResources();
  // The hand-off receiver of a second instance.
  textCmd_ = new TTextCmd(this);
  connect(textCmd_, &TTextCmd::TextReceived, this, &TMainForm::OnHandOff);
  textCmd_->Listen(hooks_.handOffServerName.isEmpty() ? HandOffServerName()
                                                      : hooks_.handOffServerName);

  report_ = qEnvironmentVariableIsSet("QNB_REPORT");
  programFolder_ = WithTrailingSlash(QCoreApplication::applicationDirPath());
  setWindowTitle(QStringLiteral("%1 2021").arg(QLatin1String(kProductName)));
  setWindowIcon(QIcon(QStringLiteral(":/icons/quenbrel.svg")));

  settings_ = OpenSettingsStore();
  ReadStoredSettings();

  if (!port) port = std::make_unique<TFFEncoderPort>();
  engine_ = std::make_unique<TComprEngine>(programFolder_.toStdString(), std::move(port));
  if (NiceOfPriority(prefs_.ComprPriority) != 0)
    engine_->SetThreadNice(NiceOfPriority(prefs_.ComprPriority));
  engine_->SetCodecMap(DefaultCodecMapLines());
  libraryError_ = QString::fromStdString(engine_->LibraryError());
  libraryMissing_ = !libraryError_.isEmpty();
  changes_ = new TChangeRelay(
      kEngineRefreshMs, [this] { ShowEngineChanges(); }, this);
  engine_->SetOnChanged([relay = changes_](bool runEnded) { relay->Tell(runEnded); });

  keepAwake_ = std::make_unique<TKeepAwake>();
  runNotices_ = new TRunNotices(hooks_.openUrl, QDBusConnection::sessionBus(), this);
  feeder_ = new TFileFeeder(*engine_, this);
  feeder_->Pending().SetLeftOutFolders([this] {
    return naming_.DestFolder.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{naming_.DestFolder};
  });
  connect(feeder_, &TFileFeeder::fileAdded, this, [this] { RefreshStatus(true); });
  connect(feeder_, &TFileFeeder::addFailed, this, &TMainForm::OnLibraryMissing);

  actions_ = new TMainActions(this);
  BuildLayout();
  ConnectCommands();
  ApplyStoredSettings();
  // The controls' settings are the engine's from the start.
  engine_->ApplySettings(CurrentParams());
  RefreshStatus(true);
  if (libraryMissing_) DisableAllButExit();
}

TMainForm::~TMainForm() {
  shuttingDown_ = true;
  engine_->SetOnChanged({});
  SaveSettings();
  WaitForRunEnd();
  delete feeder_;
  feeder_ = nullptr;
  engine_->Terminate();
  engine_->WaitFor();
  engine_.reset();
  delete textCmd_;
  textCmd_ = nullptr;
  setAcceptDrops(false);
  keepAwake_.reset();
  settings_.reset();
}

void TMainForm::BuildLayout() {
  model_ = new TFileListModel(this);
  list_ = new TFileListView(model_, actions_->FileListMenu);
  status_ = new TStatusDisplay(statusBar());
  options_ = new TOptionsPanel;
  options_->AddOptionsMenus(actions_->OptionsMenu);
  actions_->FinishOptionsMenu();
  source_ = new TSourcePanel;
  result_ = new TResultDisplay;

  // The results page and the naming page beside it.
  auto* resultsPage = new QWidget;
  auto* resultsLayout = new QVBoxLayout(resultsPage);
  resultsLayout->addWidget(result_);
  resultsLayout->addStretch();
  namingPage_ = new TNamingPanel(hooks_.chooseFolder);
  namingPage_->SetFallbackFolder([this] { return SelectedSourceFolder(); });
  pages_ = new QTabWidget;
  pages_->addTab(resultsPage, QStringLiteral(" Compression Results  "));
  pages_->addTab(namingPage_, QStringLiteral(" Result File Name Options "));
  // The pages are reached from anywhere in the window, as in tabbed programs.
  for (const auto& [key, step] : {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    connect(shortcut, &QShortcut::activated, this, [this, step = step] {
      pages_->setCurrentIndex((pages_->currentIndex() + step + pages_->count()) % pages_->count());
    });
  }

  auto* panels = new QWidget;
  auto* right = new QVBoxLayout;
  right->addWidget(source_);
  right->addWidget(pages_, 1);
  auto* bottom = new QHBoxLayout(panels);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(options_, 1);
  bottom->addLayout(right, 1);
  // On a small screen the panels scroll rather than push the window past it.
  lowerScroll_ = new QScrollArea;
  lowerScroll_->setObjectName(QStringLiteral("LowerPanels"));
  lowerScroll_->setWidget(panels);
  lowerScroll_->setWidgetResizable(true);
  lowerScroll_->setFrameShape(QFrame::NoFrame);
  lowerScroll_->setMinimumHeight(0);

  auto* lower = new QWidget;
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(status_);
  lowerLayout->addWidget(lowerScroll_, 1);

  // The list keeps a few rows; the panels below give way.
  list_->setMinimumHeight(list_->horizontalHeader()->sizeHint().height() +
                          kListMinimumRows * list_->verticalHeader()->defaultSectionSize() +
                          2 * list_->frameWidth());
  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->setObjectName(QStringLiteral("ListSplitter"));
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(list_);
  splitter_->addWidget(lower);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->addWidget(splitter_);
  setCentralWidget(central);

  // The profile box, filled by the profile list.
  profileBox_ = new TPopupComboBox;
  profileBox_->setMinimumContentsLength(15);
  profileBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  profileBox_->setToolTip(QStringLiteral("Compression profile"));
  auto* profileLabel = new QLabel(QStringLiteral(" &Profile: "));
  profileLabel->setBuddy(profileBox_);
  actions_->MainToolBar->addSeparator();
  actions_->MainToolBar->addWidget(profileLabel);
  actions_->MainToolBar->addWidget(profileBox_);

  const QString shipped =
      hooks_.profileFolder.isEmpty() ? ShippedProfileFolder(programFolder_) : hooks_.profileFolder;
  const QString user =
      hooks_.userProfileFolder.isEmpty() ? UserProfileFolder() : hooks_.userProfileFolder;
  profiles_ = new TProfileChooser(
      TProfileFolders(shipped, user), prefs_, hooks_, this,
      {[this](const TComprParams& p) { ApplyParams(p); }, [this] { return CurrentParams(); },
       [this](const std::string& pattern) { ApplyNamePattern(pattern); },
       [this]() -> std::optional<std::string> {
         if (!naming_.NameFromTags) return std::nullopt;
         return naming_.NamePattern;
       }});
  profiles_->Attach(profileBox_, actions_->ProfileMenu, actions_->FileProfileMenu);
  view_ = new TViewOptions(this, actions_->MainToolBar, actions_->ToolbarsMenu, prefs_);
  resize(kDesignWidth, kDesignHeight);
}

QComboBox* TMainForm::ProfileBox() { return profileBox_; }

void TMainForm::SetSplash(QWidget* splash) { splash_ = splash; }

void TMainForm::SetCommandLine(const QStringList& args) {
  commandLine_ = args;
  commandLinePending_ = !args.isEmpty();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (splitterPending_ || columnsPending_) centralWidget()->layout()->activate();
  if (splitterPending_) {
    splitterPending_ = false;
    SizeSplitter();
  }
  if (columnsPending_) {
    columnsPending_ = false;
    // Room for the vertical scroll bar that the first screenful of rows brings.
    const QScrollBar* rows = list_->verticalScrollBar();
    list_->FitColumns(list_->viewport()->width() -
                      (rows->isVisible() ? 0 : rows->sizeHint().width()));
  }
  if (firstPassPending_) QTimer::singleShot(0, this, &TMainForm::FirstIdlePass);
}

void TMainForm::FirstIdlePass() {
  if (!firstPassPending_) return;
  firstPassPending_ = false;
  if (!libraryMissing_) {
    setAcceptDrops(true);
    profiles_->ApplyStartProfile();
  }
  if (startCounter_ < kStartsWithGuide) OpenGettingStarted();
  if (splash_) {
    ForceForegroundWindow(this);
    splash_->close();
    splash_ = nullptr;
    if (startCounter_ >= kStartsWithGuide &&
        hooks_.showInfoBox(this, QString::fromLatin1(kGettingStartedQuestion), settings_.get(),
                           ibYesNo, QStringLiteral("ShowGetStarted")) == irYes)
      OpenGettingStarted();
  }
  if (libraryMissing_) OnLibraryMissing(libraryError_);
  if (commandLinePending_) {
    feeder_->Pending().AddCommandLine(commandLine_, [this](const QString& t) { Warn(t); });
    commandLinePending_ = false;
  }
  feeder_->Wake();
  ShowEngineChanges();
}

void TMainForm::ShowEngineChanges() {
  // Before the first pass the changes wait for it; it shows them.
  if (firstPassPending_ || shuttingDown_) return;
  const TEngineNotice notice = engine_->TakeNotifications();
  const TEngineSnapshot s = engine_->Snapshot(false);
  keepAwake_->Set(s.Running && !s.Paused && !s.StopPending && !s.Stopped);
  runNotices_->Observe(s, isActiveWindow(), [this] { return engine_->Snapshot(true).Jobs; });
  UpdateEnabling(s);
  if (notice.StateChanged || notice.ListChanged) RefreshStatus(notice.ListChanged);
  if (askingToClose_ && !s.Running && !s.StartPending) CloseTerminateQuestion();
  if (closeWhenIdle_) {
    if (s.Running && !s.StopPending && !s.Stopped) engine_->RequestStop();
    if (!s.Running && !s.StartPending) close();
  }
}

void TMainForm::UpdateEnabling(const TEngineSnapshot& s) {
  if (libraryMissing_) return;
  std::int64_t resultSize = 0;
  if (s.SelectedIndex >= 0 && s.Selected.State == jsDone && !s.Selected.ResultFile.empty())
    resultSize = QFileInfo(QString::fromStdString(s.Selected.ResultFile)).size();
  actions_->Apply(CommandEnabling(s, resultSize), s.Paused);
}

void TMainForm::RefreshStatus(bool rebuild) {
  const TEngineSnapshot s = engine_->Snapshot(rebuild);
  if (rebuild) RebuildFileList(s);
  status_->Refresh(s);
  result_->Refresh(s);
  UpdateEnabling(s);
  Report(s, rebuild);
  if (!s.Running && (s.RunState == jsAllDone || s.RunState == jsAllStopped) && isMinimized())
    BringApplicationToFront(this);
}

void TMainForm::Report(const TEngineSnapshot& s, bool rebuilt) {
  if (!report_) return;
  QTextStream out(stdout);
  if (rebuilt) {
    QStringList names;
    for (const TFileItem& job : s.Jobs) names << QString::fromStdString(job.SourceFile);
    out << "files: " << names.join(QLatin1Char('|')) << Qt::endl;
  }
  const QString status = status_->StatusText();
  if (status != reportedStatus_) out << "status: " << status << Qt::endl;
  reportedStatus_ = status;
}

void TMainForm::RebuildFileList(const TEngineSnapshot& s) {
  list_->BeginRebuild();
  model_->SetJobs(s.Jobs);
  // A selection of several rows that holds the engine's stays.
  if (list_->SelectedRow() != s.SelectedIndex) list_->SelectRow(s.SelectedIndex);
  ShowSample(s);
  list_->EndRebuild();
}

// The source panel and the example of names from tags follow the selected job.
void TMainForm::ShowSample(const TEngineSnapshot& s) {
  const bool selected = s.SelectedIndex >= 0;
  source_->ShowJob(selected ? &s.Selected : nullptr);
  namingPage_->SetSample(selected ? s.Selected.SourceFile : std::string(),
                         selected ? TagsOf(s.Selected) : TSourceTags());
}

void TMainForm::ShowSelection(const TEngineSnapshot& s) {
  ShowSample(s);
  result_->Refresh(s);
}

void TMainForm::Warn(const QString& text) { hooks_.showWarning(this, text); }

void TMainForm::OnHandOff(const QString& text) {
  feeder_->Pending().AddNames(SplitHandOffText(text), [this](const QString& t) { Warn(t); });
  feeder_->Wake();
  BringApplicationToFront(this);
}

void TMainForm::OnLibraryMissing(const QString& reason) {
  if (!libraryMissing_) {
    libraryMissing_ = true;
    libraryError_ = reason;
  }
  DisableAllButExit();
  if (libraryWarned_) return;
  libraryWarned_ = true;
  Warn(libraryError_);
}

void TMainForm::DisableAllButExit() {
  feeder_->Halt();
  actions_->DisableAllButExit();
  centralWidget()->setEnabled(false);
  profileBox_->setEnabled(false);
  setAcceptDrops(false);
}

void TMainForm::DropUrls(const QList<QUrl>& urls) {
  if (libraryMissing_) return;
  feeder_->Pending().AddNames(NamesOfDroppedUrls(urls), [this](const QString& t) { Warn(t); });
  feeder_->Wake();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  DropUrls(event->mimeData()->urls());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (!s.Running && !s.StartPending) {
    event->accept();
    return;
  }
  event->ignore();
  if (closeWhenIdle_ || askingToClose_) return;
  askingToClose_ = true;
  const bool yes = hooks_.askYesNo(this, QString::fromLatin1(kTerminateQuestion));
  askingToClose_ = false;
  const TEngineSnapshot now = engine_->Snapshot(false);
  // The run ended while the question was open (and closed it): nothing is
  // left to terminate, so the window closes as asked.
  if (!now.Running && !now.StartPending) {
    event->accept();
    return;
  }
  if (!yes) return;
  // The window closes when the engine tells that the run has ended.
  closeWhenIdle_ = true;
  engine_->RequestStop();
}

void TMainForm::WaitForRunEnd() {
  // Stops the run and waits for the engine to tell its end, so that the
  // jobs' results are settled before the engine goes.
  QEventLoop loop;
  const auto check = [this, &loop] {
    engine_->TakeNotifications();
    const TEngineSnapshot now = engine_->Snapshot(false);
    if (now.Running && !now.StopPending && !now.Stopped) engine_->RequestStop();
    if (!now.Running && !now.StartPending) loop.quit();
  };
  engine_->SetOnChanged(
      [&loop, &check](bool) { QMetaObject::invokeMethod(&loop, check, Qt::QueuedConnection); });
  QTimer::singleShot(kRunEndWaitMs, &loop, &QEventLoop::quit);
  QMetaObject::invokeMethod(&loop, check, Qt::QueuedConnection);
  loop.exec();
  engine_->SetOnChanged({});
}

void TMainForm::CloseTerminateQuestion() {
  for (QMessageBox* box : findChildren<QMessageBox*>())
    if (box->text() == QLatin1String(kTerminateQuestion)) box->done(QMessageBox::No);
}

QMenu* TMainForm::createPopupMenu() { return view_->NewContextMenu(this); }

}  // namespace qnb
