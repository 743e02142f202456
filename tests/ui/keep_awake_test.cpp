// The keep-awake inhibitor against a private message bus with stand-ins of
// the login manager and the screen saver, and without any bus.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <fstream>
#include <mutex>

#include "WindowTestSupport.h"
#include "ui/KeepAwake.h"

namespace qnbtest {
namespace {

// Stands in for the login manager on the private bus. Inhibit gives the caller the write end of a
// new pipe and keeps the read end, so the test can see the inhibitor released once every copy of
// that write end is closed.
class FakeLoginManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  ~FakeLoginManager() override {
    if (readEnd >= 0) ::close(readEnd);
  }
  // Atomic because the slots run on serviceThread while the test thread reads them. readEnd stays
  // -1 until the first successful Inhibit.
  std::atomic<int> readEnd{-1};
  std::atomic<int> calls{0};
  QString what;

 public slots:
  // The first argument is recorded so the test can check which locks were asked for. If pipe()
  // fails it returns an empty descriptor and counts no call.
  QDBusUnixFileDescriptor Inhibit(const QString& w, const QString&, const QString&,
                                  const QString&) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    what = w;
    readEnd = fds[0];
    ++calls;
    // Only the caller's copy is meant to keep the write end open after the local one is closed
    // below, so end-of-file on readEnd follows the caller's release.
    QDBusUnixFileDescriptor handed(fds[1]);  // a copy goes to the caller
    ::close(fds[1]);
    return handed;
  }
};

// Inhibit counts calls and always hands out cookie 42. UnInhibit records the cookie it gets back,
// so the test can check that the same cookie is returned.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  std::atomic<int> inhibits{0};
  std::atomic<uint> released{0};

 public slots:
  uint Inhibit(const QString&, const QString&) {
    ++inhibits;
    return 42;
  }
  void UnInhibit(uint cookie) { released = cookie; }
};

// True when every writer of the pipe has closed its end.
bool WritersGone(int readEnd) {
  // A zero timeout makes poll return at once. If the end is not readable, a writer is still there
  // (or poll failed), so the answer is false. If it is readable, read returning 0 means
  // end-of-file, meaning no writer is left.
  pollfd p{readEnd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char byte;
  return ::read(readEnd, &byte, 1) == 0;
}

// Each test runs its own dbus-daemon in a temporary folder, so the fakes can claim the system's
// well-known names without touching the real buses.
class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowApp();
    if (!HaveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    const fs::path config = dir / "bus.conf";
    // A session-type bus that listens on a socket in the test's folder, uses EXTERNAL
    // authentication, and lets any connection own any name and send anywhere.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << dir.path().string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    // With --nofork the daemon stays the QProcess's own child, so kill() in TearDown ends it.
    // --print-address=1 writes the address to stdout.
    daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()),
                                 "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    services = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, "qnbtest-services"));
    ASSERT_TRUE(services->isConnected());
    // The fakes are moved to a thread with its own event loop, so their slots can answer while the
    // test thread waits on a call.
    serviceThread.start();
    login.moveToThread(&serviceThread);
    saver.moveToThread(&serviceThread);
  }

  // The service thread stops first, then both named connections are dropped, and only then is the
  // daemon killed.
  void TearDown() override {
    serviceThread.quit();
    serviceThread.wait();
    if (services) QDBusConnection::disconnectFromBus("qnbtest-services");
    QDBusConnection::disconnectFromBus("qnbtest-client");
    daemon.kill();
    daemon.waitForFinished(5000);
  }

  void Offer(QObject* object, const char* service, const char* path) {
    ASSERT_TRUE(services->registerObject(path, object, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services->registerService(service));
  }

  // Qt returns the existing connection when the name is already connected, so both arguments share
  // one client connection.
  QDBusConnection Client() { return QDBusConnection::connectToBus(address, "qnbtest-client"); }

  TempDir dir;
  QProcess daemon;
  QString address;
  std::unique_ptr<QDBusConnection> services;
  QThread serviceThread;
  FakeLoginManager login;
  FakeScreenSaver saver;
};

TEST_F(KeepAwakeTest, HoldsTheLoginManagersInhibitorUntilReleased) {
  Offer(&login, "org.freedesktop.login1", "/org/freedesktop/login1");
  Offer(&saver, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
  {
    qnb::TKeepAwake awake(Client(), Client());
    awake.Set(true);
    ASSERT_TRUE(awake.Held());
    EXPECT_EQ(login.calls.load(), 1);
    EXPECT_EQ(login.what, "sleep:idle");
    EXPECT_EQ(saver.inhibits.load(), 0);
    awake.Set(true);  // repeated: no second inhibitor
    EXPECT_EQ(login.calls.load(), 1);
    QTest::qWait(50);
    // After a short wait the write end must still be open, so the inhibitor is still held.
    EXPECT_FALSE(WritersGone(login.readEnd));
    awake.Set(false);
    EXPECT_FALSE(awake.Held());
    EXPECT_TRUE(WaitUntil([&] { return WritersGone(login.readEnd); }, 10000));
    // Held again, then released by the destructor.
    awake.Set(true);
    ASSERT_TRUE(awake.Held());
  }
  EXPECT_TRUE(WaitUntil([&] { return WritersGone(login.readEnd); }, 10000));
}

TEST_F(KeepAwakeTest, FallsBackToTheScreenSaver) {
  Offer(&saver, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
  qnb::TKeepAwake awake(Client(), Client());
  awake.Set(true);
  EXPECT_TRUE(awake.Held());
  EXPECT_EQ(saver.inhibits.load(), 1);
  awake.Set(false);
  EXPECT_FALSE(awake.Held());
  EXPECT_TRUE(WaitUntil([&] { return saver.released.load() == 42; }, 10000));
}

// A connection looked up by a name that was never connected is not connected. Requested follows
// each Set, while Held stays false.
TEST(KeepAwakeWithoutBus, NothingHappens) {
  EnsureWindowApp();
  qnb::TKeepAwake awake(QDBusConnection(QStringLiteral("qnbtest-none")),
                        QDBusConnection(QStringLiteral("qnbtest-none")));
  awake.Set(true);
  EXPECT_TRUE(awake.Requested());
  EXPECT_FALSE(awake.Held());
  awake.Set(false);
  EXPECT_FALSE(awake.Requested());
}

}  // namespace
}  // namespace qnbtest

#include "keep_awake_test.moc"
