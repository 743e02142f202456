// quenbrel-cli --loudness, --album and --replaygain, checked by a meter that
// is not ours: loudgain (libebur128) measures the results as the format's own
// decoders play them, and mutagen reads the ReplayGain tags back. The sources
// come from make_loudness_sources.sh: speech at -30 LUFS, music at -8 LUFS,
// three album tracks at -20, -14 and -26 LUFS and a near-silent file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "CliProgramFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::Quoted;

struct Loudness {
  double lufs = NAN;
  double truePeakDb = NAN;
};

// loudgain's integrated loudness and true peak of a WAV file.
Loudness Measure(const fs::path& wav) {
  const std::string text = qnbtest::CommandOutput("loudgain -O -q " + Quoted(wav.string()));
  Loudness l;
  const auto line = text.find('\n');
  if (line == std::string::npos) return l;
  std::vector<std::string> cells;
  std::stringstream row(text.substr(line + 1));
  for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
  if (cells.size() < 5) return l;
  l.lufs = cells[1].find("-inf") != std::string::npos ? -200 : std::atof(cells[1].c_str());
  l.truePeakDb = std::atof(cells[4].c_str());
  return l;
}

// The result decoded to WAV by its format's own decoder; empty on failure.
fs::path Decoded(const std::string& format, const fs::path& file, const fs::path& wav) {
  const std::string in = Quoted(file.string()), out = Quoted(wav.string());
  const std::map<std::string, std::string> decoders = {
      {"mp3", "lame --quiet --decode " + in + " " + out},
      {"ogg", "oggdec --quiet -o " + out + " " + in},
      {"opus", "opusdec --quiet " + in + " " + out},
      {"aac", "faad -q -o " + out + " " + in},
      {"m4a", "faad -q -o " + out + " " + in},
      {"flac", "flac -s -d -f -o " + out + " " + in},
  };
  return qnbtest::RunCommand(decoders.at(format) + " 2>/dev/null") == 0 ? wav : fs::path();
}

bool HaveOracle() {
  return qnbtest::HavePrograms({"loudgain", "sox", "lame", "oggdec", "opusdec", "faad", "flac"});
}

