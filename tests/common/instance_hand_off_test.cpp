#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QProcess>
#include <QTimer>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "CoreApp.h"
#include "Fixtures.h"
#include "common/InstanceHandOff.h"

namespace {

class HandOff : public ::testing::Test {
 protected:
  void SetUp() override { qnbtest::EnsureCoreApp(); }

  QString SocketName() const { return QString::fromStdString((dir_ / "handoff").string()); }

  // Runs the sender on its own thread (it blocks) while this thread's event
  // loop serves the receiver; returns the sender's result.
  bool SendWhileServing(const QStringList& args, int timeoutMs = 5000) {
    auto result = std::async(std::launch::async, [&] {
      return qnb::HandOffToRunningInstance(args, SocketName(), timeoutMs);
    });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return result.get();
  }

  qnbtest::TempDir dir_;
};

TEST(HandOffText, JoinAndSplit) {
  EXPECT_EQ(qnb::JoinHandOffText({"/a b.mp3", "file:/x%20y"}), "/a b.mp3\r\nfile:/x%20y\r\n");
  EXPECT_EQ(qnb::JoinHandOffText({}), "");
  EXPECT_EQ(qnb::SplitHandOffText("/a.mp3\r\n/b.wav\r\n\r\n/c.ogg\n"),
            QStringList({"/a.mp3", "/b.wav", "/c.ogg"}));
}

TEST_F(HandOff, SecondInstanceHandsItsArgumentsToTheFirst) {
  qnb::TTextCmd receiver;
  ASSERT_TRUE(receiver.Listen(SocketName())) << receiver.ErrorText().toStdString();
  QStringList received;
  QObject::connect(&receiver, &qnb::TTextCmd::TextReceived,
                   [&](const QString& text) { received.append(text); });

  const QStringList args = {"/music/\xc3\xa9t\xc3\xa9.mp3", "/music/two words.wav"};
  EXPECT_TRUE(SendWhileServing(args));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0], qnb::JoinHandOffText(args));

  EXPECT_TRUE(SendWhileServing({"/third.ogg"}));
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(qnb::SplitHandOffText(received[1]), QStringList({"/third.ogg"}));
}

TEST_F(HandOff, FailsWithoutARunningInstanceOrWithEmptyText) {
  EXPECT_FALSE(qnb::HandOffToRunningInstance({"/a.mp3"}, SocketName(), 1000));
  qnb::TTextCmd receiver;
  ASSERT_TRUE(receiver.Listen(SocketName()));
  int texts = 0;
  QObject::connect(&receiver, &qnb::TTextCmd::TextReceived, [&] { ++texts; });
  EXPECT_FALSE(SendWhileServing({}));
  EXPECT_EQ(texts, 0);
}

TEST_F(HandOff, ListenerThatNeverAnswersIsNoSuccess) {
  QLocalServer mute;  // accepts connections but never acknowledges
  ASSERT_TRUE(mute.listen(SocketName()));
  EXPECT_FALSE(SendWhileServing({"/a.mp3"}, 300));
}

TEST_F(HandOff, SecondReceiverDoesNotStealTheSocket) {
  qnb::TTextCmd first;
  ASSERT_TRUE(first.Listen(SocketName()));
  qnb::TTextCmd second;
  EXPECT_FALSE(second.Listen(SocketName()));
  EXPECT_FALSE(second.ErrorText().isEmpty());
  int texts = 0;
  QObject::connect(&first, &qnb::TTextCmd::TextReceived, [&] { ++texts; });
  EXPECT_TRUE(SendWhileServing({"/a.mp3"}));
  EXPECT_EQ(texts, 1);
}

TEST_F(HandOff, SocketLeftByADeadInstanceIsReplaced) {
  // A bound socket file whose owner is gone, as a crashed instance leaves it.
  const std::string path = SocketName().toStdString();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_FALSE(qnb::HandOffToRunningInstance({"/a.mp3"}, SocketName(), 1000));
  qnb::TTextCmd receiver;
  EXPECT_TRUE(receiver.Listen(SocketName())) << receiver.ErrorText().toStdString();
  int texts = 0;
  QObject::connect(&receiver, &qnb::TTextCmd::TextReceived, [&] { ++texts; });
  EXPECT_TRUE(SendWhileServing({"/a.mp3"}));
  EXPECT_EQ(texts, 1);
}

// --- Where the socket lives ---

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

bool IsPrivateFolderOfThisUser(const fs::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

void MakeFolder(const fs::path& folder, fs::perms mode, uid_t owner = ::geteuid()) {
  fs::create_directories(folder);
  fs::permissions(folder, mode, fs::perm_options::replace);
  ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
}

std::optional<QByteArray> EnvironmentValue(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name);
}

void RestoreEnvironment(const char* name, const std::optional<QByteArray>& value) {
  if (value)
    qputenv(name, *value);
  else
    qunsetenv(name);
}

struct FolderCase {
  const char* what;
  bool needsRoot;  // to give a folder to another user
  std::function<void(const fs::path& runtime, const fs::path& perUser)> prepare;
  enum { Runtime, PerUser, None } expected;
};

