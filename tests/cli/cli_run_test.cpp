// The command-line program in-process, over the encoder double that converts
// by itself: what it prints, the files it leaves and its exit status.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "CliTestSupport.h"
#include "Fixtures.h"
#include "PermissionChecks.h"
#include "cli/CliMain.h"
#include "cli/CliOptions.h"

namespace {

using namespace qnb::cli;
namespace fs = std::filesystem;

// Fixture that makes source files in a temporary folder, runs RunCli in-process and keeps what it
// wrote. Each port made by the factory is set up from the fields below, so a test sets those
// fields before calling Run.
class CliRun : public ::testing::Test {
 protected:
  // Runs before every test, so any test can call RunCli whichever test ran first.
  void SetUp() override { qnbtest::EnsureCoreApplication(); }

  // A source file of this name that the probe double knows as a WAV.
  std::string Source(const std::string& name) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    // Only 1000 bytes are written. The recorded path is what makes the probe report a WAV, and the
    // size it reports (882044 in TwoFilesConvertedWithJson) is not the size on disk.
    std::ofstream(path, std::ios::binary) << std::string(1000, 'w');
    // The factory reads known when it makes a port, so a source has to be created before the Run
    // that uses it.
    known.push_back(path.string());
    return path.string();
  }

  // terminal is the third member handed to RunCli with the two streams. With it set, the error
  // stream gets the live line that starts with '\r', as the interrupt test shows; left false, no
  // '\r' appears, as TwoFilesConvertedWithJson checks.
  int Run(std::vector<std::string> args, bool terminal = false) {
    // Cleared so that JsonJobs and the text checks see only this run's standard output.
    out.str("");
    // Every port gets pointers to the fixture's counters, so what the ports record lands in one
    // place per fixture.
    const TPortFactory factory = [this] {
      auto port = std::make_unique<qnbtest::AutoEncoderPort>();
      for (const std::string& path : known) port->KnowWav(path);
      port->failOutputContaining = failOutputContaining;
      port->holdUntilStopped = holdUntilStopped;
      port->startCountSeen = &startCount;
      port->probesMade = &probesMade;
      return port;
    };
    // errBuf, not a plain string stream, takes the error output because the interrupter thread
    // reads errBuf.Text() while the run is still going.
    std::ostream errStream(&errBuf);
    // Cleared so that errText holds this run's messages only.
    errBuf.Clear();
    const int status = RunCli(args, "/opt/quenbrel/", factory, {out, errStream, terminal});
    errText = errBuf.Text();
    return status;
  }

  // Parses all of standard output as one JSON document. A parse error is a non-fatal failure that
  // prints the text; the caller then gets the empty array Qt returns for a document that is not an
  // array.
  QJsonArray JsonJobs() {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out.str();
    return doc.array();
  }

  qnbtest::TempDir dir;
  std::vector<std::string> known;
  // Every port gets this text. In the tests a conversion fails when its output path contains it:
  // "qnb_b" fails only b, ".mp3" fails every job.
  std::string failOutputContaining;
  bool holdUntilStopped = false;
  // Holds the value the port saw when it was started, which JobsReachTheEncoderAndTheProbe
  // compares with --jobs. It is never reset between runs.
  std::atomic<int> startCount{0};
  // Counts probes made in a run; tests read and reset it with exchange(0).
  std::atomic<int> probesMade{0};
  std::ostringstream out;
  qnbtest::SharedTextBuf errBuf;
  std::string errText;
};

