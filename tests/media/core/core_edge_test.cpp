// Edge cases of the transcoding core: format constraints, cuts, fixed-size
// frames, stream copy timestamps, format changes and broken inputs.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <random>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "MediaFixtures.h"
#include "media/base/FFLog.h"

using namespace qnbtest;

namespace {

// Output options shared by most conversions below: -sn drops subtitle streams and -metadata sets
// the comment tag. The stream-copy test checks that this tag still reaches the output when packets
// are copied rather than encoded.
const std::string Head = "-sn -metadata comment=\"Quenbrel - test\" ";

// Builds the source shape for the file makers. Only the duration is required; rate and channels
// default to 44100 Hz stereo.
AudioShape Shape(double seconds, int rate = 44100, int channels = 2) {
  AudioShape s;
  s.seconds = seconds;
  s.sampleRate = rate;
  s.channels = channels;
  return s;
}

// Collects the logger's messages while it lives (delivered on the logging
// thread), restoring the logger's receiver settings afterwards.
class LogCapture {
 public:
  // The logger is switched to call the receiver on its own logging thread, so lines arrive while
  // the conversion runs on the test's thread. Its level is set to info so that info lines, such as
  // the stream mapping and format-change messages, are delivered too.
  LogCapture() {
    qnb::TFFLogger& log = qnb::GetLogger();
    log.SetTriggerEventInMainThread(false);
    log.SetLogLevel(qnb::llInfo);
    // The receiver runs on another thread, so every access to lines_ goes through mutex_.
    log.SetOnLog([this](const void*, int, qnb::TLogLevel, const std::string& text) {
      std::lock_guard guard(mutex_);
      lines_.push_back(text);
    });
  }
  // The receiver is cleared first because its lambda captures this. A message arriving after the
  // capture object is gone would otherwise write into freed members. Main-thread delivery is then
  // switched back on.
  ~LogCapture() {
    qnb::GetLogger().SetOnLog(nullptr);
    qnb::GetLogger().SetTriggerEventInMainThread(true);
  }
  // Counts the lines that contain part, not the occurrences. A line holding part twice counts
  // once, so a count of 1 means exactly one matching line was logged.
  int Count(const std::string& part) {
    std::lock_guard guard(mutex_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace

TEST(CoreFilters, RateAndChannelsAskedAreWhatComesOut) {
  TempDir dir;
  const auto out = dir / "out.mp3";
  const ConvertResult r = Convert(ToneWav(2.0), "", out,
                                  Head + "-f mp3 -c:a libmp3lame -b:a 64000 -ar 22050 -ac 1 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.sampleRate, 22050);
  EXPECT_EQ(res.channels, 1);
  // The tolerance allows one MP3 frame plus the decoder padding, measured at the output rate:
  // (1152 + 1105) / 22050 ≈ 0.102 s.
  EXPECT_NEAR(res.Seconds(), 2.0, (1152 + 1105) / 22050.0);
}

TEST(CoreFilters, SourceRateTheEncoderCannotTakeIsConverted) {
  TempDir dir;
  const auto out = dir / "out.mp3";
  // The source is 96 kHz, which the MP3 encoder is expected not to take. No -ar is given, so the
  // core must pick a rate itself.
  const ConvertResult r =
      Convert(ToneWav(1.0, 96000), "", out, Head + "-f mp3 -c:a libmp3lame -b:a 128000 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo res = Inspect(out);
  // Either 48000 or 44100 is accepted, because the test pins only that a supported rate was
  // chosen, not which one.
  EXPECT_TRUE(res.sampleRate == 48000 || res.sampleRate == 44100) << res.sampleRate;
  EXPECT_NEAR(res.Seconds(), 1.0, 0.1);
  EXPECT_EQ(res.decodeErrors, 0);
}

struct CutCase {
  const char* name;
  // Input options, placed before the source, so -ss here seeks in the input.
  const char* inOpts;
  // Output options, inserted between Head and the format options.
  const char* cut;
  // Expected output length in seconds of the 4 s source, checked to within 0.05 s.
  double expected;
};

class CoreCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(CoreCut, DurationMatchesTheCut) {
  TempDir dir;
  const auto out = dir / "out.ogg";
  const CutCase& c = GetParam();
  const ConvertResult r =
      Convert(ToneWav(4.0), c.inOpts, out, Head + c.cut + " -f ogg -c:a libvorbis -b:a 96000 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  EXPECT_NEAR(res.Seconds(), c.expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreCut,
                         ::testing::Values(CutCase{"length_only", "", "-t 1.50000", 1.5},
                                           CutCase{"seek_and_length", "-ss 1.00000", "-t 2.00000",
                                                   2.0},
                                           CutCase{"seek_only", "-ss 3.00000", "", 1.0},
                                           CutCase{"length_beyond_end", "", "-t 9.00000", 4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut that begins after the end leaves nothing to convert: the run ends,
// closes its file, and fails with the reason instead of an empty success.
TEST(CoreCut, CutToNothingEndsCleanlyAsAFailure) {
  TempDir dir;
  const auto out = dir / "out.ogg";
  const ConvertResult r =
      Convert(ToneWav(1.0), "-ss 5.00000", out, Head + "-f ogg -c:a libvorbis -b:a 96000 -vn");
  // The seek at 5 s lies past the end of the 1 s source.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No audio could be read from the source");
  // The output file is still inspected: it exists after the failure and holds no decoded samples.
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.decodedSamples, 0);
}

TEST(CoreEncode, AacGetsFramesOf1024Samples) {
  TempDir dir;
  const auto out = dir / "out.aac";
  const ConvertResult r = Convert(Mp3File(Shape(2.0)), "", out,
                                  Head + "-f adts -c:a aac -astrict experimental -b:a 96000 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo res = Inspect(out);
  // 2 s at 44100 Hz is about 86 frames of 1024 samples (88200 / 1024 ≈ 86.1). More than 80 proves
  // the encoder ran for the whole input.
  ASSERT_GT(res.packets, 80);
  ASSERT_FALSE(res.packetDurations.empty());
  // Every packet, the last one included, must last exactly 1024 samples.
  for (int d : res.packetDurations) EXPECT_EQ(d, 1024);
}

TEST(CoreCopy, Mp3StreamCopyKeepsPacketsAndIncreasingTimestamps) {
  TempDir dir;
  const auto in = Mp3File(Shape(3.0));
  const auto out = dir / "out.mp3";
  // With -c:a copy, packets go from demuxer to muxer without decoding.
  const ConvertResult r = Convert(in, "", out, Head + "-f mp3 -c:a copy -vn");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo src = Inspect(in);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.codec, "mp3");
  EXPECT_TRUE(res.dtsIncreasing);
  // Same packet count and payload byte total as the source, so no packet was dropped, split or
  // re-encoded.
  EXPECT_EQ(res.packets, src.packets);
  EXPECT_EQ(res.payloadBytes, src.payloadBytes);
  EXPECT_EQ(res.comment, "Quenbrel - test");
  // Durations may differ by 0.03 s, less than one MP3 frame at 44100 Hz.
  EXPECT_NEAR(res.Seconds(), src.Seconds(), 0.03);
}

struct CopyCase {
  const char* name;
  // A plain function pointer. Captureless lambdas in the case list convert to it, so each case
  // creates its source file only when the test runs.
  std::filesystem::path (*make)();
  const char* format;
  const char* ext;
};

class CoreCopyFormats : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CoreCopyFormats, OriginalFormatCopiesTheAudio) {
  TempDir dir;
  const CopyCase& c = GetParam();
  const auto in = c.make();
  const auto out = dir / (std::string("out") + c.ext);
  // Copies into the container named by the case, which matches the source's own codec.
  const ConvertResult r = Convert(in, "", out, Head + "-f " + c.format + " -c:a copy -vn");
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo src = Inspect(in);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.codec, src.codec);
  // For aac_from_video the source carries video; -vn must leave only the audio.
  EXPECT_EQ(res.videoStreams, 0);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_NEAR(res.Seconds(), src.Seconds(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreCopyFormats,
    ::testing::Values(CopyCase{"ogg", [] { return OggFile(Shape(2.0)); }, "ogg", ".ogg"},
                      CopyCase{"flac", [] { return FlacFile(Shape(2.0)); }, "flac", ".flac"},
                      CopyCase{"wav", [] { return ToneWav(2.0); }, "wav", ".wav"},
                      CopyCase{"aac_from_video",
                               [] { return VideoFile(VideoContainer::Mp4, true, 2.0); }, "adts",
                               ".aac"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreDecode, RateChangeInTheMiddleContinuesAtTheOutputRate) {
  TempDir dir;
  // Two MP3 streams of different rates, one after the other in one file.
  const auto a = Mp3File(Shape(1.0, 44100));
  // The second stream has a different rate, 32000 Hz, so the decoder meets a format change partway
  // through the joined file.
  const auto b = Mp3File(Shape(1.0, 32000));
  const auto joined = dir / "joined.mp3";
  {
    // The block closes the writer before Convert opens the file, so all bytes are flushed.
    std::ofstream o(joined, std::ios::binary);
    for (const auto& p : {a, b}) {
      std::ifstream i(p, std::ios::binary);
      // Appends the whole of each input file's bytes to the joined file.
      o << i.rdbuf();
    }
  }
  const auto out = dir / "out.ogg";
  // The capture must exist before the conversion starts, so that the change message logged during
  // the run is received.
  LogCapture log;
  const ConvertResult r =
      Convert(joined, "", out, Head + "-f ogg -c:a libvorbis -b:a 96000 -ar 44100 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.sampleRate, 44100);
  // 1 s + 1 s of source gives 2 s, allowing for frame padding at both joins and ends.
  EXPECT_NEAR(res.Seconds(), 2.0, 0.15);
  // The change is noticed and the graph rebuilt. (The library labels the
  // first frame of this file with the rate its probe saw last, 32000, so the
  // run also notices a change to 44100 at the start.)
  EXPECT_GE(log.Count("Input stream #0:0 frame changed from rate:44100 fmt:fltp ch:2 chl:stereo "
                      "to rate:32000 fmt:fltp ch:2 chl:stereo"),
            1);
}

struct BadCase {
  const char* name;
  BrokenKind kind;
  // True when a damaged but partly valid file may convert successfully. False cases must fail.
  bool mayOpen;
};

class CoreBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(CoreBadInput, EndsWithAClearErrorOrAShortValidResult) {
  TempDir dir;
  const auto out = dir / "out.mp3";
  const ConvertResult r = Convert(BrokenFile(GetParam().kind), "", out,
                                  Head + "-f mp3 -c:a libmp3lame -b:a 128000 -vn");
  // A failed run is acceptable for any case, as long as it carries an error text.
  if (!r.ok) {
    EXPECT_FALSE(r.error.empty());
    return;
  }
  // Reaching here means the run succeeded, which is allowed only for cases whose file may open.
  ASSERT_TRUE(GetParam().mayOpen) << "a non-media file converted";
  const MediaInfo res = Inspect(out);
  EXPECT_TRUE(res.opened);
  // A successful result must itself decode without errors.
  EXPECT_EQ(res.decodeErrors, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreBadInput,
    ::testing::Values(BadCase{"empty", BrokenKind::EmptyMp3, false},
                      BadCase{"text", BrokenKind::TextAsWav, false},
                      BadCase{"mp3_cut_in_half", BrokenKind::Mp3CutInHalf, true},
                      BadCase{"wav_header_lies", BrokenKind::WavShortData, true},
                      BadCase{"garbage_in_middle", BrokenKind::GarbageInMiddle, true},
                      BadCase{"truncated_header", BrokenKind::TruncatedHeader, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreInit, StreamCopyWithVolumeIsRefused) {
  TempDir dir;
  const ConvertResult r =
      Convert(Mp3File(Shape(1.0)), "", dir / "out.mp3", Head + "-f mp3 -c:a copy -vol 512 -vn");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "-acodec copy and -vol are incompatible (frames are not decoded)");
  // The conflict is detected before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mp3"));
}

TEST(CoreInit, EncoderTagNamesTheLoadedLibrary) {
  TempDir dir;
  const auto out = dir / "out.ogg";
  ASSERT_TRUE(Convert(ToneWav(0.5), "", out, Head + "-f ogg -c:a libvorbis -vn").ok);
  const MediaInfo res = Inspect(out);
  // rfind with position 0 matches only at the start, so this is a prefix test on the tag.
  EXPECT_TRUE(res.encoderTag.rfind("Lavc", 0) == 0) << res.encoderTag;
  // The tag must also name the encoder, preceded by a space.
  EXPECT_NE(res.encoderTag.find(" libvorbis"), std::string::npos) << res.encoderTag;
}

#include "media/core/FFmpeg.h"
#include "media/loader/FFLoad.h"

namespace {

// Asks for a stop after a number of loop steps, as the owner thread would.
class TStopAfterSteps : public qnb::TCustomFFmpeg {
 public:
  // steps is the number of progress reports after which a stop is requested. With -1 the counter,
  // which starts at 0 and only rises, never matches, so the run is not stopped.
  explicit TStopAfterSteps(int steps) : steps_(steps) {}
  int reports = 0;
  // Set when the run delivers its last progress report.
  bool finalReport = false;

 protected:
  // Called by the core as the loop advances. Each call counts as one step, and the stop is
  // requested from inside the report, as an owner thread would do between steps.
  void ReportProgress(int, bool final, std::int64_t, std::int64_t) override {
    if (final) finalReport = true;
    if (++reports == steps_) RequestStop(false);
  }

 private:
  int steps_;
};

}  // namespace

TEST(CoreLoop, StopEndsTheRunWithACompleteShorterFile) {
  // This test drives the core class directly, so it loads the encoder libraries itself before
  // opening anything.
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  TempDir dir;
  const auto out = dir / "out.mp3";
  TStopAfterSteps task(40);
  qnb::TFileOptions in, o;
  // Each option set is initialised just before the open that reads it and freed right after.
  // Inputs are opened before the output, which is opened before InitializeTranscode.
  task.InitFileOptions(in);
  // A 5 s source, long enough that 40 reports come before the end.
  ASSERT_GE(task.OpenInputFile(in, "", ToneWav(5.0).string(), ""), 0) << task.LastErrorText;
  task.FreeFileOptions(in);
  task.InitFileOptions(o);
  ASSERT_GE(task.OpenOutputFile(o, Head + "-f mp3 -c:a libmp3lame -b:a 128000 -vn", false,
                                out.string(), ""),
            0)
      << task.LastErrorText;
  task.FreeFileOptions(o);
  ASSERT_TRUE(task.InitializeTranscode()) << task.LastErrorText;
  task.Transcode();
  // A stopped run does not count as succeeded, even though its output is closed properly.
  EXPECT_FALSE(task.TranscodeSucceeded);
  // The final report is still delivered after the stop.
  EXPECT_TRUE(task.finalReport);
  const MediaInfo res = Inspect(out);
  EXPECT_TRUE(res.opened);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_GT(res.Seconds(), 0.0);
  // Less than 4 s of the 5 s source shows the stop cut the run short, and the file still decodes
  // cleanly.
  EXPECT_LT(res.Seconds(), 4.0);
}

TEST(CoreJoin, TwoInputsAreWrittenOneAfterTheOther) {
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  TempDir dir;
  const auto out = dir / "joined.mp3";
  // Never stops, so both inputs are converted in full.
  TStopAfterSteps task(-1);  // never stops
  // Both inputs are opened on the same task before the one output, in the order they should be
  // written.
  for (const auto& in : {ToneWav(1.0), ToneWav(1.5, 44100)}) {
    qnb::TFileOptions o;
    task.InitFileOptions(o);
    ASSERT_GE(task.OpenInputFile(o, "", in.string(), ""), 0) << task.LastErrorText;
    task.FreeFileOptions(o);
  }
  qnb::TFileOptions o;
  task.InitFileOptions(o);
  // The two joining tests pass true here; the single-input stop test passes false.
  ASSERT_GE(task.OpenOutputFile(o, Head + "-f mp3 -c:a libmp3lame -b:a 128000 -vn", true,
                                out.string(), ""),
            0)
      << task.LastErrorText;
  task.FreeFileOptions(o);
  ASSERT_TRUE(task.InitializeTranscode()) << task.LastErrorText;
  task.Transcode();
  EXPECT_TRUE(task.TranscodeSucceeded);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_TRUE(res.dtsIncreasing);
  // 1.0 s + 1.5 s = 2.5 s, within one MP3 frame plus the decoder padding: (1152 + 1105) / 44100 ≈
  // 0.051 s.
  EXPECT_NEAR(res.Seconds(), 2.5, (1152 + 1105) / 44100.0);
}

namespace {

struct JoinCase {
  const char* name;
  const char* options;
  int frameSamples;  // encoder frame
  int padding;       // samples a decoder may add
};

}  // namespace

class CoreJoinFormats : public ::testing::TestWithParam<JoinCase> {};

// Each segment reopens the encoder; the packets of the later segment must
// continue the timeline instead of restarting it.
TEST_P(CoreJoinFormats, SegmentsContinueTheTimeline) {
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  const JoinCase& c = GetParam();
  TempDir dir;
  const auto out = dir / "joined.out";
  TStopAfterSteps task(-1);
  for (const auto& in : {ToneWav(1.0), ToneWav(1.5, 44100, 2)}) {
    qnb::TFileOptions o;
    task.InitFileOptions(o);
    ASSERT_GE(task.OpenInputFile(o, "", in.string(), ""), 0) << task.LastErrorText;
    task.FreeFileOptions(o);
  }
  qnb::TFileOptions o;
  task.InitFileOptions(o);
  ASSERT_GE(task.OpenOutputFile(o, Head + c.options, true, out.string(), ""), 0)
      << task.LastErrorText;
  task.FreeFileOptions(o);
  ASSERT_TRUE(task.InitializeTranscode()) << task.LastErrorText;
  task.Transcode();
  EXPECT_TRUE(task.TranscodeSucceeded);
  // Every sample of both inputs reached the encoder, the partial frame at
  // the end of the first segment too.
  std::uint64_t encoded = 0;
  // SamplesEncoded is summed over all output streams. Here there is only the one audio stream.
  for (const auto& ost : task.OutputStreams) encoded += ost->SamplesEncoded;
  // 1.0 s and 1.5 s at 44100 samples per second give 44100 + 66150 = 110250 samples.
  EXPECT_EQ(encoded, 44100u + 66150u);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_TRUE(res.dtsIncreasing);
  // Two encoder frames plus padding. For mp3 that is (2·1152 + 1105) / 44100 ≈ 0.077 s; for ogg
  // 4096 / 44100 ≈ 0.093 s; for aac (2048 + 2048) / 44100 ≈ 0.093 s.
  const double tolerance = double(2 * c.frameSamples + c.padding) / 44100;
  EXPECT_NEAR(res.Seconds(), 2.5, tolerance);
  // At least three packets are needed so that first, last and gaps can be compared.
  ASSERT_GT(res.packetDts.size(), 2u);
  // The timeline ends where the samples end, not a few ticks after segment one.
  EXPECT_NEAR(double(res.packetDts.back()) / 44100, 2.5, tolerance);
  // No run of packets squeezed one tick apart by the repair of repeated DTS.
  int squeezed = 0;
  // Counts neighbouring packets whose DTS differ by one tick or less.
  for (size_t i = 1; i < res.packetDts.size(); ++i)
    if (res.packetDts[i] - res.packetDts[i - 1] <= 1) ++squeezed;
  EXPECT_EQ(squeezed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreJoinFormats,
    ::testing::Values(JoinCase{"mp3", "-f mp3 -c:a libmp3lame -b:a 128000 -vn", 1152, 1105},
                      JoinCase{"ogg", "-f ogg -c:a libvorbis -b:a 96000 -vn", 2048, 0},
                      JoinCase{"aac", "-f adts -c:a aac -b:a 96000 -vn", 1024, 2048}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A WAV container whose format tag names a compressed codec, filled with
// noise instead of that codec's frames.
std::filesystem::path NoiseWav(const std::filesystem::path& dir, std::uint16_t tag,
                               std::uint16_t blockAlign, std::uint16_t bits) {
  // A fixed seed gives the same noise on every run, so whether a decoder finds frames in it does
  // not change between runs.
  std::mt19937 random(7);
  // 64000 bytes of payload in the data chunk.
  std::string payload(64000, '\0');
  for (char& c : payload) c = char(random() & 0xFF);
  std::string fmt;
  // Appends v as little-endian bytes, as RIFF headers store their numbers.
  auto put = [](std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  // The fmt chunk fields in order: format tag, 2 channels, 44100 Hz, the byte-rate field, block
  // align and bits per sample. Only the tag, block align and bits vary per case.
  put(fmt, tag, 2);
  put(fmt, 2, 2);
  put(fmt, 44100, 4);
  put(fmt, 16000, 4);
  put(fmt, blockAlign, 2);
  put(fmt, bits, 2);
  std::string body = "WAVEfmt ";
  // The fmt chunk size follows its id and is taken from the bytes actually written.
  put(body, std::uint32_t(fmt.size()), 4);
  body += fmt + "data";
  put(body, std::uint32_t(payload.size()), 4);
  body += payload;
  std::string file = "RIFF";
  // The RIFF size counts everything after the size field itself, that is the whole body.
  put(file, std::uint32_t(body.size()), 4);
  file += body;
  // The tag is part of the file name, so cases sharing a directory do not overwrite each other.
  const auto path = dir / ("noise-" + std::to_string(tag) + ".wav");
  // The temporary stream writes the file and closes it at the end of this statement, before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

struct NoiseCase {
  const char* name;
  std::uint16_t tag, blockAlign, bits;
  // Chooses which half of the test runs: a short valid result, or a failure carrying the decoder's
  // error.
  bool someFramesDecode;  // the decoder finds frames in parts of the noise
};

}  // namespace

class CoreUndecodableStream : public ::testing::TestWithParam<NoiseCase> {};

// A stream whose every packet fails to decode is a failed run with the
// decoder's error, not a "successful" file without audio; a stream of which
// some frames decode gives a shorter valid result.
TEST_P(CoreUndecodableStream, FailsWithTheDecodingErrorOrGivesAShortValidResult) {
  const NoiseCase& c = GetParam();
  TempDir dir;
  const auto out = dir / "out.mp3";
  const ConvertResult r = Convert(NoiseWav(dir.path(), c.tag, c.blockAlign, c.bits), "", out,
                                  Head + "-f mp3 -c:a libmp3lame -b:a 128000 -vn");
  // Some decoded frames must give a normal success with real samples in the output.
  if (c.someFramesDecode) {
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.succeeded);
    const MediaInfo res = Inspect(out);
    EXPECT_EQ(res.decodeErrors, 0);
    EXPECT_GT(res.decodedSamples, 0);
    return;
  }
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.succeeded);
  // The error text must begin with the decoder's message for the first stream; the rest of the
  // text is free.
  EXPECT_EQ(r.error.rfind("Error while decoding stream #0:0: ", 0), 0u) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Core, CoreUndecodableStream,
                         ::testing::Values(NoiseCase{"mp3_tag_with_noise", 0x55, 1, 0, false},
                                           NoiseCase{"adpcm_without_block_size", 0x11, 0, 4, false},
                                           NoiseCase{"ac3_tag_with_noise", 0x2000, 1, 0, false},
                                           NoiseCase{"wma_tag_with_noise", 0x161, 2048, 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct BsfCase {
  const char* name;
  const char* options;
  const char* ext;
  // Null means the conversion must succeed.
  const char* error;  // expected failure text, or null
};

}  // namespace

class CoreBitstreamFilters : public ::testing::TestWithParam<BsfCase> {};

// Copied packets pass the stream's bitstream filters on their way to the muxer.
TEST_P(CoreBitstreamFilters, CopiedPacketsPassTheFilters) {
  const BsfCase& c = GetParam();
  TempDir dir;
  // A library-made ADTS AAC source, so the copied packets are AAC.
  const auto in = LibAudioFile(LibAudioFormat::AacAdts, Shape(2.0));
  const auto out = dir / (std::string("out") + c.ext);
  const ConvertResult r = Convert(in, "", out, Head + c.options);
  if (c.error) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // A filter name that does not resolve stops the run before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo src = Inspect(in);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.codec, "aac");
  EXPECT_EQ(res.decodeErrors, 0);
  // Filters may rewrite packets but must keep their number.
  EXPECT_EQ(res.packets, src.packets);
  EXPECT_TRUE(res.dtsIncreasing);
  EXPECT_NEAR(res.Seconds(), src.Seconds(), 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreBitstreamFilters,
    ::testing::Values(BsfCase{"adts_into_mp4_header", "-f ipod -c:a copy -bsf:a aac_adtstoasc -vn",
                              ".m4a", nullptr},
                      BsfCase{"pass_through", "-f adts -c:a copy -bsf:a null -vn", ".aac", nullptr},
                      BsfCase{"unknown_filter", "-f adts -c:a copy -bsf:a nonesuch -vn", ".aac",
                              "Unknown bitstream filter \"nonesuch\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two transport streams one after the other: the second restarts its clock,
// a discontinuity the demuxing side must absorb so that the output's
// timeline runs on instead of stepping back.
TEST(CoreDemux, TimestampDiscontinuityContinuesTheTimeline) {
  TempDir dir;
  const auto part = dir / "part.ts";
  // The part is written without Head, so it carries only the transport stream's own metadata.
  ASSERT_TRUE(Convert(ToneWav(1.0), "", part, "-f mpegts -c:a mp2 -b:a 128000 -vn").ok);
  const auto joined = dir / "joined.ts";
  {
    std::ofstream o(joined, std::ios::binary);
    // Writes the same 1 s part twice, so the second copy's timestamps start again from the first
    // copy's start.
    for (int i = 0; i < 2; ++i) {
      std::ifstream in(part, std::ios::binary);
      o << in.rdbuf();
    }
  }
  const auto out = dir / "out.ogg";
  const ConvertResult r = Convert(joined, "", out, Head + "-f ogg -c:a libvorbis -b:a 96000 -vn");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_TRUE(res.dtsIncreasing);
  // Two 1 s parts give 2 s of output.
  EXPECT_NEAR(res.Seconds(), 2.0, 0.1);
  ASSERT_GT(res.packetDts.size(), 2u);
  // Here the last DTS is divided by the output's own rate, not a fixed 44100.
  EXPECT_NEAR(double(res.packetDts.back()) / res.sampleRate, 2.0, 0.1);
  int squeezed = 0;
  for (size_t i = 1; i < res.packetDts.size(); ++i)
    if (res.packetDts[i] - res.packetDts[i - 1] <= 1) ++squeezed;
  EXPECT_EQ(squeezed, 0);
}

namespace {

struct ChannelMapCase {
  const char* name;
  const char* maps;
  int channels;
  // Expected peak for each output channel, in output order. Mapped channels keep the source's 0.5
  // and a muted one reads 0.
  std::vector<double> peaks;  // per output channel; the source peaks at 0.5
};

}  // namespace

class CoreChannelMap : public ::testing::TestWithParam<ChannelMapCase> {};

// map_channel builds the output's channels from single source channels (a
// "pan" filter in the stream's graph); -1 mutes one.
TEST_P(CoreChannelMap, OutputChannelsComeFromTheMappedSources) {
  const ChannelMapCase& c = GetParam();
  TempDir dir;
  const auto out = dir / "out.wav";
  const ConvertResult r =
      Convert(ToneWav(1.0), "", out, Head + c.maps + " -f wav -c:a pcm_s16le -vn");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.channels, c.channels);
  ASSERT_EQ(res.channelPeaks.size(), c.peaks.size());
  for (size_t i = 0; i < c.peaks.size(); ++i) EXPECT_NEAR(res.channelPeaks[i], c.peaks[i], 0.01);
  // PCM output has no encoder frames or padding, so the length must match within a millisecond.
  EXPECT_NEAR(res.Seconds(), 1.0, 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreChannelMap,
    ::testing::Values(
        ChannelMapCase{"one_channel_to_mono", "-map_channel 0.0.1", 1, {0.5}},
        ChannelMapCase{"swapped", "-map_channel 0.0.1 -map_channel 0.0.0", 2, {0.5, 0.5}},
        ChannelMapCase{"right_muted", "-map_channel 0.0.0 -map_channel -1", 2, {0.5, 0.0}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct RefusedGraphCase {
  const char* name;
  const char* filters;
  // Checked only when set: that line must appear exactly once in the log.
  const char* logged;  // a line the refusal logs, or null
};

}  // namespace

class CoreRefusedGraph : public ::testing::TestWithParam<RefusedGraphCase> {};

// A stream's own filter text that cannot make a one-in, one-out graph stops
// the run before anything is written.
TEST_P(CoreRefusedGraph, EndsWithErrorOpeningFilters) {
  const RefusedGraphCase& c = GetParam();
  TempDir dir;
  const auto out = dir / "out.mp3";
  // Captured so that the refusal's log line can be counted after the run.
  LogCapture log;
  const ConvertResult r =
      Convert(ToneWav(0.5), "", out, Head + "-af " + c.filters + " -f mp3 -c:a libmp3lame -vn");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Error opening filters!");
  // The graph is refused before the output is opened, so no file is left behind.
  EXPECT_FALSE(std::filesystem::exists(out));
  if (c.logged) {
    EXPECT_EQ(log.Count(c.logged), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreRefusedGraph,
    ::testing::Values(
        RefusedGraphCase{"two_outputs", "asplit",
                         "Simple filtergraph \"asplit\" does not have exactly one input and "
                         "output."},
        RefusedGraphCase{"no_input", "anullsrc", nullptr},
        RefusedGraphCase{"unknown_filter", "nosuchfilter", nullptr},
        RefusedGraphCase{"bad_argument", "volume=abc", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct MappingCase {
  const char* name;
  const char* options;
  // Each line must appear exactly once in the log, with its two leading spaces.
  std::vector<const char*> lines;  // expected after "Stream mapping:"
};

}  // namespace

class CoreStreamMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(CoreStreamMapping, LogsWhereEveryOutputStreamComesFrom) {
  const MappingCase& c = GetParam();
  TempDir dir;
  LogCapture log;
  const ConvertResult r = Convert(ToneWav(0.3), "", dir / "out.mp3", Head + c.options);
  ASSERT_TRUE(r.ok) << r.error;
  // The header is logged once per run.
  EXPECT_EQ(log.Count("Stream mapping:"), 1);
  for (const char* line : c.lines) EXPECT_EQ(log.Count(line), 1) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreStreamMapping,
    ::testing::Values(
        MappingCase{"encoded",
                    "-f mp3 -c:a libmp3lame -vn",
                    {"  Stream #0:0 -> #0:0 (pcm_s16le (native) -> mp3 (libmp3lame)) (Audio)"}},
        MappingCase{"copied", "-f wav -c:a copy -vn", {"  Stream #0:0 -> #0:0 (copy) (Audio)"}},
        MappingCase{"complex_graph",
                    "-filter_complex [0:a]volume=0.5[out] -map [out] -f mp3 -c:a libmp3lame",
                    {"  Stream #0:0 (pcm_s16le) -> Parsed_volume_0",
                     "  Parsed_volume_0 -> Stream #0:0 (libmp3lame) (Audio)"}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A PCM WAV whose header carries the given values, with a little data.
std::filesystem::path OddWav(const std::filesystem::path& dir, const std::string& name,
                             std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                             std::uint32_t dataBytes) {
  std::string s;
  auto put = [&s](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  // Block align is bytes per sample frame: 2 channels × 16 bits / 8 = 4. Twelve bits gives 2 × 12
  // / 8 = 3, and 0 channels gives 0.
  const std::uint16_t align = std::uint16_t(channels * bits / 8);
  s += "RIFF";
  // 36 is the size of the header after the RIFF size field: 4 for WAVE, 8 + 16 for the fmt chunk
  // and 8 for the data chunk header.
  put(36 + dataBytes, 4);
  s += "WAVEfmt ";
  // A 16-byte fmt chunk with format 1, plain PCM.
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  // The byte rate is rate × align, e.g. 44100 × 4 = 176400. A zero rate or zero channels makes it
  // 0.
  put(rate * align, 4);
  put(align, 2);
  put(bits, 2);
  s += "data";
  put(dataBytes, 4);
  // The data is a repeating byte pattern rather than silence, so decoded samples are not all zero.
  for (std::uint32_t i = 0; i < dataBytes; ++i) s += char(i * 7);
  const auto path = dir / (name + ".wav");
  std::ofstream(path, std::ios::binary) << s;
  return path;
}

struct OddWavCase {
  const char* name;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
  std::uint32_t dataBytes;
  const char* options;
  bool converts;  // else a clear error and no file
  // Only meaningful when converts is true.
  bool empty;     // nothing to convert: fails after opening, with the reason
};

}  // namespace

class CoreOddHeader : public ::testing::TestWithParam<OddWavCase> {};

TEST_P(CoreOddHeader, ConvertsOrFailsClearly) {
  const OddWavCase& c = GetParam();
  TempDir dir;
  const auto out = dir / "out.bin";
  const ConvertResult r =
      Convert(OddWav(dir.path(), c.name, c.channels, c.rate, c.bits, c.dataBytes), "", out,
              Head + c.options);
  if (!c.converts) {
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  // The file is inspected before r.ok is checked, because an empty run leaves a file behind even
  // though it fails.
  const MediaInfo res = Inspect(out);
  EXPECT_EQ(res.decodeErrors, 0);
  // The file was opened and closed, but no samples were read from the source.
  if (c.empty) {  // nothing to convert: a failure with its reason, not an empty success
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No audio could be read from the source");
    EXPECT_EQ(res.decodedSamples, 0);
    return;
  }
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(res.opened);
  EXPECT_GT(res.decodedSamples, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreOddHeader,
    ::testing::Values(
        OddWavCase{"rate_zero", 2, 0, 16, 8000, "-f mp3 -c:a libmp3lame -vn", false, false},
        OddWavCase{"no_channels", 0, 44100, 16, 8000, "-f mp3 -c:a libmp3lame -vn", false, false},
        OddWavCase{"no_data", 2, 44100, 16, 0, "-f ogg -c:a libvorbis -vn", true, true},
        OddWavCase{"twelve_bits", 2, 44100, 12, 8000, "-f ogg -c:a libvorbis -vn", true, false},
        OddWavCase{"64_channels_to_mp3", 64, 44100, 16, 12800, "-f mp3 -c:a libmp3lame -vn", false,
                   false},
        OddWavCase{"768_kHz_to_vorbis", 1, 768000, 16, 153600, "-f ogg -c:a libvorbis -vn", false,
                   false},
        OddWavCase{"768_kHz_to_mp3", 1, 768000, 16, 153600, "-f mp3 -c:a libmp3lame -vn", true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Bitstream filters given in the options are set up before the first packet
// reaches them; one that cannot be set up is an error, not a crash.
TEST(CoreEncode, BitstreamFiltersAreSetUpOrRefused) {
  struct Case {
    const char* bsf;
    bool ok;
  };
  // A plain filter, a chain of two, and two filter texts with options expected to be refused.
  for (const Case& c : {Case{"null", true}, Case{"null,null", true}, Case{"null=level=3", false},
                        Case{"remove_extra=freq=nonsense", false}}) {
    // A fresh directory per case, so a file left by one case cannot satisfy the next.
    TempDir dir;
    const auto out = dir / "out.mp3";
    const ConvertResult r =
        Convert(ToneWav(1.0), "", out,
                Head + "-f mp3 -c:a libmp3lame -b:a 64000 -vn -bsf:a " + std::string(c.bsf));
    // Success must match the expectation. On failure the error names a bitstream filter, so a
    // refused filter surfaces as an error rather than a crash.
    EXPECT_EQ(r.ok, c.ok) << c.bsf << ": " << r.error;
    if (c.ok)
      EXPECT_NEAR(Inspect(out).Seconds(), 1.0, 0.1) << c.bsf;
    else
      EXPECT_NE(r.error.find("bitstream filter"), std::string::npos) << c.bsf << ": " << r.error;
  }
}
