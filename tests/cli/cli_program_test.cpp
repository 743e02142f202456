// The built quenbrel-cli as a subprocess, with the real encoder, on files
// the media fixtures make: exit statuses, the JSON it prints, the results.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "CliProgramFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::AudioShape;
using qnbtest::CliProgram;
using qnbtest::Quoted;
using qnbtest::ReadFile;
using qnbtest::ToneShape;

// Each case is a command line refused before any conversion. It must exit 2 and leave stdout
// empty. Stderr must start with "quenbrel-cli: " plus the reason and mention --help.
TEST_F(CliProgram, CommandLineErrorsExitTwoWithAReason) {
  // A real file is copied in, so the cases that name one fail on their option and not on a missing
  // source.
  const fs::path wav = Copy(qnbtest::WavFile({}), "a.wav");
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "no files given"},
      {{"-f", "alac", wav}, "invalid format 'alac'"},
      {{"--bitrate"}, "option '--bitrate' needs a value"},
      {{"--cut", "500:100", wav}, "invalid cut '500:100'"},
      {{"--no-source-name", wav}, "Resulting file names will not differ"},
  };
  for (const auto& c : cases) {
    const Result r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.reason;
    // rfind with position 0 can only match at offset 0, so a result of 0 means err begins with the
    // prefix.
    EXPECT_EQ(r.err.rfind(std::string("quenbrel-cli: ") + c.reason, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // Unlike the errors, --help succeeds and prints the usage on stdout.
  const Result help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--jobs N"), std::string::npos);
}

// All six fixtures are probed in one run. The MP4 without audio and the text file named .wav end
// in Error, so the run exits 1. The MP4 reports -1 channels, while the unreadable file reports 0
// and no format.
TEST_F(CliProgram, ProbeJsonDescribesTheFixtures) {
  // The MP3, OGG and WMA fixtures are made with external encoders, so the test is skipped without
  // them.
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  const AudioShape mono{22050, 1, 1.0, 64};
  const struct {
    fs::path file;
    const char* format;
    const char* codec;
    int channels;
    int rate;
    const char* status;
    const char* comment;
  } cases[] = {
      {qnbtest::WavFile({44100, 2, 16, 1.0, 440}), "WAV", "PCM_S16LE", 2, 44100, "Open", ""},
      {qnbtest::Mp3File({}), "MP3", "MP3FLOAT", 2, 44100, "Open", ""},
      {qnbtest::OggFile(mono), "OGG", "VORBIS", 1, 22050, "Open", ""},
      {qnbtest::LibAudioFile(qnbtest::LibAudioFormat::WmaAsf, {}), "WMA", "WMAV2", 2, 44100, "Open",
       ""},
      {qnbtest::VideoFile(qnbtest::VideoContainer::Mp4, false), "MP4", "No audio data", -1, 0,
       "Error", "No audio data"},
      {qnbtest::BrokenFile(qnbtest::BrokenKind::TextAsWav), "", "", 0, 0, "Error",
       "File load error: "},
  };
  // One invocation takes every file, and the loop below pairs the JSON array with cases by index,
  // relying on argument order.
  std::vector<std::string> args = {"--probe", "--json"};
  for (const auto& c : cases) args.push_back(c.file.string());
  const Result r = Cli(args);
  EXPECT_EQ(r.status, 1) << "two of the files cannot be compressed";
  const QJsonArray jobs = Jobs(r);
  // ASSERT rather than EXPECT keeps cases[i] in range for the loop.
  ASSERT_EQ(jobs.size(), int(std::size(cases)));
  for (int i = 0; i < jobs.size(); ++i) {
    const auto& c = cases[i];
    const QJsonObject job = jobs[i].toObject();
    EXPECT_EQ(Str(job, "source"), c.file.string());
    EXPECT_EQ(Str(job, "format"), c.format) << c.file;
    EXPECT_EQ(Str(job, "codec"), c.codec) << c.file;
    EXPECT_EQ(job["channels"].toInt(), c.channels) << c.file;
    EXPECT_EQ(job["sample_rate"].toInt(), c.rate) << c.file;
    EXPECT_EQ(Str(job, "status"), c.status) << c.file;
    // The comment is checked as a prefix. For the Open cases the prefix is empty, so any comment
    // passes, and the text-as-WAV load error may carry details after its prefix.
    EXPECT_EQ(Str(job, "comment").rfind(c.comment, 0), 0u) << Str(job, "comment");
    if (std::string(c.status) == "Open") {
      // The fixtures last one second; the decoded duration may differ by up to 80 ms.
      EXPECT_NEAR(job["duration_ms"].toInt(), 1000, 80) << c.file;
      EXPECT_EQ(job["source_size"].toInteger(), std::int64_t(fs::file_size(c.file)));
    }
    // A probe writes nothing, so there is never a result path or ratio.
    EXPECT_EQ(Str(job, "result"), "");
    EXPECT_TRUE(job["ratio"].isNull());
  }
  // 44100 Hz × 2 channels × 16 bits = 1411200 bit/s, which is reported as 1411 kbps.
  EXPECT_EQ(jobs[0].toObject()["kbps"].toInt(), 1411);
  EXPECT_EQ(jobs[1].toObject()["kbps"].toInt(), 128);
}

// Two sources become 64 kbps mono 22050 Hz MP3s, and every JSON field is checked. The format,
// codec, channels and rate fields describe the source, not the result, so the settings are
// confirmed by probing the results afterwards.
TEST_F(CliProgram, TwoFilesConvertedFieldByField) {
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  const fs::path wav = Copy(qnbtest::WavFile({44100, 2, 16, 2.0, 440}), "tone.wav");
  const fs::path ogg = Copy(qnbtest::OggFile({48000, 2, 1.0, 128}), "song.ogg");
  const fs::path out = dir / "out";
  const Result r = Cli({"--json", "-f", "mp3", "-b", "64", "-c", "mono", "-r", "22050", "-o",
                        out.string(), "--suffix", "_small", wav.string(), ogg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 2);
  const struct {
    fs::path source;
    const char* format;
    const char* codec;
    int durationMs;
    int rate;
    const char* result;
  } expected[] = {
      {wav, "WAV", "PCM_S16LE", 2000, 44100, "tone_small.mp3"},
      {ogg, "OGG", "VORBIS", 1000, 48000, "song_small.mp3"},
  };
  for (int i = 0; i < 2; ++i) {
    const auto& e = expected[i];
    const QJsonObject job = jobs[i].toObject();
    // The 14 keys, one more than the fields checked here, are the same set the JSON unit test
    // lists, "tags" included.
    EXPECT_EQ(job.keys().size(), 14);
    EXPECT_EQ(Str(job, "source"), e.source.string());
    EXPECT_EQ(Str(job, "format"), e.format);
    EXPECT_NEAR(job["duration_ms"].toInt(), e.durationMs, 30);
    EXPECT_EQ(Str(job, "codec"), e.codec);
    EXPECT_GT(job["kbps"].toInt(), 0);
    // The conversion asks for mono at 22050 Hz, yet the job still reports the source's 2 channels
    // and its own rate.
    EXPECT_EQ(job["channels"].toInt(), 2);
    EXPECT_EQ(job["sample_rate"].toInt(), e.rate);
    const std::int64_t sourceSize = std::int64_t(fs::file_size(e.source));
    EXPECT_EQ(job["source_size"].toInteger(), sourceSize);
    // The name is "qnb_" + stem + --suffix + the new extension, e.g. tone.wav →
    // qnb_tone_small.mp3.
    const fs::path result = out / ("qnb_" + std::string(e.result));
    EXPECT_EQ(Str(job, "result"), result.string());
    ASSERT_TRUE(fs::exists(result));
    const std::int64_t resultSize = std::int64_t(fs::file_size(result));
    EXPECT_EQ(job["result_size"].toInteger(), resultSize);
    // The ratio is a percentage rounded to two decimals. For example, 16000 of 352844 bytes gives
    // 4.5346 → 453.46 → 453 → 4.53.
    EXPECT_DOUBLE_EQ(job["ratio"].toDouble(),
                     std::round(double(resultSize) * 100 / double(sourceSize) * 100) / 100);
    EXPECT_EQ(Str(job, "status"), "Done");
    EXPECT_EQ(Str(job, "comment"), "");
  }
  // The results carry the settings: probe them.
  const Result probe = Cli({"--probe", "--json", (out / "qnb_tone_small.mp3").string(),
                            (out / "qnb_song_small.mp3").string()});
  ASSERT_EQ(probe.status, 0) << probe.err;
  for (const auto& value : Jobs(probe)) {
    const QJsonObject job = value.toObject();
    EXPECT_EQ(Str(job, "format"), "MP3");
    EXPECT_EQ(job["channels"].toInt(), 1);
    EXPECT_EQ(job["sample_rate"].toInt(), 22050);
    // A ±2 kbps slack allows for the probe's measured rate.
    EXPECT_NEAR(job["kbps"].toInt(), 64, 2);
  }
  // Exactly the two results remain in out, with no temporary file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 2);  // no hidden files left
}

// Both sources fail to load, so the run exits 1. The table names them with Error, and the summary
// is the error text rather than "Successfully processed: 0 files.". Nothing may appear in the
// output folder, which may not exist at all.
TEST_F(CliProgram, AllFailedExitsOne) {
  const fs::path text = Copy(qnbtest::BrokenFile(qnbtest::BrokenKind::TextAsWav), "text.wav");
  const fs::path empty = Copy(qnbtest::BrokenFile(qnbtest::BrokenKind::EmptyMp3), "empty.mp3");
  const Result r = Cli({"-o", (dir / "out").string(), text.string(), empty.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("text.wav"), std::string::npos);
  EXPECT_NE(r.out.find("Error"), std::string::npos);
  EXPECT_NE(r.out.find("Error! See comments in the file list for details."), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Successfully processed: 0 files."), std::string::npos) << r.out;
  EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
}

// -q is given; the log file named by --log must still receive the per-file record, including the
// encoder's "Stream mapping:" line.
TEST_F(CliProgram, LogOptionAppendsTheConversionLog) {
  const fs::path source = Copy(qnbtest::WavFile({22050, 1, 16, 0.5, 440}), "tone.wav");
  const fs::path log = dir / "conversion.log";
  const Result r =
      Cli({"-q", "--log", log.string(), "-o", (dir / "out").string(), source.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("tone.wav"), std::string::npos) << text;
  EXPECT_NE(text.find("Stream mapping:"), std::string::npos) << text;
}

// The first fixture is copied to in/b.wav and a second goes into in/deeper. readme.txt must not
// become a job. No -f is given, so the results are MP3s.
TEST_F(CliProgram, DirectoryArgumentIsWalked) {
  Copy(qnbtest::WavFile({8000, 1, 16, 0.5, 300}), "b.wav");
  fs::create_directories(dir / "in" / "deeper");
  fs::copy_file(qnbtest::WavFile({16000, 1, 16, 0.5, 500}), dir / "in" / "deeper" / "a.wav");
  std::ofstream(dir / "in" / "readme.txt") << "no sound here";
  // --flat: every result straight into the destination.
  const Result r = Cli({"--json", "--flat", "-o", (dir / "out").string(), (dir / "in").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 2);
  // The jobs list in/b.wav before in/deeper/a.wav.
  EXPECT_EQ(Str(jobs[0].toObject(), "source"), (dir / "in" / "b.wav").string());
  EXPECT_EQ(Str(jobs[1].toObject(), "source"), (dir / "in" / "deeper" / "a.wav").string());
  EXPECT_TRUE(fs::exists(dir / "out" / "qnb_a.mp3"));
  EXPECT_TRUE(fs::exists(dir / "out" / "qnb_b.mp3"));
}

// The same three sources (one 24-bit) are converted with -j 1 into out1 and with -j 2 into out2.
// The results must be byte-identical and listed in the same order.
TEST_F(CliProgram, TwoJobsAtOnceGiveTheSameResultsAsOne) {
  const std::vector<fs::path> sources = {
      Copy(qnbtest::WavFile({44100, 2, 16, 1.5, 440}), "a.wav"),
      Copy(qnbtest::WavFile({22050, 1, 16, 1.0, 660}), "b.wav"),
      Copy(qnbtest::WavFile({48000, 2, 24, 0.7, 880}), "c.wav"),
  };
  QJsonArray runs[2];
  // jobs is both the -j value and, minus one, the index into runs.
  for (int jobs = 1; jobs <= 2; ++jobs) {
    std::vector<std::string> args = {"--json",
                                     "-j",
                                     std::to_string(jobs),
                                     "-b",
                                     "96",
                                     "-o",
                                     (dir / ("out" + std::to_string(jobs))).string()};
    for (const auto& s : sources) args.push_back(s.string());
    const Result r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    runs[jobs - 1] = Jobs(r);
  }
  ASSERT_EQ(runs[0].size(), 3);
  ASSERT_EQ(runs[1].size(), 3);
  for (int i = 0; i < 3; ++i) {
    QJsonObject one = runs[0][i].toObject();
    QJsonObject two = runs[1][i].toObject();
    // Paths differ only by out1/out2, so the file names are compared first and the bytes read from
    // each folder.
    const std::string name = fs::path(Str(one, "result")).filename().string();
    EXPECT_EQ(fs::path(Str(two, "result")).filename().string(), name);
    EXPECT_EQ(ReadFile(dir / "out1" / name), ReadFile(dir / "out2" / name)) << name;
    // With the result path removed, every other JSON field must match.
    one.remove("result");
    two.remove("result");
    EXPECT_EQ(one, two) << name;
  }
}

// "-f opus|flac|m4a" from the command line: each file is made, with the
// source's tags and picture (read back by mediainfo, not by our libraries).
TEST_F(CliProgram, OpusFlacAndM4aKeepTagsAndPicture) {
  // mediainfo reads the tags and cover back independently of the program's own libraries.
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"mediainfo"}))
    GTEST_SKIP() << "lame or mediainfo missing";
  const fs::path mp3 = Copy(qnbtest::Mp3WithCoverFile({44100, 2, 1.0, 128}), "song.mp3");
  // The PNG inside the MP3 fixture, kept for a byte-for-byte comparison with each result's
  // picture.
  const std::vector<char> png = qnbtest::FileBytes(qnbtest::CoverPng());
  for (const char* format : {"opus", "flac", "m4a"}) {
    SCOPED_TRACE(format);
    const fs::path out = dir / format;
    // -q keeps the table off stdout; only the exit status and the produced file are checked.
    const Result r = Cli({"-q", "-f", format, "-b", "64", "-o", out.string(), mp3.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each format goes into its own folder, with the format name as the extension: qnb_song.opus,
    // qnb_song.flac, qnb_song.m4a.
    const fs::path result = out / (std::string("qnb_song.") + format);
    ASSERT_TRUE(fs::exists(result));
    EXPECT_EQ(qnbtest::MediainfoText(result, "General;%Title%|%Performer%|%Album%"),
              "Fixture Title|Fixture Artist|Fixture Album");
    // The cover must be carried over with exactly the source's bytes, not re-encoded.
    EXPECT_TRUE(qnbtest::CoverBytes(result) == png);
    // mediainfo names the audio format; m4a results must be AAC.
    EXPECT_EQ(qnbtest::MediainfoText(result, "Audio;%Format%"),
              std::string(format) == "opus"   ? "Opus"
              : std::string(format) == "flac" ? "FLAC"
                                              : "AAC");
  }
}

// A 60-second stereo file is copied four times, so the run is still busy when interrupted. The run
// must exit 130, print the stopped summary, still list the last file and leave no .qnbtmp file.
TEST_F(CliProgram, InterruptStopsTheRunLeavesNoTemporariesAndExits130) {
  const fs::path wav = dir / "in" / "long.wav";
  fs::create_directories(wav.parent_path());
  qnbtest::WriteWav(wav, {44100, 2, 16, 60.0, 440});
  std::vector<std::string> names;
  for (const char* name : {"a", "b", "c", "d"}) {
    fs::copy_file(wav, dir / "in" / (std::string(name) + ".wav"));
    names.push_back((dir / "in" / (std::string(name) + ".wav")).string());
  }
  // Only the four copies are named on the command line.
  fs::remove(wav);
  const fs::path out = dir / "out";
  // Ctrl+C as soon as the first conversion writes its hidden file.
  std::string script = Quoted(QNB_BINARY_DIR "/app/quenbrel-cli") + " -o " + Quoted(out.string());
  for (const std::string& name : names) script += " " + Quoted(name);
  script += " >" + Quoted((dir / "table.txt").string()) + " 2>/dev/null & pid=$!\n" +
            "for i in $(seq 1 1000); do ls -A " + Quoted(out.string()) +
            " 2>/dev/null | grep -q qnbtmp && break; sleep 0.01; done\n" +
            "kill -INT $pid; wait $pid; exit $?\n";
  std::ofstream(dir / "interrupt.sh") << script;
  // 130 is the shell's 128 + 2 for a process ended by or reporting SIGINT.
  EXPECT_EQ(qnbtest::RunCommand("bash " + Quoted((dir / "interrupt.sh").string())), 130);
  const std::string table = ReadFile(dir / "table.txt");
  EXPECT_NE(table.find("Batch processing stopped."), std::string::npos) << table;
  // d.wav, not yet converted when stopped, must still be in the printed table.
  EXPECT_NE(table.find("d.wav"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(entry.path().filename().string().find(".qnbtmp"), std::string::npos) << entry.path();
  // With four sources and a stop during the first conversion, fewer than four results exist.
  EXPECT_LT(std::distance(fs::directory_iterator(out), {}), 4);  // not all were converted
}

}  // namespace
