// The engine converting real files through the real encoder component.
#include <fstream>
#include <sstream>

#include "EngineEncoderFixture.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

qnbtest::WavSpec Wav(double seconds, int rate = 44100, int channels = 2) {
  qnbtest::WavSpec w;
  w.seconds = seconds;
  w.sampleRate = rate;
  w.channels = channels;
  return w;
}

}  // namespace

TEST_F(EngineEncoder, SingleJobRunConvertsTheFileAndReportsTheResult) {
  const std::string src = AddCopy(qnbtest::WavFile(Wav(2.0)), "song.wav");
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 96;
  ASSERT_TRUE(RunAndWait(0, p));

  const TFileItem job = Job(0);
  EXPECT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_EQ(job.ResultFile, (dir / "qnb_song.mp3").string());
  EXPECT_GT(job.ResultSize, 0);
  EXPECT_EQ(job.ResultSize, std::int64_t(fs::file_size(job.ResultFile)));
  {
    TReadLock read(lock);
    EXPECT_EQ(engine->RunState, jsDone);
    EXPECT_EQ(engine->FilesSucceeded, 1);
    EXPECT_EQ(engine->SelectedResultSize, job.ResultSize);
  }
  const qnbtest::ResultLook look = qnbtest::LookAt(job.ResultFile);
  EXPECT_EQ(look.format, "mp3");
  EXPECT_NEAR(double(look.durationMs), 2000.0, 100.0);
  EXPECT_EQ(HiddenFiles(), 0);
  EXPECT_EQ(ReadAll(src), ReadAll(qnbtest::WavFile(Wav(2.0)).string()));
}
