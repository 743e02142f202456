// quenbrel-cli against hostile and unlucky input, as a subprocess with the
// real encoder: every run ends within its time limit, as Done with the right
// duration or as Error with its reason, leaves no hidden file and changes no
// source; results are never written where they must not be.
#include <sys/stat.h>

#include <cmath>
#include <map>

#include "CliProgramFixture.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace qnbtest;

int HiddenFilesIn(const fs::path& folder) {
  int n = 0;
  if (!fs::exists(folder)) return 0;
  for (const auto& entry : fs::directory_iterator(folder))
    n += entry.path().filename().string().rfind('.', 0) == 0;
  return n;
}

struct HostileCase {
  const char* name;
  std::function<fs::path()> make;
  const char* extension;
  std::vector<std::string> options;
  const char* status;
  double seconds;       // of the result; ignored for errors
  const char* comment;  // the comment begins with this
  bool needsSox = false;
  bool needsTools = false;
};

class CliHostile : public CliProgram {
 protected:
  // The playing time of each result, as the program's own probe measures
  // it, by file name; one run probes them all.
  std::map<std::string, double> ProbedSeconds(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--probe", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    std::map<std::string, double> seconds;
    for (const QJsonValue& job : Jobs(Cli(args)))
      seconds[Str(job.toObject(), "source")] = job.toObject()["duration_ms"].toInt() / 1000.0;
    return seconds;
  }
};

std::vector<HostileCase> Cases() {
  const auto flacCut = [](int tenths) {
    return [tenths] {
      const fs::path flac = FlacFile({44100, 2, 5.0, 128});
      return CutFile(flac, fs::file_size(flac) * tenths / 10);
    };
  };
  // The cut lies inside a frame, which does not decode.
  const char* damaged = "The source is damaged: 1 of ";
  return {
      {"flac_cut_30", flacCut(3), ".flac", {}, "Done", 1.5, damaged, false, true},
      {"flac_cut_60", flacCut(6), ".flac", {}, "Done", 3.0, damaged, false, true},
      {"flac_cut_90", flacCut(9), ".flac", {}, "Done", 4.5, damaged, false, true},
      {"flac_cut_to_ogg", flacCut(6), ".flac", {"-f", "ogg"}, "Done", 3.0, damaged, false, true},
      {"flac_cut_to_wma", flacCut(6), ".flac", {"-f", "wma"}, "Done", 3.0, damaged, false, true},
      {"flac_cut_to_original",
       flacCut(6),
       ".flac",
       {"-f", "original"},
       "Done",
       3.0,
       damaged,
       false,
       true},
      {"non_finite_float_wav",
       [] { return BrokenFile(BrokenKind::NonFiniteWav); },
       ".wav",
       {},
       "Done",
       1.0,
       ""},
      {"non_finite_to_aac",
       [] { return BrokenFile(BrokenKind::NonFiniteWav); },
       ".wav",
       {"-f", "aac"},
       "Done",
       1.0,
       ""},
      {"silent_amr",
       [] { return BrokenFile(BrokenKind::SilentAmrNb); },
       ".amr",
       {},
       "Done",
       10.0,
       "",
       true},
      {"amr_with_pauses",
       [] { return BrokenFile(BrokenKind::AmrNbWithPauses); },
       ".amr",
       {"-f", "ogg"},
       "Done",
       8.0,
       "",
       true},
      {"m4a_zero_timescale",
       [] { return BrokenFile(BrokenKind::M4aZeroTimescale); },
       ".m4a",
       {},
       "Done",
       -1,
       "The result holds only "},
      {"m4a_zero_timescale_over_its_source",
       [] { return BrokenFile(BrokenKind::M4aZeroTimescale); },
       ".m4a",
       {"-f", "original", "--prefix", "", "--replace-source"},
       "Error",
       -1,
       "The result holds only "},
      {"m4a_huge_sample_size",
       [] { return BrokenFile(BrokenKind::M4aHugeSampleSize); },
       ".m4a",
       {},
       "Error",
       -1,
       "No audio could be read from the source"},
      {"cut_past_the_end",
       [] { return ToneWav(2.0); },
       ".wav",
       {"--cut", "5000:0"},
       "Error",
       -1,
       "The cut begins at 5.000 s, after the end of the source (2.000 s)"},
  };
}

}  // namespace

