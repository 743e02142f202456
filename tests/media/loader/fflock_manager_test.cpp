#include <gtest/gtest.h>

#include <vector>

#include "media/loader/FFLockManager.h"
#include "media/base/FFLog.h"

using namespace qnb;

namespace {

// Captures the logger's messages at debug level for one test.
class LockManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetLogger().SetTriggerEventInMainThread(false);
    GetLogger().SetLogLevel(llDebug);
    GetLogger().SetOnLog([this](const void* sender, int, TLogLevel level, const std::string& t) {
      messages.push_back({level, t});
      EXPECT_EQ(sender, nullptr);
    });
  }
  void TearDown() override {
    GetLogger().SetOnLog(nullptr);
    GetLogger().SetLogLevel(llInfo);
    SetLockManagerShuttingDown(false);
  }
  struct Message {
    TLogLevel level;
    std::string text;
    bool operator==(const Message&) const = default;
    friend void PrintTo(const Message& m, std::ostream* os) { *os << m.level << " " << m.text; }
  };
  std::vector<Message> messages;
};

}  // namespace

TEST_F(LockManagerTest, LifecycleOfOneSlot) {
  const std::size_t before = LockNodeCount();
  void* slot = nullptr;
  ASSERT_EQ(LockManagerCallback(&slot, loCreate), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(LockNodeCount(), before + 1);
  EXPECT_EQ(LockManagerCallback(&slot, loCreate), -1);  // second create
  EXPECT_EQ(LockManagerCallback(&slot, loObtain), 0);
  EXPECT_EQ(LockManagerCallback(&slot, loRelease), 0);
  EXPECT_EQ(LockManagerCallback(&slot, 7), -1);
  EXPECT_EQ(LockManagerCallback(&slot, loDestroy), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(LockNodeCount(), before);

  ASSERT_EQ(messages.size(), 6u);
  const std::size_t at = messages[0].text.find("mutex [") + 7;
  const std::string n = messages[0].text.substr(at, messages[0].text.find(']', at) - at);
  EXPECT_EQ(messages[0], (Message{llDebug, "[lock manager] mutex [" + n + "] created."}));
  EXPECT_EQ(messages[1],
            (Message{llError, "[lock manager] error, mutex [" + n + "] already exist."}));
  EXPECT_EQ(messages[2], (Message{llDebug, "[lock manager] mutex [" + n + "] obtained."}));
  EXPECT_EQ(messages[3], (Message{llDebug, "[lock manager] mutex [" + n + "] release."}));
  EXPECT_EQ(messages[4], (Message{llError, "[lock manager] error, invalid mutex operation 7."}));
  EXPECT_EQ(messages[5], (Message{llDebug, "[lock manager] mutex [" + n + "] destroyed."}));
}

TEST_F(LockManagerTest, SlotWithoutMutex) {
  const std::size_t before = LockNodeCount();
  void* slot = nullptr;
  for (int op : {loObtain, loRelease, loDestroy}) EXPECT_EQ(LockManagerCallback(&slot, op), -1);
  const Message na{llError, "[lock manager] error, mutex not available."};
  EXPECT_EQ(messages, (std::vector<Message>{na, na, na}));
  EXPECT_EQ(LockNodeCount(), before);  // destroy removed the node all the same
}

TEST_F(LockManagerTest, ShuttingDownIsANoOp) {
  const std::size_t before = LockNodeCount();
  SetLockManagerShuttingDown(true);
  void* slot = nullptr;
  EXPECT_EQ(LockManagerCallback(&slot, loCreate), 0);
  EXPECT_EQ(LockManagerCallback(&slot, 42), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(LockNodeCount(), before);
  EXPECT_TRUE(messages.empty());
}
