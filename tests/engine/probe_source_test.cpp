// How a new job is filled from what the probe decoder reports: the naming,
// rounding and refusal rules, with a probe double that reports chosen values.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"
#include "engine/SourceProbe.h"

using namespace qnbtest;
using qnb::TFileItem;

namespace {

// Builds a probe record with a fixed file size of 123456 bytes, so size assertions can tell
// whether the size was copied. The audio aggregate is filled in the order bit rate, channels,
// sample rate and codec text, and the defaults 2, 128000 and 44100 follow that order.
FakeProbe::File Audio(const std::string& format, std::int64_t durationUs, const std::string& codec,
                      int channels = 2, std::int64_t bitRate = 128000, int rate = 44100) {
  FakeProbe::File f;
  f.formatShortName = format;
  f.fileSize = 123456;
  f.durationUs = durationUs;
  f.audio = {bitRate, channels, rate, codec};
  return f;
}

// Registers the values under the one path in a fresh FakeProbe and probes a job that starts open.
// Each call therefore sees no state left by another case.
TFileItem Probe(const std::string& file, const FakeProbe::File& values) {
  FakeProbe probe;
  probe.files[file] = values;
  TFileItem job;
  job.SourceFile = file;
  job.State = qnb::jsOpen;
  qnb::ProbeSource(job, probe);
  return job;
}

}  // namespace

// A short name can list several containers. The expected name is the one matching the file's
// extension when that extension is listed: .m4a gives M4A and .webm gives WEBM, and .MOV shows
// that case is ignored. The unlisted .3gpp and .m4 give MP4, .mka gives MATROSKA, and "asf" gives
// WMA even for .wmv. Every case must also stay open.
TEST(ProbeSource, FormatNamesFollowTheExtensionForMultiNameFormats) {
  const struct {
    const char* file;
    const char* shortName;
    const char* expected;
  } cases[] = {
      {"/m/a.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "M4A"},
      {"/m/a.MOV", "mov,mp4,m4a,3gp,3g2,mj2", "MOV"},
      {"/m/a.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "MP4"},
      {"/m/a.3gpp", "mov,mp4,m4a,3gp,3g2,mj2", "MP4"},
      {"/m/a.mkv", "matroska,webm", "MATROSKA"},
      {"/m/a.mka", "matroska,webm", "MATROSKA"},
      {"/m/a.m4", "mov,mp4,m4a,3gp,3g2,mj2", "MP4"},
      {"/m/a.webm", "matroska,webm", "WEBM"},
      {"/m/a.wma", "asf", "WMA"},
      {"/m/a.wmv", "asf", "WMA"},
      {"/m/a.mp3", "mp3", "MP3"},
      {"/m/a.ogg", "ogg", "OGG"},
  };
  for (const auto& c : cases) {
    const TFileItem job = Probe(c.file, Audio(c.shortName, 1000000, "aac(AAC)"));
    EXPECT_EQ(job.FormatName, c.expected) << c.file;
    EXPECT_EQ(job.State, qnb::jsOpen) << c.file;
  }
}

// The shown text drops the fraction of the nearest millisecond, where the
// seconds figure rounds.
TEST(ProbeSource, DurationsRoundHalvesToEven) {
  // Worked cases: 1500 us is 1.5 ms and 2500 us is 2.5 ms, and half-even rounding turns both into
  // 2. Likewise 2.5 s gives 2 and 3.5 s gives 4. 59999500 us rounds to 60000 ms and shows
  // 00:01:00, while 59999499 us keeps 59999 ms and shows 00:00:59 though its seconds figure is 60.
  // The last case shows that hours past 99 are not cut to two digits.
  const struct {
    std::int64_t us;
    int ms;
    int sec;
    const char* text;
  } cases[] = {
      {400000, 400, 0, "00:00:00"},
      {90600000, 90600, 91, "00:01:30"},
      {2500000, 2500, 2, "00:00:02"},
      {3500000, 3500, 4, "00:00:03"},
      {1499, 1, 0, "00:00:00"},
      {1500, 2, 0, "00:00:00"},
      {2500, 2, 0, "00:00:00"},
      {59999500, 60000, 60, "00:01:00"},
      {59999499, 59999, 60, "00:00:59"},
      {0, 0, 0, "00:00:00"},
      {3723004000, 3723004, 3723, "01:02:03"},
      {363599999999, 363600000, 363600, "101:00:00"},
  };
  for (const auto& c : cases) {
    const TFileItem job = Probe("/m/a.wav", Audio("wav", c.us, "pcm_s16le(PCM)"));
    EXPECT_EQ(job.DurationMs, c.ms) << c.us;
    EXPECT_EQ(job.DurationSec, c.sec) << c.us;
    EXPECT_EQ(job.DurationText, c.text) << c.us;
  }
}

TEST(ProbeSource, SuccessFillsEveryField) {
  // The bit rate 192999 becomes 192 kbit/s, so the division drops the remainder instead of
  // rounding. The codec name is the text before the parenthesis, upper-cased.
  const TFileItem job = Probe(
      "/m/a.mp3", Audio("mp3", 90600000, "mp3float(MP3 (MPEG audio layer 3))", 2, 192999, 48000));
  EXPECT_EQ(job.State, qnb::jsOpen);
  EXPECT_TRUE(job.Probed);
  EXPECT_EQ(job.Comment, "");
  EXPECT_EQ(job.SourceSize, 123456);
  EXPECT_EQ(job.FormatName, "MP3");
  EXPECT_EQ(job.DurationText, "00:01:30");
  EXPECT_EQ(job.AudioCodecName, "MP3FLOAT");
  EXPECT_EQ(job.AudioKbps, 192);
  EXPECT_EQ(job.Channels, 2);
  EXPECT_EQ(job.SampleRate, 48000);
}

TEST(ProbeSource, CodecNamesAreTheDecoderShortNames) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"libfaad(libfaad AAC)", "AAC"},
      {"wmav2(Windows Media Audio 2)", "WMAV2"},
      {"pcm_s16le(PCM signed 16-bit little-endian)", "PCM_S16LE"},
      {"vorbis", "VORBIS"},
  };
  // Without a parenthesis, as with "vorbis", the whole text is upper-cased.
  for (const auto& c : cases)
    EXPECT_EQ(Probe("/m/a.aac", Audio("aac", 1000000, c.text)).AudioCodecName, c.expected);
}

