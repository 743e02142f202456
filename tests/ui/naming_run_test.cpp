// Runs of the real window with the naming options: a numbered Compress All
// gives every file its own result, and a naming change keeps the finished
// jobs due for compressing again through later option changes.
#include <QAction>
#include <QComboBox>
#include <fstream>
#include <iterator>
#include <set>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/MainActions.h"
#include "ui/dialogs/BatchOptionsForm.h"

namespace qnbtest {
namespace {

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  bool CompressAllEnabled() { return window->Actions().CompressAllAction->isEnabled(); }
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
  window->Actions().CompressAllAction->trigger();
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

// Results named like their sources: the overwrite question's Yes, in Batch
// Options or when the run starts, lets them replace the sources; No starts
// nothing.
TEST_F(NamingRunTest, ResultsReplaceTheirSourcesOnlyAfterYes) {
  const struct {
    const char* what;
    bool viaDialog;  // the naming is set in Batch Options, else from outside
    int answer;
    bool replaced;
  } cases[] = {
      {"Yes in Batch Options", true, qnb::irYes, true},
      {"question switched off, Batch Options", true, qnb::irNotShown, true},
      {"Yes when the run starts", false, qnb::irYes, true},
      {"No when the run starts", false, qnb::irNo, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    qnb::OpenSettingsStore()->clear();
    desk = DesktopRecord{};
    fs::remove_all(dir / "in");
    fs::create_directories(dir / "in");
    const fs::path a = dir / "in" / "a.wav";
    const fs::path b = dir / "in" / "b.wav";
    fs::copy_file(ToneWav(0.5, 44100, 2), a);
    fs::copy_file(ToneWav(0.5, 44100, 2), b);
    const std::string sourceBytes = Bytes(a);
    Open(nullptr, {QString::fromStdString(a.string()), QString::fromStdString(b.string())});
    ASSERT_TRUE(WaitForRows(2));
    // Original format: the result is a WAV again, at the source's path.
    qnb::TComprParams p;
    p.AudioChannels = qnb::chMono;
    p.AudioSampling = 22050;
    window->ApplyParams(p);
    desk.infoAnswer = c.answer;
    if (c.viaDialog) {
      desk.dialogDriver = [](QDialog* dialog) {
        dialog->findChild<QComboBox*>("PrefixCombo")->setCurrentIndex(qnb::npNone);
        dialog->accept();
        return dialog->result();
      };
      window->OpenBatchOptions();
      ASSERT_EQ(window->Naming().PrefixType, qnb::npNone);
    } else {
      window->Naming().PrefixType = qnb::npNone;
      window->NamingChanged();
    }
    ASSERT_TRUE(CompressAllEnabled());
    window->Actions().CompressAllAction->trigger();
    ASSERT_TRUE(WaitForRunEnd());
    // Asked once: in the dialog or at the start, not both.
    ASSERT_EQ(desk.infoBoxes.size(), 1u);
    EXPECT_EQ(desk.infoBoxes[0], qnb::kOverwriteQuestion);
    EXPECT_EQ(desk.infoSettings[0], "ConfirmBatchOverwrite");
    const qnb::TEngineSnapshot s = View();
    for (const fs::path& source : {a, b}) {
      SCOPED_TRACE(source.filename().string());
      const auto job = std::find_if(s.Jobs.begin(), s.Jobs.end(),
                                    [&](const auto& j) { return j.SourceFile == source; });
      ASSERT_NE(job, s.Jobs.end());
      if (c.replaced) {
        EXPECT_EQ(job->State, qnb::jsDone) << job->Comment;
        EXPECT_EQ(job->ResultFile, source.string());
        EXPECT_NE(Bytes(source), sourceBytes);
      } else {
        EXPECT_EQ(job->State, qnb::jsOpen) << job->Comment;
        EXPECT_EQ(Bytes(source), sourceBytes);
      }
    }
    // Nothing else was written beside the sources.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "in")) ++files;
    EXPECT_EQ(files, 2u);
  }
}

}  // namespace
}  // namespace qnbtest