class CliLoudness : public CliProgram {
 protected:
  // The sources are made once per build: the script's sox and loudgain runs
  // cost more than some of the tests.
  static void SetUpTestSuite() {
    if (!HaveOracle()) return;
    try {
      sources_ = qnbtest::ScriptFolder(QNB_SOURCE_DIR "/tests/cli/make_loudness_sources.sh");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  void SetUp() override {
    ASSERT_TRUE(HaveOracle()) << "loudgain, sox, lame, vorbis-tools, opus-tools, faad and flac "
                                 "are needed (scripts/setup.sh installs them)";
    ASSERT_FALSE(sources_.empty()) << "no loudness sources";
  }

  fs::path Source(const std::string& name) { return Copy(sources_ / name, name); }

  // Converts and measures the one result in `out`.
  Loudness ConvertAndMeasure(const std::vector<std::string>& args, const std::string& format,
                             const fs::path& out) {
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    if (r.status != 0) return {};
    const fs::path result = fs::directory_iterator(out)->path();
    return Measure(Decoded(format, result, dir / "decoded.wav"));
  }

  static fs::path sources_;
};

fs::path CliLoudness::sources_;

struct Case {
  const char* format;
  const char* source;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.format << " " << c.source; }

class CliLoudnessTarget : public CliLoudness, public ::testing::WithParamInterface<Case> {};

TEST_P(CliLoudnessTarget, ReachesTheTargetBelowTheCeiling) {
  const Case c = GetParam();
  const fs::path out = dir / "out";
  const Loudness l = ConvertAndMeasure(
      {"-q", "-f", c.format, "--loudness", "-16", "-o", out.string(), Source(c.source)}, c.format,
      out);
  EXPECT_NEAR(l.lufs, -16.0, 1.0);
  EXPECT_LT(l.truePeakDb, -1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CliLoudnessTarget,
    ::testing::Values(Case{"mp3", "speech.wav"}, Case{"mp3", "music.wav"},
                      Case{"ogg", "speech.wav"}, Case{"ogg", "music.wav"},
                      Case{"opus", "speech.wav"}, Case{"opus", "music.wav"},
                      Case{"aac", "speech.wav"}, Case{"aac", "music.wav"},
                      Case{"flac", "speech.wav"}, Case{"flac", "music.wav"}),
    [](const auto& info) {
      return std::string(info.param.format) + "_" +
             std::string(info.param.source).substr(0, std::string(info.param.source).find('.'));
    });

TEST_F(CliLoudness, SilenceGetsNoGainAndSaysSo) {
  const fs::path out = dir / "out";
  const Result r =
      Cli({"--json", "-f", "flac", "--loudness", "-16", "-o", out.string(), Source("silence.wav")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject job = Jobs(r)[0].toObject();
  EXPECT_NE(Str(job, "comment").find("Silence"), std::string::npos) << Str(job, "comment");
  EXPECT_EQ(job["gain_db"].toDouble(), 0.0);
  const Loudness before = Measure(sources_ / "silence.wav");
  const Loudness after = Measure(Decoded("flac", Str(job, "result"), dir / "decoded.wav"));
  EXPECT_NEAR(after.truePeakDb, before.truePeakDb, 0.1);
}

// --verify also measures the result's loudness against the target.
TEST_F(CliLoudness, ReportsTheFiguresInTheCommentAndTheJsonAndPassesVerify) {
  const fs::path out = dir / "out";
  const Result r = Cli({"--json", "--verify", "-f", "mp3", "--loudness", "-16", "-o", out.string(),
                        Source("speech.wav")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject job = Jobs(r)[0].toObject();
  EXPECT_NEAR(job["loudness_before"].toDouble(), -30.0, 0.5);
  EXPECT_NEAR(job["loudness_after"].toDouble(), -16.0, 0.05);
  EXPECT_NEAR(job["gain_db"].toDouble(), 14.0, 0.5);
  EXPECT_NE(Str(job, "comment").find("LUFS → -16.0 LUFS, gain +14"), std::string::npos)
      << Str(job, "comment");
}

// The three tracks of one folder: album mode keeps their differences (and
// brings the album as a whole to the target), track mode evens them out.
TEST_F(CliLoudness, AlbumModeKeepsTheTracksDifferences) {
  for (const char* name : {"track1.wav", "track2.wav", "track3.wav"}) Source(name);
  for (const bool album : {true, false}) {
    SCOPED_TRACE(album ? "album" : "track");
    const fs::path out = dir / (album ? "album" : "track");
    std::vector<std::string> args = {"-q", "-f", "flac", "--loudness", "-16", "-o", out.string()};
    if (album) args.push_back("--album");
    args.push_back((dir / "in").string());
    const Result r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, double> lufs;
    for (const auto& entry : fs::directory_iterator(out))
      lufs[entry.path().stem().string()] =
          Measure(Decoded("flac", entry.path(), dir / "decoded.wav")).lufs;
    ASSERT_EQ(lufs.size(), 3u);
    const double one = lufs["qnb_track1"], two = lufs["qnb_track2"], three = lufs["qnb_track3"];
    if (album) {
      EXPECT_NEAR(two - one, 6.0, 0.5);
      EXPECT_NEAR(one - three, 6.0, 0.5);
    } else {
      for (const double l : {one, two, three}) EXPECT_NEAR(l, -16.0, 1.0);
    }
  }
}

// mutagen's reading of the tags, by key; "" where one is missing. One run
// for all keys: each start of Python costs more than the reading.
std::map<std::string, std::string> TagValues(const fs::path& file,
                                             const std::vector<std::string>& keys) {
  std::string list;
  for (const std::string& key : keys) list += "'" + key + "', ";
  const std::string script =
      "f = mutagen.File(path)\n"
      "tags = f.tags or {}\n"
      "for k in (" +
      list +
      "):\n"
      "    names = (k, 'TXXX:' + k, '----:COM.APPLE.ITUNES:' + k)\n"
      "    v = [tags[x] for x in tags.keys() if x.upper() in names]\n"
      "    v = v[0] if v else ''\n"
      "    v = getattr(v, 'text', v)\n"
      "    v = v[0] if isinstance(v, list) else v\n"
      "    v = v.decode() if isinstance(v, bytes) else v\n"
      "    sys.stdout.write(str(v) + '\\0')\n";
  const std::string text = qnbtest::RunMutagen(file, script);
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  for (const std::string& key : keys) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    values[key] = text.substr(at, end - at);
    at = end + 1;
  }
  return values;
}

class CliReplayGain : public CliLoudness, public ::testing::WithParamInterface<const char*> {};

// The tagged gain matches the oracle's own analysis of the result, and the
// audio is what the same conversion gives without tags.
TEST_P(CliReplayGain, TagsMatchTheOracleAndLeaveTheAudio) {
  ASSERT_TRUE(qnbtest::HaveMutagen()) << "python3-mutagen is needed (scripts/setup.sh)";
  const std::string format = GetParam();
  const fs::path source = Source("speech.wav");
  const fs::path tagged = dir / "tagged", plain = dir / "plain";
  const Loudness withTags = ConvertAndMeasure(
      {"-q", "-f", format, "--replaygain", "track", "-o", tagged.string(), source}, format, tagged);
  const Loudness without =
      ConvertAndMeasure({"-q", "-f", format, "-o", plain.string(), source}, format, plain);
  EXPECT_NEAR(withTags.lufs, without.lufs, 0.05);
  const fs::path result = fs::directory_iterator(tagged)->path();
  auto tags =
      TagValues(result, {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "R128_TRACK_GAIN"});
  const std::string gain = tags["REPLAYGAIN_TRACK_GAIN"];
  ASSERT_FALSE(gain.empty()) << "no REPLAYGAIN_TRACK_GAIN in " << result;
  EXPECT_NEAR(std::atof(gain.c_str()), -18.0 - withTags.lufs, 0.5) << gain;
  EXPECT_NEAR(std::atof(tags["REPLAYGAIN_TRACK_PEAK"].c_str()),
              std::pow(10.0, withTags.truePeakDb / 20), 0.05);
  if (format == "opus") {
    const std::string r128 = tags["R128_TRACK_GAIN"];
    EXPECT_NEAR(std::atof(r128.c_str()) / 256, -23.0 - withTags.lufs, 0.5) << r128;
  }
  if (format == "flac") {
    const fs::path plainResult = fs::directory_iterator(plain)->path();
    EXPECT_EQ(qnbtest::PcmBytes(result, 24), qnbtest::PcmBytes(plainResult, 24));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CliReplayGain,
                         ::testing::Values("mp3", "ogg", "opus", "flac", "m4a"));

}  // namespace
