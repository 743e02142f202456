// The end-of-run notification and the dock entry's progress, against a
// private session bus with a stand-in notification service and a listener of
// the launcher-entry signal; and the texts of the notification.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <algorithm>
#include <fstream>
#include <set>

#include "WindowTestSupport.h"
#include "common/CommLib.h"
#include "ui/desktop/RunNotices.h"
#include "ui/desktop/RunSummary.h"

namespace qnbtest {
namespace {

// One recorded Notify call, with its arguments in the struct's field order. The timeout argument
// is dropped because no test checks it.
struct TNotification {
  QString app, icon, summary, body;
  uint replaces = 0;
  QStringList actions;
  QVariantMap hints;
};

// Exported in SetUp with ExportAllSlots at the notifications object path on the private bus, so
// the code under test reaches Notify there.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  std::vector<TNotification> shown;

 public slots:
  // Appends each call to shown and returns an id that counts from 101 upward: 101 for the first
  // call, 102 for the second. The first test waits for NotificationId to become 101.
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int /*timeout*/) {
    shown.push_back({app, icon, summary, body, replaces, actions, hints});
    return 100 + uint(shown.size());
  }
};

// Progress and visibility are read from one Update signal's property map. A key missing from the
// map reads as 0 or false, not as the defaults here.
struct TLauncherUpdate {
  QString app;
  double progress = -1;
  bool visible = false;
};

// Connected in SetUp to the launcher-entry Update signal from any sender and any path, so updates
// keeps every such signal in arrival order.
class LauncherListener : public QObject {
  Q_OBJECT

 public:
  std::vector<TLauncherUpdate> updates;

 public slots:
  void Update(const QString& app, const QVariantMap& properties) {
    updates.push_back({app, properties.value("progress").toDouble(),
                       properties.value("progress-visible").toBool()});
  }
};

// A snapshot of a run that is still going. The dock progress is expected as percent divided by
// 100, so 50 becomes 0.5.
qnb::TEngineSnapshot Running(int percent) {
  qnb::TEngineSnapshot s;
  s.Running = true;
  s.Progress.OverallPercent = percent;
  s.Progress.ElapsedSec = 1;
  return s;
}

// A finished run: 3 files, 2 succeeded, 3 MiB read and 1 MiB written, so the title reports 2 MiB
// saved. The elapsed seconds decide whether the run counts as long (30) or short (2).
qnb::TEngineSnapshot Ended(int elapsedSec) {
  qnb::TEngineSnapshot s;
  s.Progress.ElapsedSec = elapsedSec;
  s.Progress.FilesInRun = 3;
  s.Progress.FilesSucceeded = 2;
  s.Progress.RunSourceBytes = 3 * 1048576;
  s.Progress.RunResultBytes = 1048576;
  return s;
}

// An empty result suits open or failed jobs, which have no output file.
qnb::TFileItem Job(const std::string& source, std::uint8_t state, const std::string& result = {}) {
  qnb::TFileItem job;
  job.SourceFile = source;
  job.State = state;
  job.ResultFile = result;
  return job;
}

