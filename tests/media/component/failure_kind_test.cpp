// A failed task names the kind of its failure where the component knows it,
// whatever words its message holds (the source's folder is named "filters").
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "../task/ScriptedTask.h"
#include "MediaFixtures.h"
#include "media/component/FFEncode.h"

namespace fs = std::filesystem;
using qnb::TFailureKind;

namespace {

struct KindCase {
  const char* name;
  bool sourceExists;
  const char* options;
  TFailureKind kind;
  const char* messagePart;
};

class FailureKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FailureKind, DeferredTaskEndsWithTheKindOfItsFailure) {
  const KindCase& c = GetParam();
  qnbtest::TempDir dir;
  fs::create_directory(dir / "filters");
  const fs::path source = dir / "filters" / "song.wav";
  if (c.sourceExists) fs::copy_file(qnbtest::ToneWav(0.5), source);
  qnbtest::EventLog log;
  std::mutex mutex;
  qnb::TTerminateInfo end;
  qnb::TFFEncoder encoder;
  ASSERT_TRUE(encoder.LoadLibraries(""));
  encoder.DeferOpening = true;
  encoder.SetOnTerminate([&](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
    if (info.TaskIndex >= 0) {
      std::lock_guard lock(mutex);
      end = info;
    }
    log.Add(info.TaskIndex < 0 ? "final" : "end");
  });
  const int task = encoder.AddTask(source.string());
  ASSERT_GE(task, 0) << encoder.LastError;
  qnb::TOutputOptions output;
  output.Options = c.options;
  ASSERT_GE(encoder.SetOutput(task, (dir / "out.mp3").string(), &output), 0) << encoder.LastError;
  encoder.StartTask(1);
  ASSERT_TRUE(log.WaitFor("final"));
  encoder.Stop(true);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(end.ErrorRaised);
  EXPECT_EQ(int(end.Failure), int(c.kind)) << end.ErrorMessage;
  EXPECT_NE(end.ErrorMessage.find(c.messagePart), std::string::npos) << end.ErrorMessage;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureKind,
    ::testing::Values(KindCase{"SourceGone", false, "-f mp3 -c:a libmp3lame -b:a 64000 -vn",
                               TFailureKind::OpenFailed, "No such file or directory"},
                      KindCase{"UnknownFilter", true, "-f mp3 -c:a libmp3lame -af nosuchfilter -vn",
                               TFailureKind::FilterFailed, "filter"},
                      KindCase{"UnknownEncoder", true, "-f mp3 -c:a nosuchencoder -vn",
                               TFailureKind::OptionRefused, "nosuchencoder"}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

}  // namespace
