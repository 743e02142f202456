// Runs of the real window with the naming options: a numbered Compress All
// gives every file its own result, and a naming change keeps the finished
// jobs due for compressing again through later option changes.
#include <QAction>
#include <set>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/MainActions.h"

namespace qnbtest {
namespace {

class NamingRunTest : public WindowTest {
 protected:
  fs::path Tone(const std::string& name) {
    const fs::path target = dir / name;
    fs::copy_file(ToneWav(0.5, 44100, 1), target);
    return target;
  }
  void ChooseMp3() {
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = 64;
    window->ApplyParams(p);
  }
  bool CompressAllEnabled() { return window->Actions().FileBatchProcAction->isEnabled(); }
};

TEST_F(NamingRunTest, NumberedCompressAllGivesEveryFileItsOwnResult) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const std::vector<fs::path> sources = {Tone("a.wav"), Tone("b.wav"), Tone("c.wav")};
  Open(nullptr,
       {QString::fromStdString(sources[0].string()), QString::fromStdString(sources[1].string()),
        QString::fromStdString(sources[2].string())});
  ASSERT_TRUE(WaitForRows(3));
  // Names made of a number alone, in a folder of their own.
  qnb::TBatchProcOptions& naming = window->Naming();
  naming.DestFolder = out.string();
  naming.KeepSourceName = false;
  naming.PrefixType = qnb::npNone;
  naming.SuffixType = qnb::npNumber;
  naming.SuffixStartNumber = 7;
  naming.LeadingZeros = true;
  naming.NumberDigits = 3;
  window->NamingChanged();
  ChooseMp3();
  ASSERT_TRUE(CompressAllEnabled());
  window->Actions().FileBatchProcAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());

  const qnb::TEngineSnapshot s = View();
  std::set<fs::path> results;
  for (const qnb::TFileItem& job : s.Jobs) {
    EXPECT_EQ(job.State, qnb::jsDone) << job.Comment;
    results.insert(job.ResultFile);
    EXPECT_TRUE(fs::is_regular_file(job.ResultFile)) << job.ResultFile;
  }
  EXPECT_EQ(results, (std::set<fs::path>{out / "007.mp3", out / "008.mp3", out / "009.mp3"}));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
  EXPECT_EQ(files, 3u);
  // Nothing is left to do with the same options.
  EXPECT_FALSE(CompressAllEnabled());

  // A naming change makes the finished jobs due again, and an option
  // change afterwards does not make that forgotten.
  window->Naming().SuffixStartNumber = 20;
  window->NamingChanged();
  EXPECT_TRUE(CompressAllEnabled());
  ChooseMp3();
  EXPECT_TRUE(CompressAllEnabled());
}

}  // namespace
}  // namespace qnbtest
