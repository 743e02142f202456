#include "ui/profiles/ProfileChooser.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCollator>
#include <QIcon>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <optional>

#include "engine/ProfileFile.h"
#include "ui/profiles/ProfileTip.h"
#include "ui/settings/ProgramPrefs.h"
#include "ui/widgets/PopupComboBox.h"

namespace qnb {

namespace {

constexpr int kBoxMinimumChars = 15;
constexpr int kBoxMaximumChars = 40;

QStringList ProfileFilters() {
  return {QStringLiteral("Audio Compression Profiles (*.acp)"), QStringLiteral("All files (*)")};
}

// The naming counter is the engine's business, not a profile's.
bool SameSettings(TComprParams a, TComprParams b) {
  a.NamingCounter = b.NamingCounter = 0;
  return !SettingsDiffer(a, b);
}

}  // namespace

TProfileChooser::TProfileChooser(TProfileFolders folders, TProgramPrefs& prefs,
                                 const TDesktopHooks& hooks, QWidget* window, TWiring wiring)
    : QObject(window),
      folders_(std::move(folders)),
      prefs_(prefs),
      hooks_(hooks),
      window_(window),
      wiring_(std::move(wiring)) {}

void TProfileChooser::Attach(TPopupComboBox* box, QMenu* toolbarMenu, QMenu* fileMenu) {
  box_ = box;
  toolbarMenu_ = toolbarMenu;
  fileMenu_ = fileMenu;
  box_->setObjectName(QStringLiteral("ProfileCombo"));
  // The entries have no icons: the room the box keeps for one goes to the
  // names, so that the box still fits the toolbar of a small window.
  box_->setIconSize(QSize(0, 0));
  connect(box_, &TPopupComboBox::aboutToPopup, this, &TProfileChooser::Rebuild);
  connect(box_, &QComboBox::activated, this, [this](int index) { Choose(box_->itemText(index)); });
  connect(toolbarMenu_, &QMenu::aboutToShow, this, &TProfileChooser::Rebuild);
  connect(fileMenu_, &QMenu::aboutToShow, this, &TProfileChooser::Rebuild);
  Rebuild();
}

QStringList TProfileChooser::Names() const {
  QStringList names;
  for (const TProfileEntry& e : entries_) names << e.Name;
  return names;
}

void TProfileChooser::Rebuild() {
  entries_ = folders_.List();
  // One order in the box and the menus: by name, as people read them.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&collator](const TProfileEntry& a, const TProfileEntry& b) {
                     return collator.compare(a.Name, b.Name) < 0;
                   });
  tips_.clear();
  for (const TProfileEntry& entry : entries_) {
    const TProfileRead profile = ReadProfile(entry.Path.toStdString());
    tips_ << (profile.Ok ? ProfileTip(profile.Params) : QString::fromStdString(profile.Error));
  }
  RebuildMenus();
  RebuildBox();
}

void TProfileChooser::RebuildMenus() {
  qDeleteAll(actions_);
  actions_.clear();
  const QIcon icon(QStringLiteral(":/icons/profile.svg"));
  const bool markDefault = prefs_.InitComprParams != ipDefaults;
  // The entries go before whatever the menus hold besides them, in list order.
  QAction* const toolbarFirst = toolbarMenu_ ? toolbarMenu_->actions().value(0) : nullptr;
  QAction* const fileFirst = fileMenu_ ? fileMenu_->actions().value(0) : nullptr;
  for (int i = 0; i < entries_.size(); ++i) {
    const TProfileEntry& entry = entries_[i];
    auto* action = new QAction(icon, entry.Name, this);
    action->setStatusTip(QLatin1String(kProfileHint));
    action->setToolTip(tips_.value(i, entry.Name));
    if (markDefault && entry.Name == prefs_.NameDefProfile) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    const QString name = entry.Name;
    connect(action, &QAction::triggered, this, [this, name] { Choose(name); });
    if (toolbarMenu_) toolbarMenu_->insertAction(toolbarFirst, action);
    if (fileMenu_) fileMenu_->insertAction(fileFirst, action);
    actions_ << action;
  }
}