TEST_F(CliRun, TwoFilesConvertedWithJson) {
  const std::string a = Source("in/a.wav");
  const std::string b = Source("in/b.wav");
  const std::string outDir = (dir / "out").string();
  ASSERT_EQ(Run({"--json", "-b", "64", "-o", outDir, a, b}), 0) << errText;
  const QJsonArray jobs = JsonJobs();
  ASSERT_EQ(jobs.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject job = jobs[i].toObject();
    const std::string name = i == 0 ? "a" : "b";
    EXPECT_EQ(job["source"].toString().toStdString(), i == 0 ? a : b);
    EXPECT_EQ(job["format"].toString(), "WAV");
    EXPECT_EQ(job["duration_ms"].toInt(), 5000);
    EXPECT_EQ(job["codec"].toString(), "PCM_S16LE");
    EXPECT_EQ(job["kbps"].toInt(), 1411);
    EXPECT_EQ(job["channels"].toInt(), 2);
    EXPECT_EQ(job["sample_rate"].toInt(), 44100);
    EXPECT_EQ(job["source_size"].toInteger(), 882044);  // as the probe reported it
    // The default naming puts the prefix "qnb_" before the source name and uses the extension of
    // the default format.
    EXPECT_EQ(job["result"].toString().toStdString(), outDir + "/qnb_" + name + ".mp3");
    // Results come back 1000 bytes larger for each later job, so a gets 40000 and b gets 41000,
    // which ties each entry to its place in the argument order.
    EXPECT_EQ(job["result_size"].toInteger(), 40'000 + 1000 * i);
    // The ratio is a percentage rounded to two places. For a: 40000 * 10000 / 882044 = 453.49,
    // which rounds to 453 and gives 4.53. For b: 41000 gives 464.83, then 465, then 4.65.
    EXPECT_DOUBLE_EQ(job["ratio"].toDouble(),
                     std::round((40'000.0 + 1000 * i) * 10000 / 882044) / 100);
    EXPECT_EQ(job["status"].toString(), "Done");
    EXPECT_EQ(job["comment"].toString(), "");
    EXPECT_EQ(fs::file_size(outDir + "/qnb_" + name + ".mp3"), std::uintmax_t(40'000 + 1000 * i));
  }
  // The summary goes to the error stream, which also got no live line.
  EXPECT_NE(errText.find("Successfully processed: 2 files."), std::string::npos);
  // terminal was false, so no live progress line was written.
  EXPECT_EQ(errText.find('\r'), std::string::npos);
  // Exactly the two results, so no temporary files remain in the destination.
  EXPECT_EQ(std::distance(fs::directory_iterator(outDir), {}), 2);  // no hidden files left
}

TEST_F(CliRun, TableAndSummaryOnStandardOutput) {
  const std::string a = Source("a.wav");
  ASSERT_EQ(Run({a}), 0) << errText;
  const std::string text = out.str();
  // rfind with position 0 only checks whether the text starts with the table header.
  EXPECT_EQ(text.rfind("File Name  Time      File Size  Result File Size  Compression Ratio  "
                       "Result Path/Name",
                       0),
            0u)
      << text;
  // The result path is followed by two spaces and the status column.
  EXPECT_NE(text.find((dir / "qnb_a.mp3").string() + "  Done"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBatch compressing:  Done.  Successfully processed: 1 files.\n"),
            std::string::npos);
}

TEST_F(CliRun, AllFailedExitsOne) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  failOutputContaining = ".mp3";
  // Every job failed, so the exit status is 1.
  ASSERT_EQ(Run({"--json", a, b}), 1);
  for (const auto& value : JsonJobs()) {
    const QJsonObject job = value.toObject();
    EXPECT_EQ(job["status"].toString(), "Error");
    EXPECT_EQ(job["comment"].toString(), "Error while encoding");
    EXPECT_EQ(job["result"].toString(), "");
    // A job with no result has no ratio: the value is JSON null, not 0.
    EXPECT_TRUE(job["ratio"].isNull());
  }
  // Nothing succeeded: no "Successfully processed: 0 files.".
  EXPECT_NE(errText.find("Error! See comments in the file list for details."), std::string::npos)
      << errText;
  EXPECT_EQ(errText.find("Successfully processed"), std::string::npos) << errText;
  // Failed conversions leave no partial output beside the two sources.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);  // only the sources
}

TEST_F(CliRun, OneFailedOfTwoExitsOne) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  failOutputContaining = "qnb_b";
  // One failure among successes is enough for exit status 1, and the other job is still converted.
  EXPECT_EQ(Run({a, b}), 1);
  EXPECT_TRUE(fs::exists(dir / "qnb_a.mp3"));
  EXPECT_FALSE(fs::exists(dir / "qnb_b.mp3"));
}

// --probe lists and describes sources but starts no conversion. The status "Open" and startCount
// still at 0 show that the encoder was never started.
TEST_F(CliRun, ProbeOnlyAddsAndDescribes) {
  const std::string a = Source("a.wav");
  const std::string bad = (dir / "bad.wav").string();
  std::ofstream(bad) << "not known to the probe";
  EXPECT_EQ(Run({"--probe", "--json", a}), 0);
  ASSERT_EQ(JsonJobs().size(), 1);
  EXPECT_EQ(JsonJobs()[0].toObject()["status"].toString(), "Open");
  EXPECT_EQ(startCount, 0);
  EXPECT_FALSE(fs::exists(dir / "qnb_a.mp3"));

  // A file the probe rejects gives exit 1, but the known file's description (its codec) is still
  // printed.
  EXPECT_EQ(Run({"--probe", a, bad}), 1);
  EXPECT_NE(out.str().find("PCM_S16LE"), std::string::npos);
  // The stand-in probe knows no file; the file itself is there and readable.
  EXPECT_NE(out.str().find("File load error: Not an audio or video file, or damaged (No such file "
                           "or directory)"),
            std::string::npos);
}

// Each invalid command gives exit 2, an error line beginning with the program name and the reason,
// a pointer to --help, and nothing on standard output.
TEST_F(CliRun, UsageErrorsExitTwoBeforeAnyWork) {
  const std::string a = Source("a.wav");
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--bogus", a}, "unknown option '--bogus'"},
      {{}, "no files given"},
      {{"-j", "0", a}, "invalid number of jobs '0'"},
      {{"--no-source-name", a}, "Resulting file names will not differ"},
      {{"--prefix", "", "-f", "original", a}, "Source and resulting file names are identical"},
      {{"--profile", (dir / "none.acp").string(), a}, "cannot load the profile"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.reason;
    EXPECT_EQ(errText.rfind(std::string("quenbrel-cli: ") + c.reason, 0), 0u) << errText;
    EXPECT_NE(errText.find("Try 'quenbrel-cli --help' for more information."), std::string::npos);
    EXPECT_EQ(out.str(), "");
  }
  // The only entry is a.wav: no result was written and the missing profile was not created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST_F(CliRun, HelpVersionAndSaveProfile) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out.str().rfind("Usage: quenbrel-cli [OPTIONS] FILE...", 0), 0u);
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out.str().rfind("quenbrel-cli ", 0), 0u);

  const std::string profile = (dir / "p.acp").string();
  // With no files, --save-profile only writes the profile and exits 0. The profile lines end in
  // CRLF.
  EXPECT_EQ(Run({"-f", "ogg", "-b", "80", "--save-profile", profile}), 0);
  std::ifstream in(profile);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("FileFormat=2\r\n"), std::string::npos);
  EXPECT_NE(text.find("AudioBitrate=80\r\n"), std::string::npos);
  // A profile in a folder that does not exist is a runtime failure (exit 1), not a usage error
  // (exit 2).
  EXPECT_EQ(Run({"--save-profile", (dir / "no" / "p.acp").string()}), 1);
  EXPECT_NE(errText.find("cannot save the profile"), std::string::npos);
}

// a.flac is created after b.wav but comes first, so the walk order is by path, not by creation
// order.
TEST_F(CliRun, DirectoryArgumentIsWalkedInPathOrder) {
  const std::string b = Source("music/sub/b.wav");
  const std::string a = Source("music/a.flac");
  std::ofstream(dir / "music" / "notes.txt") << "not audio";
  const std::string outDir = (dir / "out").string();
  ASSERT_EQ(Run({"--json", "-o", outDir, (dir / "music").string()}), 0) << errText;
  const QJsonArray jobs = JsonJobs();
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].toObject()["source"].toString().toStdString(), a);
  EXPECT_EQ(jobs[1].toObject()["source"].toString().toStdString(), b);
  EXPECT_EQ(jobs[1].toObject()["status"].toString(), "Done");
  // A file inside a folder that the probe does not know is passed over without any message. A
  // missing file named directly is reported, as the next test shows.
  EXPECT_EQ(errText.find("notes.txt"), std::string::npos);  // passed over inside folders
}

TEST_F(CliRun, SkippedNamesAreListedAndCountAsFailure) {
  const std::string a = Source("a.wav");
  const std::string missing = (dir / "missing.wav").string();
  // The missing file and the repeated a are each reported on the error stream and make the exit
  // status 1, yet a is still converted once.
  EXPECT_EQ(Run({a, missing, a}), 1);
  EXPECT_NE(errText.find("quenbrel-cli: skipped '" + missing + "': no such file or folder"),
            std::string::npos);
  EXPECT_NE(errText.find("given more than once"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "qnb_a.mp3"));

  // When every name is skipped, nothing is left to compress, and the exit status is 1 rather than
  // 2.
  EXPECT_EQ(Run({missing}), 1);
  EXPECT_NE(errText.find("quenbrel-cli: no files to compress"), std::string::npos);
}

TEST_F(CliRun, NumberedNamesCountUp) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  // The number starts at 3 and is padded to two digits. With no source name, a becomes 03.mp3 and
  // b becomes 04.mp3.
  ASSERT_EQ(Run({"--no-source-name", "--prefix-number", "3", "--digits", "2", a, b}), 0);
  EXPECT_TRUE(fs::exists(dir / "03.mp3"));
  EXPECT_TRUE(fs::exists(dir / "04.mp3"));
}

