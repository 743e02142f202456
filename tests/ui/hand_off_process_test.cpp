// Two real window processes: a start with a file name while an instance
// runs hands the name to it and ends; a start without names opens a window
// of its own. Private runtime and settings folders keep the user's instance
// and settings out of it.
#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"

namespace qnbtest {
namespace {

const QString kProgram = QStringLiteral(QNB_BINARY_DIR "/app/quenbrel");

class HandOffProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowApp();
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // No quick-start guide and no question at start: nothing may open a browser.
    fs::create_directories(dir / "config" / "Halvorix");
    std::ofstream(dir / "config" / "Halvorix" / "QNB.conf")
        << "[General]\nStartCtr=3\nShowGetStarted=1\n";
    env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "runtime").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    env.insert("QNB_REPORT", "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
  }

  void TearDown() override {
    for (QProcess* p : {&first, &second, &third}) {
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(10000)) p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  void Start(QProcess& p, const QStringList& args) {
    p.setProcessEnvironment(env);
    p.setProgram(kProgram);
    p.setArguments(args);
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
  }

  // Waits for a line of the window's report that contains the text.
  bool WaitForReport(QProcess& p, QString& seen, const QString& text) {
    return WaitUntil(
        [&] {
          seen += QString::fromUtf8(p.readAllStandardOutput());
          return seen.contains(text);
        },
        kListWaitMs);
  }

  TempDir dir;
  QProcessEnvironment env;
  QProcess first, second, third;
};

TEST_F(HandOffProcessTest, SecondStartHandsItsFileToTheRunningInstance) {
  const fs::path a = dir / "first.wav";
  const fs::path b = dir / "second one+.wav";
  fs::copy_file(ToneWav(0.5), a);
  fs::copy_file(ToneWav(0.5), b);
  Start(first, {QString::fromStdString(a.string())});
  QString seen;
  ASSERT_TRUE(WaitForReport(first, seen, "files: " + QString::fromStdString(a.string())))
      << seen.toStdString();

  // A relative name: the running instance works in another folder.
  second.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  Start(second, {"second one+.wav"});
  ASSERT_TRUE(second.waitForFinished(kListWaitMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).isEmpty());
  ASSERT_TRUE(WaitForReport(
      first, seen,
      "files: " + QString::fromStdString(a.string()) + "|" + QString::fromStdString(b.string())))
      << seen.toStdString();

  // Without names a new window always starts, even with one running.
  Start(third, {});
  QString thirdSeen;
  EXPECT_TRUE(WaitForReport(third, thirdSeen, "status: No open files")) << thirdSeen.toStdString();
  EXPECT_EQ(third.state(), QProcess::Running);
}

}  // namespace
}  // namespace qnbtest