TEST_F(CliHostile, EveryInputEndsAsDoneWithItsDurationOrAsErrorWithTheReason) {
  struct Length {
    const char* name;
    std::string result;
    double seconds;
  };
  std::vector<Length> expected;
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    if ((c.needsSox && !HaveProgram("sox")) || (c.needsTools && !HaveMediaTools())) continue;
    const fs::path fixture = c.make();
    const fs::path source = Copy(fixture, std::string(c.name) + c.extension);
    const fs::path out = dir / (std::string("out_") + c.name);
    std::vector<std::string> args = {"--json"};
    // A result over its source goes beside it; every other into its own folder.
    if (std::find(c.options.begin(), c.options.end(), "--replace-source") == c.options.end())
      args.insert(args.end(), {"-o", out.string()});
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source.string());
    const Result r = Cli(args);
    ASSERT_NE(r.status, 124) << "the run did not end";
    const QJsonArray jobs = Jobs(r);
    ASSERT_EQ(jobs.size(), 1) << r.out << r.err;
    const QJsonObject job = jobs[0].toObject();
    EXPECT_EQ(Str(job, "status"), c.status) << Str(job, "comment");
    EXPECT_EQ(Str(job, "comment").rfind(c.comment, 0), 0u) << Str(job, "comment");
    EXPECT_EQ(r.status, std::string(c.status) == "Done" ? 0 : 1);
    if (std::string(c.status) == "Done" && c.seconds > 0)
      expected.push_back({c.name, Str(job, "result"), c.seconds});
    if (std::string(c.status) == "Error") {
      EXPECT_EQ(Str(job, "result"), "");
    }
    EXPECT_EQ(ReadFile(source), ReadFile(fixture)) << "the source changed";
    EXPECT_EQ(HiddenFilesIn(out), 0);
    EXPECT_EQ(HiddenFilesIn(source.parent_path()), 0);
  }
  std::vector<std::string> results;
  for (const Length& l : expected) results.push_back(l.result);
  const std::map<std::string, double> probed = ProbedSeconds(results);
  for (const Length& l : expected) {
    SCOPED_TRACE(l.name);
    ASSERT_EQ(probed.count(l.result), 1u) << l.result << " was not probed";
    EXPECT_NEAR(probed.at(l.result), l.seconds, 0.35);
  }
}

// All of them in one run, three at a time: the run ends, each job with its verdict.
TEST_F(CliHostile, ABatchOfThemEndsWithThreeJobsAtOnce) {
  std::vector<std::string> args = {"--json", "-j", "3", "-o", (dir / "out").string()};
  int count = 0;
  for (const HostileCase& c : Cases()) {
    if ((c.needsSox && !HaveProgram("sox")) || (c.needsTools && !HaveMediaTools())) continue;
    if (!c.options.empty()) continue;  // settings of their own
    args.push_back(Copy(c.make(), std::string(c.name) + c.extension).string());
    ++count;
  }
  const Result r = Cli(args);
  ASSERT_NE(r.status, 124) << "the run did not end";
  EXPECT_EQ(r.status, 1);  // some are errors
  EXPECT_EQ(Jobs(r).size(), count);
  EXPECT_EQ(HiddenFilesIn(dir / "out"), 0);
}

// Paths that lead to a source by another way than its own name: the run is
// refused before it starts, and the source stays as it was.
TEST_F(CliHostile, ResultsThatWouldReplaceASourceAreRefused) {
  const fs::path wav = Copy(ToneWav(1.0), "a.wav");
  fs::create_directories(dir / "in" / "sub");
  const fs::path nested = dir / "in" / "sub" / "b.wav";
  fs::copy_file(ToneWav(0.5), nested);
  fs::create_directory_symlink(dir / "in", dir / "link");
  const fs::path earlier = Copy(ToneWav(0.7), "qnb_a.mp3");  // the result of an earlier run
  const std::string before = ReadFile(earlier);
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"a linked destination folder",
       {"-o", (dir / "link").string(), "--prefix", "", "-f", "original", wav.string()},
       "Source and resulting file names are identical for '" + wav.string() +
           "' (--replace-source allows it)"},
      {"a prefix leading out of the folder",
       {"--prefix", "../sub/", "-f", "original", nested.string()},
       "The prefix '../sub/' contains '/': results stay in their folder"},
      {"a result that is another input",
       {wav.string(), earlier.string()},
       "The result of '" + wav.string() + "' would replace the source '" + earlier.string() + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string sources = ReadFile(wav) + ReadFile(nested) + ReadFile(earlier);
    const Result r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("quenbrel-cli: " + c.error + "\n", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(wav) + ReadFile(nested) + ReadFile(earlier), sources);
  }
  EXPECT_EQ(ReadFile(earlier), before);
}

