// The engine thread's scheduling weight: a nice value applied by the thread
// itself, on that thread alone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "EngineFixture.h"

namespace qnbtest {
namespace {

// The nice values of the process's threads, by thread id.
std::map<int, int> ThreadNiceValues() {
  std::map<int, int> values;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which ends with ")"): state is field 3,
    // nice field 19.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 19 && rest >> field; ++i) {
    }
    int nice = 0;
    if (rest >> nice) values[std::stoi(task.path().filename().string())] = nice;
  }
  return values;
}

bool WaitForThreadWithNice(int nice) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& [tid, value] : ThreadNiceValues())
      if (value == nice) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(EngineTest, ThreadNiceAppliesToTheEngineThreadOnly) {
  const std::map<int, int> before = ThreadNiceValues();
  const int own = before.at(int(gettid()));
  engine->SetThreadNice(own + 5 > 19 ? 19 : own + 5);
  ASSERT_TRUE(WaitForThreadWithNice(own + 5 > 19 ? 19 : own + 5));
  // The calling thread keeps its own.
  EXPECT_EQ(ThreadNiceValues().at(int(gettid())), own);
}

}  // namespace
}  // namespace qnbtest
