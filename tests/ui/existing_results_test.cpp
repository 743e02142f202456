// Results whose path already holds a file: a window run asks once whether
// they replace it, skip their jobs or are kept beside it with a number, and
// asks nothing when no such file stands there.
#include <QAction>
#include <fstream>
#include <sstream>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "engine/ExistingResults.h"
#include "ui/MainActions.h"

namespace qnbtest {
namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(NumberedPaths, NumberGoesBeforeTheExtension) {
  EXPECT_EQ(qnb::NumberedPath("/m/song.mp3", 2), "/m/song (2).mp3");
  EXPECT_EQ(qnb::NumberedPath("/m.d/notes", 3), "/m.d/notes (3)");
  EXPECT_EQ(qnb::NumberedPath("/m/.hidden", 2), "/m/.hidden (2)");
  EXPECT_EQ(qnb::UnnumberedPath("/m/song (2).mp3"), "/m/song.mp3");
  EXPECT_EQ(qnb::UnnumberedPath("/m/song (12).mp3"), "/m/song.mp3");
  EXPECT_EQ(qnb::UnnumberedPath("/m.d/notes (3)"), "/m.d/notes");
  for (const char* plain : {"/m/song.mp3", "/m/song ().mp3", "/m/song(2).mp3", "/m/(2).mp3"})
    EXPECT_EQ(qnb::UnnumberedPath(plain), plain);
}

class ExistingResultsTest : public WindowTest {
 protected:
  // Two tones; a file of the first one's result name stands beside them.
  void OpenTwo() {
    for (const char* name : {"one.wav", "two.wav"}) fs::copy_file(ToneWav(0.3), dir / name);
    std::ofstream(dir / "qnb_one.mp3") << "keep me";
    Open(nullptr, {Q(dir / "one.wav"), Q(dir / "two.wav")});
    ASSERT_TRUE(WaitForRows(2));
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = 64;
    window->ApplyParams(p);
  }
  void CompressAll() {
    window->Actions().CompressAllAction->trigger();
    ASSERT_TRUE(WaitForRunEnd());
  }
};

TEST_F(ExistingResultsTest, EachAnswerDoesWhatItSays) {
  const struct {
    int answer;
    bool replaced, kept, numbered, twoWritten;
  } cases[] = {
      {qnb::irReplace, true, false, false, true},
      {qnb::irSkip, false, true, false, true},
      {qnb::irKeepBoth, false, true, true, true},
      {qnb::irCancel, false, true, false, false},  // the box closed: no run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    desk = DesktopRecord();
    desk.infoAnswer = c.answer;
    OpenTwo();
    CompressAll();
    ASSERT_EQ(desk.infoBoxes.size(), 1u);
    EXPECT_TRUE(desk.infoBoxes[0].startsWith("1 result file already exists."))
        << desk.infoBoxes[0].toStdString();
    EXPECT_EQ(desk.infoSettings[0], "ExistingResults");
    EXPECT_EQ(Contents(dir / "qnb_one.mp3") == "keep me", c.kept);
    EXPECT_EQ(fs::exists(dir / "qnb_one (2).mp3"), c.numbered);
    EXPECT_EQ(fs::exists(dir / "qnb_two.mp3"), c.twoWritten);
    const qnb::TEngineSnapshot s = View();
    if (c.replaced) {
      EXPECT_EQ(s.Jobs[0].State, qnb::jsDone);
    }
    if (c.numbered) {
      EXPECT_EQ(s.Jobs[0].ResultFile, (dir / "qnb_one (2).mp3").string());
      // The numbered result is current: nothing is left to compress.
      EXPECT_FALSE(window->Actions().CompressAllAction->isEnabled());
    }
    if (c.answer == qnb::irSkip) {
      EXPECT_NE(s.Jobs[0].State, qnb::jsDone);
    }
    window.reset();
  }
}

TEST_F(ExistingResultsTest, NoQuestionWithoutAFileAtAResultPath) {
  fs::copy_file(ToneWav(0.3), dir / "alone.wav");
  Open(nullptr, {Q(dir / "alone.wav")});
  ASSERT_TRUE(WaitForRows(1));
  qnb::TComprParams p;
  p.FileFormat = qnb::ffMP3;
  p.AudioBitrate = 64;
  window->ApplyParams(p);
  CompressAll();
  EXPECT_TRUE(desk.infoBoxes.empty());
  EXPECT_EQ(View().Jobs[0].State, qnb::jsDone);
  // A new bit rate would write over the previous result: now it asks.
  desk.infoAnswer = qnb::irReplace;
  p.AudioBitrate = 96;
  window->ApplyParams(p);
  CompressAll();
  ASSERT_EQ(desk.infoBoxes.size(), 1u);
  EXPECT_TRUE(desk.infoBoxes[0].startsWith("1 result file already exists."));
}

}  // namespace
}  // namespace qnbtest
