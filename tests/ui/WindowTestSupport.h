// Support for the tests of the real window: a QApplication on the offscreen
// platform with a private settings store and runtime folder, a recorder of
// what the window asks of the desktop, and a fixture that shows a window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "Fixtures.h"
#include "common/Settings.h"
#include "engine/ComprEngine.h"
#include "engine/RunTexts.h"
#include "ui/DesktopHooks.h"
#include "ui/InfoCBox.h"
#include "ui/MainForm.h"
#include "ui/StatusDisplay.h"
#include "ui/models/FileListModel.h"

namespace qnbtest {

// Generous bounds: the machine may be loaded by other builds.
inline constexpr int kListWaitMs = 30000;
inline constexpr int kRunWaitMs = 120000;

// The test process's own settings store and runtime folder, so that no test
// meets the user's settings or a running instance.
inline const fs::path& PrivateHome() {
  static TempDir* home = [] {
    auto* dir = new TempDir;
    fs::create_directories(dir->path() / "config");
    fs::create_directories(dir->path() / "runtime");
    fs::create_directories(dir->path() / "data");
    fs::permissions(dir->path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir->path() / "config").string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir->path() / "runtime").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir->path() / "data").string()));
    return dir;
  }();
  return home->path();
}

inline void EnsureWindowApp() {
  PrivateHome();
  static int argc = 1;
  static char name[] = "qnb_tests_ui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// What the window asked of the desktop and the user.
struct DesktopRecord {
  std::vector<QUrl> opened;
  std::vector<QUrl> helpPages;  // shown in the help window
  bool openFails = false;       // no application takes what is opened
  std::vector<QString> warnings;
  std::vector<QString> questions;
  std::vector<QString> infoBoxes;
  std::vector<QString> infoSettings;  // the setting name of each info box
  std::vector<qnb::TFileDialogSpec> fileDialogs;
  std::vector<QString> folderDialogs;  // their start folders
  bool answerYes = false;              // the answer to the Yes/No questions
  int infoAnswer = qnb::irNo;
  QString fileAnswer;    // the file dialogs' answer (empty: cancelled)
  QString folderAnswer;  // the folder dialog's answer (empty: cancelled)
  // Drives a modal dialog instead of running it; returns its result. Unset:
  // the dialog is cancelled.
  std::function<int(QDialog*)> dialogDriver;
  // Answers the Yes/No questions instead of answerYes when set.
  std::function<bool(QWidget*, const QString&)> askDriver;

  qnb::TDesktopHooks Hooks(const QString& serverName) {
    qnb::TDesktopHooks hooks;
    hooks.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return !openFails;
    };
    hooks.showHelp = [this](QWidget*, const QUrl& page) { helpPages.push_back(page); };
    hooks.askYesNo = [this](QWidget* owner, const QString& text) {
      questions.push_back(text);
      return askDriver ? askDriver(owner, text) : answerYes;
    };
    hooks.showWarning = [this](QWidget*, const QString& text) { warnings.push_back(text); };
    hooks.showInfoBox = [this](QWidget*, const QString& text, QSettings*, int,
                               const QString& setting) {
      infoBoxes.push_back(text);
      infoSettings.push_back(setting);
      return infoAnswer;
    };
    hooks.chooseFile = [this](QWidget*, const qnb::TFileDialogSpec& spec) {
      fileDialogs.push_back(spec);
      return fileAnswer;
    };
    hooks.chooseFolder = [this](QWidget*, const QString& start) {
      folderDialogs.push_back(start);
      return folderAnswer;
    };
    hooks.runDialog = [this](QDialog* dialog) {
      return dialogDriver ? dialogDriver(dialog) : int(QDialog::Rejected);
    };
    hooks.handOffServerName = serverName;
    return hooks;
  }
};

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

// A shown window over the real encoder (or the given port) whose first idle
// pass has run.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowApp();
    // Every test starts from an empty settings store and profile folders
    // of its own.
    qnb::OpenSettingsStore()->clear();
    fs::create_directories(profiles);
  }
  void TearDown() override {
    if (window) {
      // A test that left a run going answers the closing question with Yes.
      desk.answerYes = true;
      window.reset();
    }
  }

  void Open(std::unique_ptr<qnb::TEncoderPort> port = nullptr,
            const QStringList& commandLine = {}) {
    static int windows = 0;
    const QString server = QString::fromStdString(
        (PrivateHome() / "runtime" / ("handoff-" + std::to_string(++windows))).string());
    qnb::TDesktopHooks hooks = desk.Hooks(server);
    hooks.profileFolder = QString::fromStdString(profiles.string());
    hooks.userProfileFolder = QString::fromStdString(userProfiles.string());
    window = std::make_unique<qnb::TMainForm>(hooks, std::move(port));
    window->SetCommandLine(commandLine);
    window->show();
    ASSERT_TRUE(WaitUntil([this] { return window->FirstPassDone(); }, kListWaitMs));
    // The quick-start guide of the first starts is not what the tests look at.
    desk.helpPages.clear();
  }

  qnb::TEngineSnapshot View() const { return window->Engine().Snapshot(true); }

  // Waits until the list shows `rows` jobs and no name waits to be added.
  bool WaitForRows(int rows);
  // Waits until the engine has no run and the window has shown its result.
  bool WaitForRunEnd();

  TempDir dir;
  TempDir profileHome;  // apart from dir, whose files some tests count
  fs::path profiles = profileHome / "Profiles";
  fs::path userProfiles = profileHome / "user" / "Profiles";
  DesktopRecord desk;
  std::unique_ptr<qnb::TMainForm> window;
};

inline bool WindowTest::WaitForRows(int rows) {
  return WaitUntil([&] { return window->FileList().rowCount() == rows && View().JobCount == rows; },
                   kListWaitMs);
}

inline bool WindowTest::WaitForRunEnd() {
  return WaitUntil(
      [&] {
        const qnb::TEngineSnapshot s = window->Engine().Snapshot(false);
        return !s.Running && !s.StartPending && !window->Status().ProgressShown() &&
               window->Status().StatusText().toStdString() == qnb::IdleStatusLine(s).Text;
      },
      kRunWaitMs);
}

}  // namespace qnbtest