// --jobs is the number of conversions at once and of files probed at once.
TEST_F(CliRun, JobsReachTheEncoderAndTheProbe) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  // The started count follows -j even with two files. Probes are capped by the file count:
  // min(jobs, 2).
  ASSERT_EQ(Run({"-j", "2", a, b}), 0);
  EXPECT_EQ(startCount, 2);
  // exchange(0) reads the count and resets it, so the next run counts from zero.
  EXPECT_EQ(probesMade.exchange(0), 2);
  // By default, one per core.
  ASSERT_EQ(Run({"-o", (dir / "cores").string(), a, b}), 0);
  EXPECT_EQ(startCount, qnb::cli::DefaultJobCount());
  EXPECT_EQ(probesMade.exchange(0), std::min(qnb::cli::DefaultJobCount(), 2));
  ASSERT_EQ(Run({"-j", "1", "-o", (dir / "one").string(), a, b}), 0);
  EXPECT_EQ(startCount, 1);
  EXPECT_EQ(probesMade.exchange(0), 1);
}

TEST_F(CliRun, InterruptStopsTheRunAndExits130) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  // With this set, the port stays on the first file at half done until the run is stopped.
  holdUntilStopped = true;
  // Polls for up to 1000 × 10 ms = 10 s, then raises SIGINT either way, so Run always returns and
  // the join cannot hang.
  std::thread interrupter([this] {
    // The live line shows the first file half done (it may show 0 % first,
    // as the run starts); then Ctrl+C. Bounded, so that a missing line fails
    // the test instead of hanging it.
    for (int i = 0; i < 1000 && errBuf.Text().find("50% done.") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::raise(SIGINT);
  });
  // terminal is true so that the live line, which the interrupter waits for, is written.
  const int status = Run({a, b}, true);
  interrupter.join();
  // 130 is the shell's usual status for a stop by SIGINT: 128 + 2.
  EXPECT_EQ(status, 130);
  EXPECT_NE(errText.find("\rBatch compressing:.. file 1 of 2;  50% done.  00:00:"),
            std::string::npos)
      << errText;
  const std::string text = out.str();
  EXPECT_NE(text.find("a.wav"), std::string::npos);
  EXPECT_NE(text.find("Open"), std::string::npos);
  // After the stop, standard output still holds the table, with a.wav left as Open, and the stop
  // message.
  EXPECT_NE(text.find("Batch processing stopped."), std::string::npos) << text;
  // Only the two sources remain: stopping removes the unfinished result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}),
            2);  // no results, no temporaries
}

