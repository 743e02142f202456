#include <gtest/gtest.h>

#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"
#include "media/base/FFUtils.h"

using namespace qnb;

TEST(ErrorText, TableRowsPrefixAndFallback) {
  struct Case {
    std::string prefix;
    int code;
    std::string expected;
  } cases[] = {
      {"a.mp3", -2, "a.mp3: No such file or directory"},
      {"", -4, "Interrupted function call"},
      {"", -10004, "Interrupted function call"},
      {"", -1, "Error number -1 occurred"},
      {"x", -1, "x: Error number -1 occurred"},
      {"", AVERROR_EOF, "End of file"},
      {"", AVERROR_BUG2, "Internal bug, should not have happened"},
      {"", AVERROR(EINVAL), "Invalid argument / Invalid data found when processing input"},
      {"", -131, "State not recoverable"},
      {"", -42, "Error number -42 occurred"},
      {"", -10035, "WSAEWOULDBLOCK"},
      {"", -10112, "WSAEREFUSED"},
      {"", -11004, "WSANO_DATA"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.prefix, c.code), c.expected) << c.code;
}

TEST(OptionFailureText, DetailFirstWhenPending) {
  PendingDetail().clear();
  EXPECT_EQ(OptionFailureText(AVERROR(EINVAL)),
            "Invalid argument / Invalid data found when processing input");
  PendingDetail() = "Failed to parse options on x";
  EXPECT_EQ(OptionFailureText(AVERROR_OPTION_NOT_FOUND),
            "Failed to parse options on x\r\nOption not found");
  PendingDetail().clear();
}

TEST(TaskFailure, RaiseFatalStoresTextAndThrows) {
  TFFTaskFailure task;
  try {
    task.RaiseFatalFmt("bad %s %d", "thing", 7);
    FAIL() << "no exception";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "bad thing 7");
  }
  EXPECT_EQ(task.LastErrorText, "bad thing 7");
  EXPECT_THROW(task.AbortExperimental(), FFmpegException);
  EXPECT_EQ(task.LastErrorText, "abort codec experimental");
}

TEST(TaskFailure, CheckOptionsConsumedStrictAndLenient) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  AVDictionary* dict = nullptr;
  TFFTaskFailure task;
  task.CheckOptionsConsumed(dict);  // empty: nothing happens
  EXPECT_TRUE(task.LastErrorText.empty());
  ff::av_dict_set(&dict, "zfirst", "1", 0);
  ff::av_dict_set(&dict, "asecond", "2", 0);
  task.StrictOptions = false;
  task.CheckOptionsConsumed(dict);
  EXPECT_EQ(task.LastErrorText, "Option zfirst not found.");
  task.LastErrorText.clear();
  task.StrictOptions = true;
  EXPECT_THROW(task.CheckOptionsConsumed(dict), FFmpegException);
  EXPECT_EQ(task.LastErrorText, "Option zfirst not found.");
  ff::av_dict_free(&dict);
}
