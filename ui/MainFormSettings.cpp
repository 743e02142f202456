// The main window's stored settings: read at creation, written at
// destruction, in a fixed order; and the naming options' page and dialogs.
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>

#include "common/CommLib.h"
#include "common/Settings.h"
#include "engine/ComprEngine.h"
#include "ui/HelpLinks.h"
#include "ui/MainActions.h"
#include "ui/MainForm.h"
#include "ui/ViewOptions.h"
#include "ui/dialogs/BatchOptionsForm.h"
#include "ui/dialogs/PrefsForm.h"
#include "ui/models/FileListModel.h"
#include "ui/panels/NamingPanel.h"
#include "ui/panels/ResultDisplay.h"
#include "ui/profiles/ProfileChooser.h"
#include "ui/widgets/FileListView.h"

namespace qnb {

namespace {

const char* const kToolbarLayout = "Toolbars/Layout";
const char* const kSplitterLayout = "MainSplitter";
constexpr int kToolbarLayoutVersion = 1;
// Room for the window manager's frame, which is not known before the
// window is shown: a title bar and thin borders.
const QMargins kFrameAllowance(4, 32, 4, 4);

QString S(const char* name) { return QString::fromLatin1(name); }
QString ColumnKey(int column) { return QStringLiteral("FileColWidth%1").arg(column); }

QRect AvailableArea(const QPoint& at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The design size, centred on the screen.
QRect CentredDesignRect(const QRect& area) {
  QRect r(0, 0, kDesignWidth, kDesignHeight);
  r.moveCenter(area.center());
  return r;
}

}  // namespace

QRect FitIntoArea(const QRect& wanted, const QRect& area) {
  QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

void TMainForm::ReadStoredSettings() {
  QSettings* store = settings_.get();
  // Each record falls back to its own defaults.
  prefs_ = ReadProgramPrefs(store);
  naming_ = ReadNamingOptions(store);
  startCounter_ = ReadSetting(store, S("StartCtr"), 0);
  openDir_ = ReadSetting(store, S("OpenDir"), QString());
  saveDir_ = ReadSetting(store, S("SaveDir"), QString());
}

void TMainForm::ApplyStoredSettings() {
  QSettings* store = settings_.get();
  if (prefs_.SaveToolbarsPos) {
    const QByteArray layout =
        QByteArray::fromBase64(ReadSetting(store, S(kToolbarLayout), QString()).toLatin1());
    if (!layout.isEmpty()) restoreState(layout, kToolbarLayoutVersion);
  }
  PlaceWindow();
  view_->Apply();
  QHeaderView* header = list_->horizontalHeader();
  columnsPending_ = true;
  for (int column = 0; column < TFileListModel::colCount; ++column) {
    const int width = ReadSetting(store, ColumnKey(column), 0);
    if (width > 0) header->resizeSection(column, width);
    if (width > 0) columnsPending_ = false;
  }
  namingPage_->ShowOptions(naming_);
}

void TMainForm::PlaceWindow() {
  QRect area = AvailableArea(QPoint());
  QRect wanted = CentredDesignRect(area);
  bool maximized = false;
  // The first start opens at the design place.
  if (prefs_.ParamsSaved) {
    QSettings* store = settings_.get();
    if (prefs_.SaveWindowPos) {
      const QPoint at(ReadSetting(store, S("MainFormLeft"), wanted.left()),
                      ReadSetting(store, S("MainFormTop"), wanted.top()));
      // A place on a screen that is gone keeps the design place.
      if (QGuiApplication::screenAt(at + QPoint(40, 20))) {
        wanted.moveTopLeft(at);
        area = AvailableArea(at + QPoint(40, 20));
      }
    }
    if (prefs_.SaveWindowSize) {
      // A size of nothing (0 or less) would leave a window too small to find.
      const int width = ReadSetting(store, S("MainFormWidth"), kDesignWidth);
      const int height = ReadSetting(store, S("MainFormHeight"), kDesignHeight);
      wanted.setSize(QSize(width > 0 ? width : kDesignWidth, height > 0 ? height : kDesignHeight));
      maximized = ReadSetting(store, S("MainFormMaximized"), false);
    }
  }
  // Whatever was stored or designed, the whole window, frame included, fits
  // the screen's free area.
  const QRect fitted = FitIntoArea(wanted, area - kFrameAllowance);
  resize(fitted.size());
  move(fitted.topLeft());  // the frame's place, as pos() gives it back
  // The normal place and size stay behind the maximized window.
  if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
  RestoreSplitter();
}

void TMainForm::RestoreSplitter() {
  const QByteArray state = QByteArray::fromBase64(
      ReadSetting(settings_.get(), S(kSplitterLayout), QString()).toLatin1());
  splitterPending_ = state.isEmpty() || !splitter_->restoreState(state);
}

void TMainForm::SizeSplitter() {
  // The panels get what they ask for; the list the rest, a few rows at least.
  const int total = splitter_->height();
  const int lower = std::min(splitter_->widget(1)->sizeHint().height(),
                             std::max(0, total - list_->minimumHeight()));
  splitter_->setSizes({total - lower, lower});
}

void TMainForm::SaveSettings() {
  QSettings* store = settings_.get();
  WriteProgramPrefs(store, prefs_);
  WriteNamingOptions(store, naming_);
  WriteSetting(store, S(kToolbarLayout),
               QString::fromLatin1(saveState(kToolbarLayoutVersion).toBase64()));
  WriteSetting(store, S(kSplitterLayout), QString::fromLatin1(splitter_->saveState().toBase64()));
  const Qt::WindowStates state = windowState();
  WriteSetting(store, S("MainFormMaximized"), bool(state & Qt::WindowMaximized));
  // The start counter counts the first starts only.
  if (startCounter_ < kStartsWithGuide) WriteSetting(store, S("StartCtr"), startCounter_ + 1);
  if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
    WriteSetting(store, S("MainFormTop"), pos().y());
    WriteSetting(store, S("MainFormLeft"), pos().x());
    WriteSetting(store, S("MainFormWidth"), width());
    WriteSetting(store, S("MainFormHeight"), height());
  }
  WriteSetting(store, S("OpenDir"), openDir_);
  WriteSetting(store, S("SaveDir"), saveDir_);
  const QHeaderView* header = list_->horizontalHeader();
  for (int column = 0; column < TFileListModel::colCount; ++column)
    WriteSetting(store, ColumnKey(column), header->sectionSize(column));
  store->sync();
}

void TMainForm::NamingChanged() {
  // Finished jobs count as changed: their results would get other names.
  ++namingChanges_;
  TComprParams params = engine_->CurrentSettings();
  params.NamingCounter = namingChanges_;
  engine_->ApplySettings(params);
  const TEngineSnapshot s = engine_->Snapshot(false);
  result_->Refresh(s);
  UpdateEnabling(s);
}

void TMainForm::OnDestinationChanged() {
  namingPage_->TakeDestination(naming_);
  namingPage_->ShowOptions(naming_);
  NamingChanged();
}

void TMainForm::ApplyNamePattern(const std::string& pattern) {
  naming_.NameFromTags = true;
  naming_.NamePattern = pattern;
  namingPage_->ShowOptions(naming_);
  NamingChanged();
}

void TMainForm::OnNamePatternChanged() {
  namingPage_->TakeNamePattern(naming_);
  NamingChanged();
}

QString TMainForm::SelectedSourceFolder() const {
  const TEngineSnapshot s = engine_->Snapshot(false);
  if (s.SelectedIndex < 0) return {};
  return QFileInfo(QString::fromStdString(s.Selected.SourceFile)).absolutePath();
}

void TMainForm::OpenBatchOptions() {
  const TEngineSnapshot s = engine_->Snapshot(false);
  TBatchOptionsInput input;
  input.Options = naming_;
  input.ProfileNames = profiles_->Names();
  if (s.SelectedIndex >= 0) {
    input.SampleSource = QString::fromStdString(s.Selected.SourceFile);
    input.SampleTags = TagsOf(s.Selected);
  }
  input.FallbackFolder = openDir_;
  input.ProfilePath = [this](const QString& name) { return profiles_->Folders().PathOf(name); };
  input.OpenHelp = [this] { OpenHelp(htBatchOptions); };
  input.Store = settings_.get();
  TBatchOptionsForm form(input, hooks_, this);
  if (hooks_.runDialog(&form) == QDialog::Accepted) {
    naming_ = form.Options();
    replacement_.Confirmed(naming_, form.ReplaceSourceAgreed());
  }
  // Confirmed or not, the page shows the window's options again.
  namingPage_->ShowOptions(naming_);
  NamingChanged();
}

void TMainForm::OpenPreferences() {
  TPrefsForm form(
      prefs_, profiles_->Names(), [this] { OpenHelp(htPreferences); }, this);
  if (hooks_.runDialog(&form) != QDialog::Accepted) return;
  prefs_ = form.Prefs();
  WriteProgramPrefs(settings_.get(), prefs_);
  WriteNamingOptions(settings_.get(), naming_);
  settings_->sync();
  // The default profile is shown bold.
  if (!prefs_.NameDefProfile.isEmpty()) profiles_->Rebuild();
  view_->Apply();
}

}  // namespace qnb
