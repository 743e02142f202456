// The check of a finished result by decoding it: what passes, what fails and
// says why, and a conversion of the encoder component that asks for it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "../task/ScriptedTask.h"
#include "MediaFixtures.h"
#include "media/component/FFEncode.h"
#include "media/component/FFResultCheck.h"

namespace fs = std::filesystem;
using qnb::CheckResultByDecoding;

namespace {

// What an encoder of so much audio expects.
qnb::TResultExpectation AudioOf(std::int64_t us) {
  qnb::TResultExpectation e;
  e.AudioUs = us;
  return e;
}

class ResultCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loads the libraries (the encoder's loader is the process's).
    ASSERT_TRUE(encoder.LoadLibraries(""));
    encoder.SetOnTerminate([this](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
      if (info.TaskIndex >= 0) {
        std::lock_guard lock(mutex);
        end = info;
      }
      log.Add(info.TaskIndex < 0 ? "final" : "end");
    });
  }

  // One conversion with the result check asked for; its termination report.
  qnb::TTerminateInfo ConvertChecked(const fs::path& in, const fs::path& out,
                                     const std::string& options) {
    qnb::TOutputOptions output;
    output.Options = options;
    output.CheckByDecoding = true;
    const int task = encoder.AddTask(in.string());
    EXPECT_GE(task, 0) << encoder.LastError;
    EXPECT_GE(encoder.SetOutput(task, out.string(), &output), 0) << encoder.LastError;
    encoder.StartTask(1);
    EXPECT_TRUE(log.WaitFor("final"));
    std::lock_guard lock(mutex);
    return end;
  }

  // Outlive the encoder, whose delivery thread writes them.
  qnbtest::EventLog log;
  std::mutex mutex;
  qnb::TTerminateInfo end;
  qnb::TFFEncoder encoder;
  qnbtest::TempDir dir;
};

}  // namespace

TEST_F(ResultCheck, ToleranceIsFiftyMillisecondsOrHalfAPercent) {
  EXPECT_EQ(qnb::ResultCheckToleranceUs(1000000), 50000);
  EXPECT_EQ(qnb::ResultCheckToleranceUs(10000000), 50000);
  EXPECT_EQ(qnb::ResultCheckToleranceUs(60000000), 300000);
  EXPECT_EQ(qnb::ResultCheckToleranceUs(-1), 50000);
}

TEST_F(ResultCheck, WholeFileOfTheExpectedLengthPasses) {
  const fs::path wav = qnbtest::ToneWav(2.0);
  struct Case {
    std::int64_t expectedUs;
    bool passes;
  };
  for (const Case c : {Case{2000000, true}, Case{2040000, true}, Case{1960000, true},
                       Case{2060000, false}, Case{1940000, false}, Case{3000000, false}}) {
    const std::string failure = CheckResultByDecoding(wav.string(), AudioOf(c.expectedUs));
    EXPECT_EQ(failure.empty(), c.passes) << c.expectedUs << ": " << failure;
  }
  EXPECT_EQ(CheckResultByDecoding(wav.string(), AudioOf(3000000)),
            "the result holds 2.00 s of audio, 3.00 s went into the encoder");
}

TEST_F(ResultCheck, TruncatedOrUnreadableFilesFail) {
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "setup.sh installs lame, oggenc and flac";
  const qnbtest::AudioShape shape{44100, 2, 2.0, 128};
  struct Case {
    const char* name;
    fs::path file;
  };
  const Case cases[] = {
      {"mp3 cut in half",
       qnbtest::CutFile(qnbtest::Mp3File(shape), fs::file_size(qnbtest::Mp3File(shape)) / 2)},
      {"flac cut in half",
       qnbtest::CutFile(qnbtest::FlacFile(shape), fs::file_size(qnbtest::FlacFile(shape)) / 2)},
      {"ogg cut in half",
       qnbtest::CutFile(qnbtest::OggFile(shape), fs::file_size(qnbtest::OggFile(shape)) / 2)},
      {"text", qnbtest::BrokenFile(qnbtest::BrokenKind::TextAsWav)},
      {"empty", qnbtest::BrokenFile(qnbtest::BrokenKind::EmptyMp3)},
      {"missing", dir / "none.mp3"},
  };
  for (const Case& c : cases) {
    // The whole files pass: the failures come from the damage.
    EXPECT_FALSE(CheckResultByDecoding(c.file.string(), AudioOf(2000000)).empty()) << c.name;
  }
  EXPECT_TRUE(CheckResultByDecoding(qnbtest::Mp3File(shape).string(), AudioOf(2000000)).empty());
  EXPECT_TRUE(CheckResultByDecoding(qnbtest::FlacFile(shape).string(), AudioOf(2000000)).empty());
  EXPECT_TRUE(CheckResultByDecoding(qnbtest::OggFile(shape).string(), AudioOf(2000000)).empty());
}

TEST_F(ResultCheck, SetStopFlagEndsTheCheck) {
  const std::atomic<bool> stop{true};
  EXPECT_EQ(CheckResultByDecoding(qnbtest::ToneWav(2.0).string(), AudioOf(2000000), &stop),
            "stopped");
}

TEST_F(ResultCheck, ConversionPassesItsCheck) {
  const qnb::TTerminateInfo end = ConvertChecked(qnbtest::ToneWav(2.0), dir / "out.mp3",
                                                 "-f mp3 -c:a libmp3lame -b:a 128000 -vn");
  EXPECT_TRUE(end.Succeeded);
  EXPECT_FALSE(end.ErrorRaised) << end.ErrorMessage;
}

// The allowances for priming, announced trimming and refused packets never
// let a file through that lost part of its audio.
TEST_F(ResultCheck, TruncatedResultsFailWhateverTheyAnnounce) {
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "setup.sh installs lame, oggenc, flac and sox";
  using qnbtest::LibAudioFormat;
  const qnbtest::AudioShape shape{8000, 1, 3.0, 32};
  const fs::path adts = qnbtest::LibAudioFile(LibAudioFormat::AacAdts, shape);
  const fs::path m4a = qnbtest::LibAudioFile(LibAudioFormat::AacM4a, shape);
  const fs::path amr = qnbtest::BrokenFile(qnbtest::BrokenKind::AmrNbWithPauses);
  struct Case {
    const char* name;
    fs::path file;
    qnb::TResultExpectation expected;
  };
  const Case whole[] = {
      {"adts", adts, {3000000, false, 1024, "adts"}},
      {"m4a", m4a, {3000000, false, 1024, "mp4"}},
      {"amr copied", amr, {8000000, true, 0, "amr"}},
  };
  for (const Case& c : whole) {
    EXPECT_EQ(CheckResultByDecoding(c.file.string(), c.expected), "") << c.name;
    const fs::path half = qnbtest::CutFile(c.file, fs::file_size(c.file) / 2);
    EXPECT_NE(CheckResultByDecoding(half.string(), c.expected), "") << c.name << " cut in half";
  }
}

TEST_F(ResultCheck, ToleranceTakesOneFrameOfTheCodec) {
  EXPECT_EQ(qnb::ResultCheckToleranceUs(1000000, 128000), 128000);
  EXPECT_EQ(qnb::ResultCheckToleranceUs(60000000, 128000), 300000);
  EXPECT_EQ(qnb::ResultCheckToleranceUs(1000000, 20000), 50000);
}