void TProfileChooser::RebuildBox() {
  if (!box_) return;
  const QString shown = box_->currentIndex() >= 0 ? box_->currentText() : QString();
  const QSignalBlocker blocker(box_);
  box_->clear();
  box_->addItems(Names());
  int widest = 0;
  for (int i = 0; i < entries_.size(); ++i) {
    box_->setItemData(i, tips_.value(i), Qt::ToolTipRole);
    widest = std::max(widest, box_->fontMetrics().horizontalAdvance(entries_[i].Name));
  }
  // Wide enough for the usual names (the box counts its width in widths of
  // "X"); a very long one is elided in the box and shown whole in its list.
  const int xWidth = std::max(1, box_->fontMetrics().horizontalAdvance(QLatin1Char('X')));
  box_->setMinimumContentsLength(
      std::clamp((widest + xWidth - 1) / xWidth, kBoxMinimumChars, kBoxMaximumChars));
  box_->view()->setMinimumWidth(box_->view()->sizeHintForColumn(0) +
                                box_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  box_->setCurrentIndex(shown.isEmpty() ? -1 : box_->findText(shown, Qt::MatchExactly));
}

std::optional<TProfileRead> TProfileChooser::Read(const QString& path, bool quiet) {
  TProfileRead profile = ReadProfile(path.toStdString());
  if (profile.Ok) return profile;
  // A profile that vanished is skipped silently; a damaged one is not applied.
  if (!profile.Missing && !quiet)
    Warn(QStringLiteral("Cannot load the profile \"%1\": %2")
             .arg(path, QString::fromStdString(profile.Error)));
  return std::nullopt;
}

void TProfileChooser::ApplyRead(const TProfileRead& profile) {
  wiring_.Apply(profile.Params);
  if (profile.NamePattern && wiring_.ApplyNamePattern)
    wiring_.ApplyNamePattern(*profile.NamePattern);
}

QString TProfileChooser::PathOf(const QString& name) const {
  const QString path = folders_.PathOf(name);
  if (!path.isEmpty()) return path;
  // Listed, and no longer a profile: reading it tells what it became.
  for (const TProfileEntry& entry : entries_)
    if (entry.Name == name) return entry.Path;
  return {};
}

bool TProfileChooser::Choose(const QString& name, bool quiet) {
  const QString path = PathOf(name);
  const std::optional<TProfileRead> profile = path.isEmpty() ? std::nullopt : Read(path, quiet);
  if (!profile) {
    // The box shows what is applied, and this profile was not.
    if (box_ && box_->currentIndex() >= 0 && box_->currentText() == name) box_->setCurrentIndex(-1);
    return false;
  }
  // The chosen profile first, so that applying it keeps the box's selection.
  chosen_ = profile->Params;
  ApplyRead(*profile);
  if (box_) {
    if (box_->findText(name, Qt::MatchExactly) < 0) Rebuild();
    box_->setCurrentIndex(box_->findText(name, Qt::MatchExactly));
  }
  if (prefs_.InitComprParams == ipLastProfile) prefs_.NameDefProfile = name;
  return true;
}

void TProfileChooser::ApplyStartProfile() {
  if (prefs_.InitComprParams != ipLastProfile && prefs_.InitComprParams != ipNamedProfile) return;
  if (!prefs_.NameDefProfile.isEmpty()) Choose(prefs_.NameDefProfile, true);
}

void TProfileChooser::LoadFrom() {
  TFileDialogSpec spec;
  spec.Title = QStringLiteral("Open Profile...");
  spec.Folder = DialogFolder();
  spec.Filters = ProfileFilters();
  const QString path = hooks_.chooseFile(window_, spec);
  if (path.isEmpty()) return;
  // The chosen profile stays as it was: the box's selection goes when the
  // loaded settings differ from it.
  if (const std::optional<TProfileRead> profile = Read(path, false)) ApplyRead(*profile);
}

void TProfileChooser::Save() {
  TFileDialogSpec spec;
  spec.Save = true;
  spec.Title = QStringLiteral("Save Profile...");
  spec.Folder = DialogFolder();
  spec.Filters = ProfileFilters();
  spec.DefaultSuffix = QLatin1String(kProfileExtension);
  const QString path = hooks_.chooseFile(window_, spec);
  if (path.isEmpty()) return;
  const std::optional<std::string> pattern =
      wiring_.CurrentNamePattern ? wiring_.CurrentNamePattern() : std::nullopt;
  const std::string error = WriteProfile(path.toStdString(), wiring_.Current(), pattern);
  if (!error.empty()) {
    Warn(QStringLiteral("Cannot save the profile \"%1\": %2")
             .arg(path, QString::fromStdString(error)));
    return;
  }
  Rebuild();
}

void TProfileChooser::SettingsChanged(const TComprParams& current) {
  if (box_ && box_->currentIndex() >= 0 && !SameSettings(chosen_, current))
    box_->setCurrentIndex(-1);
}

QString TProfileChooser::DialogFolder() const { return folders_.SaveFolder(); }

void TProfileChooser::Warn(const QString& text) {
  if (hooks_.showWarning) hooks_.showWarning(window_, text);
}

}  // namespace qnb