class RunNoticesTest : public ::testing::Test {
 protected:
  // Starts a dbus-daemon listening in the temp dir, with a policy that lets any name be owned and
  // any message be eavesdropped. It then opens two named connections: one serves the notifications
  // and hears launcher signals, and the other is handed to TRunNotices. The test is skipped
  // without dbus-daemon.
  void SetUp() override {
    EnsureWindowApp();
    if (!HaveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    const fs::path config = dir / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << dir.path().string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()),
                                 "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    // The daemon prints its address on stdout because of --print-address=1. Waiting for a whole
    // line keeps a partial address from being read.
    ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    services = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, "qnbtest-desktop"));
    ASSERT_TRUE(services->isConnected());
    ASSERT_TRUE(services->registerObject("/org/freedesktop/Notifications", &notifications,
                                         QDBusConnection::ExportAllSlots));
    // Owning the well-known name is what routes the notices object's Notify calls to the
    // notifications object.
    ASSERT_TRUE(services->registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(services->connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                  "Update", &launcher, SLOT(Update(QString, QVariantMap))));
    // The opener only records each URL and reports success, so the open-folder action can be
    // checked without a desktop.
    notices = std::make_unique<qnb::TRunNotices>(
        [this](const QUrl& url) {
          opened.push_back(url);
          return true;
        },
        QDBusConnection::connectToBus(address, "qnbtest-window"));
  }

  // The notices object is dropped first, before the connection names it and the listeners use are
  // disconnected and the daemon is killed. The services check covers a SetUp that skipped before
  // connecting.
  void TearDown() override {
    notices.reset();
    if (services) QDBusConnection::disconnectFromBus("qnbtest-desktop");
    QDBusConnection::disconnectFromBus("qnbtest-window");
    daemon.kill();
    daemon.waitForFinished(5000);
  }

  // A run of three files, two done into out/, one failed, observed at 0 %,
  // 50 % and its end.
  void Run(int elapsedSec, bool windowActive) {
    // Returns a copy of runJobs at each call, so the job list replaced before the last Observe is
    // the one seen at the end.
    const auto jobs = [&] { return runJobs; };
    notices->Observe(Running(0), windowActive, jobs);
    notices->Observe(Running(50), windowActive, jobs);
    // The run's outcome: two results in out and c.wav failed, so the summary names c.wav and the
    // folder /results/out.
    runJobs = {Job("/music/a.wav", qnb::jsDone, out + "/qnb_a.mp3"),
               Job("/music/b.wav", qnb::jsDone, out + "/qnb_b.mp3"),
               Job("/music/c.wav", qnb::jsError)};
    notices->Observe(Ended(elapsedSec), windowActive, jobs);
  }

  // Each ended run sends one update with progress hidden, so count is the number of runs that have
  // finished.
  bool WaitForHiddenProgress(std::size_t count) {
    return WaitUntil(
        [&] {
          return std::count_if(launcher.updates.begin(), launcher.updates.end(),
                               [](const TLauncherUpdate& u) { return !u.visible; }) ==
                 std::ptrdiff_t(count);
        },
        10000);
  }

  TempDir dir;
  QProcess daemon;
  QString address;
  std::unique_ptr<QDBusConnection> services;
  FakeNotifications notifications;
  LauncherListener launcher;
  std::unique_ptr<qnb::TRunNotices> notices;
  std::vector<QUrl> opened;
  // All three jobs start open, as they are while the run is going.
  std::vector<qnb::TFileItem> runJobs{Job("/music/a.wav", qnb::jsOpen),
                                      Job("/music/b.wav", qnb::jsOpen),
                                      Job("/music/c.wav", qnb::jsOpen)};
  std::string out = "/results/out";
};

TEST_F(RunNoticesTest, ALongRunInTheBackgroundEndsWithANotificationThatOpensTheFolder) {
  // A 30-second run with the window inactive is the case that notifies.
  Run(30, false);
  ASSERT_TRUE(WaitUntil([&] { return notifications.shown.size() == 1; }, 10000));
  const TNotification& n = notifications.shown.front();
  EXPECT_EQ(n.app, "Quenbrel");
  EXPECT_EQ(n.icon, "quenbrel");
  EXPECT_EQ(n.summary, "2 files compressed, saved " + qnb::FormatFileSize(2 * 1048576));
  EXPECT_EQ(n.body, "Failed: c.wav");
  EXPECT_TRUE(n.actions.contains("open-folder"));
  EXPECT_EQ(n.hints.value("desktop-entry").toString(), "quenbrel");
  // NotificationId is filled in only once the Notify reply arrives, hence the wait for the 101
  // returned above.
  ASSERT_TRUE(WaitUntil([&] { return notices->NotificationId() == 101; }, 10000));

  // The desktop reports the click on the action as a signal.
  QDBusMessage invoked = QDBusMessage::createSignal(
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
  // The id must equal the stored 101 for the click to count, and the action key picks opening the
  // folder.
  invoked << uint(101) << QString("open-folder");
  ASSERT_TRUE(services->send(invoked));
  ASSERT_TRUE(WaitUntil([&] { return opened.size() == 1; }, 10000));
  EXPECT_EQ(opened.front(), QUrl::fromLocalFile("/results/out"));
}

TEST_F(RunNoticesTest, TheDockEntryShowsProgressAndHidesItAtTheEnd) {
  Run(30, false);
  ASSERT_TRUE(WaitForHiddenProgress(1));
  // One update for each of the three Observe calls: progress 0, progress 0.5, then hidden.
  ASSERT_EQ(launcher.updates.size(), 3u);
  EXPECT_EQ(launcher.updates[0].app, "application://quenbrel.desktop");
  EXPECT_TRUE(launcher.updates[0].visible);
  EXPECT_DOUBLE_EQ(launcher.updates[0].progress, 0.0);
  EXPECT_TRUE(launcher.updates[1].visible);
  EXPECT_DOUBLE_EQ(launcher.updates[1].progress, 0.5);
  EXPECT_FALSE(launcher.updates[2].visible);
}

// A short run, or one that ends while the user looks at the window, ends
// quietly; the next long background run (the marker) is the only notification.
TEST_F(RunNoticesTest, AShortRunOrAnActiveWindowGetsNoNotification) {
  // First a 2-second background run, then a 30-second run with the window active; neither should
  // notify.
  for (const bool active : {false, true}) {
    Run(active ? 30 : 2, active);
    // Cleared so the next run's first observations see no leftover finished jobs.
    runJobs = {};
  }
  Run(30, false);
  // Three hidden updates mean all three runs ended before the notification is checked.
  ASSERT_TRUE(WaitForHiddenProgress(3));
  ASSERT_TRUE(WaitUntil([&] { return notifications.shown.size() == 1; }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return notices->NotificationId() != 0; }, 10000));
  // Zero means the quiet runs left no earlier notification for this one to replace.
  EXPECT_EQ(notifications.shown.front().replaces, 0u);
}