TEST_F(CliHostile, ReplaceSourceKeepsTheSourcesPermissions) {
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
    SCOPED_TRACE(mode);
    const fs::path wav = Copy(ToneWav(1.0), "m" + std::to_string(mode) + ".wav");
    ASSERT_EQ(::chmod(wav.c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(wav.c_str(), &before), 0);
    const Result r =
        Cli({"--replace-source", "--prefix", "", "-f", "original", "-c", "mono", wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(::stat(wav.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}

// A name may hold what a terminal obeys and bytes that are no UTF-8: the
// table shows them escaped, the JSON and the result keep the bytes.
TEST_F(CliHostile, NamesAreShownEscapedAndKeptAsBytes) {
  const std::string tricky = "a\x1b[2Jb\rc.wav";
  const std::string latin1 = "caf\xe9.wav";
  Copy(ToneWav(0.5), tricky);
  Copy(ToneWav(0.5), latin1);
  const fs::path out = dir / "out";
  const Result table = Cli({"-o", out.string(), (dir / "in").string()});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(table.out.find('\r'), std::string::npos);
  EXPECT_NE(table.out.find("a\\033[2Jb\\rc.wav"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("caf\\351.wav"), std::string::npos) << table.out;
  EXPECT_TRUE(fs::exists(out / ("qnb_caf\xe9.mp3")));
  EXPECT_TRUE(fs::exists(out / "qnb_a\x1b[2Jb\rc.mp3"));

  const Result json = Cli({"--json", "--probe", (dir / "in" / latin1).string()});
  EXPECT_NE(json.out.find("\"source\": \"" + (dir / "in").string() + "/caf\\udce9.wav\""),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.find("\xef\xbf\xbd"), std::string::npos);  // no replacement character
}

// Hidden files in a folder are passed over: a killed run's temporaries too.
TEST_F(CliHostile, FolderSearchPassesOverHiddenFiles) {
  Copy(ToneWav(0.5), "a.wav");
  Copy(ToneWav(0.5), ".qnb_b.qnbtmp0123abcd.wav");
  const Result r = Cli({"--json", "--probe", (dir / "in").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(Str(jobs[0].toObject(), "source"), (dir / "in" / "a.wav").string());
}

TEST_F(CliHostile, LogAndProfileTargetsAreChecked) {
  const fs::path wav = Copy(ToneWav(0.5), "a.wav");
  const std::string before = ReadFile(wav);
  // The log is appended to: naming a source would change it.
  Result r = Cli({"--log", wav.string(), "-o", (dir / "out").string(), wav.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind(
                "quenbrel-cli: the log file '" + wav.string() + "' is one of the input files\n", 0),
            0u)
      << r.err;
  EXPECT_EQ(ReadFile(wav), before);
  // A log that cannot be opened is reported; the run goes on.
  const fs::path nowhere = dir / "no-such-folder" / "run.log";
  r = Cli({"-q", "--log", nowhere.string(), "-o", (dir / "out").string(), wav.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("cannot open the log file '" + nowhere.string() + "': No such file or directory"),
      std::string::npos)
      << r.err;
  // A profile is saved by replacing the file: never a pipe or a device.
  const fs::path pipe = dir / "pipe.acp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  r = Cli({"--save-profile", pipe.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(pipe));
  // A profile the command line would refuse is damaged, with the key named.
  const fs::path profile = dir / "bad.acp";
  std::ofstream(profile) << "FileFormat=1\r\nAudioSampling=-44100\r\n";
  r = Cli({"--profile", profile.string(), wav.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("AudioSampling=-44100 is out of range"), std::string::npos) << r.err;
}