TEST(HandOffFolder, OnlyAFolderOfThisUserAlone) {
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  const FolderCase cases[] = {
      {"private runtime folder", false,
       [](auto& runtime, auto&) { MakeFolder(runtime, fs::perms::owner_all); },
       FolderCase::Runtime},
      {"runtime folder others may enter", false,
       [&](auto& runtime, auto&) { MakeFolder(runtime, open); }, FolderCase::PerUser},
      {"no runtime folder", false, [](auto&, auto&) {}, FolderCase::PerUser},
      {"runtime folder of another user", true,
       [](auto& runtime, auto&) { MakeFolder(runtime, fs::perms::owner_all, kOtherUser); },
       FolderCase::PerUser},
      {"per-user folder made by another user first", true,
       [](auto&, auto& perUser) { MakeFolder(perUser, fs::perms::owner_all, kOtherUser); },
       FolderCase::None},
      {"per-user folder others may write to", false,
       [](auto&, auto& perUser) { MakeFolder(perUser, fs::perms::all); }, FolderCase::None},
      {"per-user folder is a link to a private folder", false,
       [](auto&, auto& perUser) {
         MakeFolder(perUser.parent_path() / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(perUser.parent_path() / "elsewhere", perUser);
       },
       FolderCase::None},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    qnbtest::TempDir home;
    const fs::path shared = home / "tmp";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const fs::path runtime = home / "runtime";
    const fs::path perUser = shared / ("quenbrel-" + std::to_string(::geteuid()));
    c.prepare(runtime, perUser);
    const QString folder = qnb::HandOffFolder(Q(runtime), Q(shared));
    switch (c.expected) {
      case FolderCase::Runtime:
        EXPECT_EQ(folder, Q(runtime));
        break;
      case FolderCase::PerUser:
        EXPECT_EQ(folder, Q(perUser));
        EXPECT_TRUE(IsPrivateFolderOfThisUser(perUser));
        break;
      case FolderCase::None:
        EXPECT_EQ(folder, QString());
        break;
    }
  }
}

// The name the program uses never lies in a folder others can enter, and
// without a safe folder there is no hand-off at all.
TEST(HandOffFolder, ServerNameLiesInAFolderOfThisUserAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the runtime folder to another user";
  qnbtest::EnsureCoreApp();
  qnbtest::TempDir home;
  const fs::path shared = home / "tmp";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  MakeFolder(home / "runtime", fs::perms::owner_all, kOtherUser);
  const std::optional<QByteArray> oldRuntime = EnvironmentValue("XDG_RUNTIME_DIR");
  const std::optional<QByteArray> oldTemp = EnvironmentValue("TMPDIR");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((home / "runtime").string()));
  qputenv("TMPDIR", QByteArray::fromStdString(shared.string()));
  const QString name = qnb::HandOffServerName();
  ASSERT_FALSE(name.isEmpty());
  EXPECT_TRUE(IsPrivateFolderOfThisUser(fs::path(name.toStdString()).parent_path()))
      << name.toStdString();
  // The per-user folder taken by someone else: no name, no hand-off.
  fs::remove_all(shared / ("quenbrel-" + std::to_string(::geteuid())));
  MakeFolder(shared / ("quenbrel-" + std::to_string(::geteuid())), fs::perms::owner_all,
             kOtherUser);
  const QString taken = qnb::HandOffServerName();
  RestoreEnvironment("XDG_RUNTIME_DIR", oldRuntime);
  RestoreEnvironment("TMPDIR", oldTemp);

  EXPECT_EQ(taken, QString());
  EXPECT_FALSE(qnb::HandOffToRunningInstance({"/a.mp3"}, taken, 1000));
  qnb::TTextCmd receiver;
  EXPECT_FALSE(receiver.Listen(taken));
}

// --- Peers of another user id (run under setpriv, so the test needs root) ---

class HandOffOtherUser : public HandOff {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user id";
    HandOff::SetUp();
    // Reachable by the other user, so that only the credentials stop it.
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::replace);
  }
  void TearDown() override {
    if (peer_.state() != QProcess::NotRunning) {
      peer_.kill();
      peer_.waitForFinished(5000);
    }
  }

  void StartPeer(const QStringList& args) {
    peer_.start(QStringLiteral("setpriv"),
                QStringList{"--reuid", QString::number(kOtherUser), "--regid",
                            QString::number(kOtherUser), "--clear-groups", QNB_HANDOFF_PEER} +
                    args);
    ASSERT_TRUE(peer_.waitForStarted(10000)) << peer_.errorString().toStdString();
  }

  // Serves this thread's events until the peer has finished.
  bool ServeUntilPeerEnds() {
    const QDeadlineTimer deadline(30000);
    while (peer_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      peer_.waitForFinished(10);
    }
    return peer_.state() == QProcess::NotRunning;
  }

  QProcess peer_;
};

TEST_F(HandOffOtherUser, ReceiverIgnoresAnotherUsersText) {
  qnb::TTextCmd receiver;
  ASSERT_TRUE(receiver.Listen(SocketName())) << receiver.ErrorText().toStdString();
  ::chmod(SocketName().toLocal8Bit().constData(), 0777);
  QStringList received;
  QObject::connect(&receiver, &qnb::TTextCmd::TextReceived,
                   [&](const QString& text) { received.append(text); });
  StartPeer({"send", SocketName(), "/home/other/planted.mp3"});
  ASSERT_TRUE(ServeUntilPeerEnds());
  EXPECT_EQ(peer_.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(peer_.exitCode(), 0) << "the other user's text was acknowledged";
  EXPECT_TRUE(received.isEmpty()) << received.join("|").toStdString();
  // The user's own second start still gets through.
  EXPECT_TRUE(SendWhileServing({"/mine.mp3"}));
  EXPECT_EQ(received.size(), 1);
}

TEST_F(HandOffOtherUser, SenderTellsAnotherUsersListenerNothing) {
  StartPeer({"listen", SocketName()});
  const QDeadlineTimer deadline(30000);
  while (!peer_.canReadLine() && !deadline.hasExpired()) peer_.waitForReadyRead(100);
  ASSERT_EQ(peer_.readLine().trimmed(), "ready") << peer_.readAllStandardError().toStdString();
  EXPECT_FALSE(qnb::HandOffToRunningInstance({"/home/user/private.mp3"}, SocketName(), 2000));
}

}  // namespace