TEST(ProbeSource, RefusalsSayWhy) {
  {
    // No channels (-1, with an empty codec) fills both the comment and the codec column with the
    // reason. The duration and size are still stored, and Probed stays false.
    const TFileItem job = Probe("/m/silent.avi", Audio("avi", 2000000, "", -1, 0, 0));
    EXPECT_EQ(job.State, qnb::jsError);
    EXPECT_EQ(job.Comment, "No audio data");
    EXPECT_EQ(job.AudioCodecName, "No audio data");
    EXPECT_EQ(job.DurationMs, 2000);
    EXPECT_EQ(job.SourceSize, 123456);
    EXPECT_FALSE(job.Probed);
  }
  {
    // Zero channels is refused the same way as an unknown count.
    const TFileItem job = Probe("/m/zero.wav", Audio("wav", 1000000, "pcm_s16le(PCM)", 0));
    EXPECT_EQ(job.State, qnb::jsError);
    EXPECT_EQ(job.AudioCodecName, "No audio data");
  }
  {
    // An unknown duration (-1) refuses the job before the codec is filled. The codec column
    // therefore stays empty, while the format and size are kept and the duration text is "-".
    const TFileItem job = Probe("/m/unknown.mp3", Audio("mp3", -1, "mp3float(MP3)"));
    EXPECT_EQ(job.State, qnb::jsError);
    EXPECT_EQ(job.Comment, "No audio data");
    EXPECT_EQ(job.DurationText, "-");
    EXPECT_EQ(job.FormatName, "MP3");
    EXPECT_EQ(job.SourceSize, 123456);
    EXPECT_EQ(job.AudioCodecName, "");
  }
  {
    // A probe with no registered files makes the open fail; the error text is stored and nothing
    // else is filled.
    FakeProbe probe;
    TFileItem job;
    job.SourceFile = "/m/missing.mp3";
    job.State = qnb::jsOpen;
    qnb::ProbeSource(job, probe);
    EXPECT_EQ(job.State, qnb::jsError);
    EXPECT_EQ(job.Comment, "File load error: No such file or directory");
    EXPECT_EQ(job.SourceSize, 0);
    EXPECT_EQ(job.FormatName, "");
  }
}

// A probe whose duration cannot be read.
class BrokenInfoProbe : public FakeProbe {
 public:
  // Throws on the duration read, which comes after the format and size have been taken, so the
  // test can see which fields survive a failure partway through.
  std::int64_t DurationUs() override { throw std::runtime_error("damaged"); }
  // Counts CloseFile calls; the base implementation still runs after each count.
  int closes = 0;
  void CloseFile() override {
    ++closes;
    FakeProbe::CloseFile();
  }
};

TEST(ProbeSource, AnErrorWhileReadingKeepsWhatWasReadAndClosesTheFile) {
  BrokenInfoProbe probe;
  probe.files["/m/a.mp3"] = Audio("mp3", 1000000, "mp3float(MP3)");
  TFileItem job;
  job.SourceFile = "/m/a.mp3";
  qnb::ProbeSource(job, probe);
  EXPECT_EQ(job.State, qnb::jsError);
  EXPECT_EQ(job.Comment, "File parsing error");
  EXPECT_EQ(job.FormatName, "MP3");
  EXPECT_EQ(job.SourceSize, 123456);
  EXPECT_EQ(job.DurationText, "");
  EXPECT_FALSE(job.Probed);
  // The file must be closed exactly once, even though reading stopped with an exception.
  EXPECT_EQ(probe.closes, 1);
}

// Half-even rounding applies to negatives too: -1.5 and -2.5 both go to -2, and -0.001 goes to 0.
TEST(ProbeSource, HalfEvenDivisionHandlesNegativeValues) {
  EXPECT_EQ(qnb::DivideHalfEven(-1500, 1000), -2);
  EXPECT_EQ(qnb::DivideHalfEven(-2500, 1000), -2);
  EXPECT_EQ(qnb::DivideHalfEven(-1, 1000), 0);
}

class ProbeJobEngineTest : public EngineTest {};

TEST_F(ProbeJobEngineTest, MissingLibrariesReachTheCallerAndLeaveTheJobUnprobed) {
  // With the decoder libraries reported as not loaded, AddFile throws to its caller. The job is
  // still added to the list: open, unprobed and without a comment.
  fake->probe.librariesLoaded = false;
  const std::string path = Src("song.mp3");
  WriteFile(path, "x");
  EXPECT_THROW(engine->AddFile(path), std::runtime_error);
  // The lock was released: another thread can change the list.
  std::thread other([&] { engine->SelectJob(0); });
  // Joining a thread that takes the engine's lock would hang here if AddFile had left the lock
  // held after throwing.
  other.join();
  ASSERT_EQ(View().Jobs.size(), 1u);
  EXPECT_EQ(Job(0).State, qnb::jsOpen);
  EXPECT_FALSE(Job(0).Probed);
  EXPECT_EQ(Job(0).Comment, "");
}