TEST(RunNoticesWithoutBus, NothingHappens) {
  EnsureWindowApp();
  int opened = 0;
  // A connection under a name that was never connected to any bus, so the notices object has no
  // bus to talk to.
  qnb::TRunNotices notices([&](const QUrl&) { return ++opened > 0; },
                           QDBusConnection(QStringLiteral("qnbtest-none")));
  int asked = 0;
  const auto jobs = [&] {
    ++asked;
    return std::vector<qnb::TFileItem>{};
  };
  notices.Observe(Running(10), false, jobs);
  notices.Observe(Ended(60), false, jobs);
  // The jobs callback is never called, and no id or folder opening follows.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(notices.NotificationId(), 0u);
  EXPECT_EQ(opened, 0);
}

struct TSummaryCase {
  const char* name;
  int succeeded;
  bool stopped;
  std::vector<qnb::TFileItem> jobs;
  // Sources that had already failed before this run; the body leaves them out.
  std::set<std::string> failedBefore;
  const char* title;
  const char* body;
  const char* folder;
};

// The saved size is 2 MiB read minus 1 MiB written, so 1 MiB, and runs with no successes use a
// size of 0.
TEST(RunSummary, SaysWhatWasCompressedFailedAndWhere) {
  const std::string saved = qnb::FormatFileSize(1048576).toStdString();
  const std::vector<TSummaryCase> cases = {
      {"one file",
       1,
       false,
       {Job("/m/a.wav", qnb::jsDone, "/out/qnb_a.mp3")},
       {},
       "1 file compressed, saved ",
       "",
       "/out"},
      {"results beside their sources",
       2,
       false,
       {Job("/m/x/a.wav", qnb::jsDone, "/m/x/qnb_a.mp3"),
        Job("/m/y/b.wav", qnb::jsDone, "/m/y/qnb_b.mp3")},
       {},
       "2 files compressed, saved ",
       "",
       "/m"},
      {"a failure of an earlier run is not named",
       1,
       false,
       {Job("/m/a.wav", qnb::jsDone, "/out/qnb_a.mp3"), Job("/m/old.wav", qnb::jsError),
        Job("/m/new.wav", qnb::jsError)},
       {"/m/old.wav"},
       "1 file compressed, saved ",
       "Failed: new.wav",
       "/out"},
      {"everything failed",
       0,
       false,
       {Job("/m/1.wav", qnb::jsError), Job("/m/2.wav", qnb::jsError), Job("/m/3.wav", qnb::jsError),
        Job("/m/4.wav", qnb::jsError), Job("/m/5.wav", qnb::jsError), Job("/m/6.wav", qnb::jsError),
        Job("/m/7.wav", qnb::jsError)},
       {},
       "0 files compressed, saved ",
       "7 failed: 1.wav, 2.wav, 3.wav, 4.wav, 5.wav and 2 more",
       ""},
      {"stopped",
       1,
       true,
       {Job("/m/a.wav", qnb::jsDone, "/out/qnb_a.mp3")},
       {},
       "1 file compressed, saved ",
       "",
       "/out"},
  };
  for (const TSummaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    qnb::TEngineSnapshot s;
    s.Progress.FilesSucceeded = c.succeeded;
    s.Stopped = c.stopped;
    s.Progress.RunSourceBytes = c.succeeded ? 2 * 1048576 : 0;
    s.Progress.RunResultBytes = c.succeeded ? 1048576 : 0;
    const qnb::TRunSummary summary = qnb::SummarizeRun(s, c.jobs, c.failedBefore);
    const std::string sizeText = c.succeeded ? saved : qnb::FormatFileSize(0).toStdString();
    // The title is the case's prefix plus the size text, with " (stopped)" appended only for a
    // stopped run.
    EXPECT_EQ(summary.Title.toStdString(), c.title + sizeText + (c.stopped ? " (stopped)" : ""));
    EXPECT_EQ(summary.Body.toStdString(), c.body);
    // Failed must be true exactly when the expected body is not empty. Seven failures list five
    // names and "and 2 more"; the folder is the common parent of the results (/m for /m/x and
    // /m/y), and it is empty when nothing succeeded.
    EXPECT_EQ(summary.Failed, *c.body != '\0');
    EXPECT_EQ(summary.ResultFolder.toStdString(), c.folder);
  }
}

}  // namespace
}  // namespace qnbtest

#include "run_notices_test.moc"
