#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QTimer>
#include <fstream>
#include <future>
#include <thread>

#include "Fixtures.h"
#include "common/InstanceHandOff.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "qnb_tests_common";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class HandOff : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }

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

}  // namespace