// A destination inside the searched folder holds the results of the run
// before: they are no sources of the next run, which would otherwise refuse
// to write over them or convert them again into out/out/.
TEST_F(CliRun, ADestinationInsideTheSearchedFolderIsNotSearched) {
  Source("music/a.wav");
  Source("music/sub/b.wav");
  const std::string music = (dir / "music").string();
  const std::string outDir = (dir / "music" / "out").string();
  // Three runs into the same destination: two plain ones and one with --skip-existing. Each run
  // must still find just the two sources under music.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {}, {"--skip-existing"}}) {
    std::vector<std::string> args = {"--json", "-o", outDir, music};
    // The extra options go before the others, ahead of -o and the folder.
    args.insert(args.begin(), extra.begin(), extra.end());
    ASSERT_EQ(Run(args), 0) << errText;
    EXPECT_EQ(JsonJobs().size(), 2);
  }
  EXPECT_TRUE(fs::exists(dir / "music" / "out" / "qnb_a.mp3"));
  // The sub-folder layout is kept: music/sub/b.wav becomes out/sub/qnb_b.mp3.
  EXPECT_TRUE(fs::exists(dir / "music" / "out" / "sub" / "qnb_b.mp3"));
  EXPECT_FALSE(fs::exists(dir / "music" / "out" / "out"));
}

// A sub-folder that cannot be read is named like a file that cannot be
// used, and the exit status says that not everything was converted.
TEST_F(CliRun, AnUnreadableSubFolderIsReportedAndFailsTheRun) {
  Source("music/a.wav");
  Source("music/locked/b.wav");
  const fs::path locked = dir / "music" / "locked";
  // With no permissions the walk cannot list locked. Rights are given back further down, so the
  // temporary folder is whole again.
  fs::permissions(locked, fs::perms::none);
  int status = -1;
  {
    // The scope of bits covers only the run.
    const qnbtest::PermissionBitsApply bits;
    status = Run({"-o", (dir / "out").string(), (dir / "music").string()});
  }
  // Restored before any check, so the folder is readable again whatever the outcome.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(status, 1) << errText;
  EXPECT_NE(errText.find("quenbrel-cli: skipped '" + locked.string() +
                         "': cannot read the folder: Permission denied"),
            std::string::npos)
      << errText;
  // The readable part of the tree is still converted.
  EXPECT_TRUE(fs::exists(dir / "out" / "qnb_a.mp3"));
}

}  // namespace
