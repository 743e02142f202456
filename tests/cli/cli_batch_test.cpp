// Long batches through the built quenbrel-cli: a run holds the files of its
// running conversions only, so a batch far longer than the open-file limit
// converts every file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CliProgramFixture.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::ReadFile;

class CliBatch : public CliProgram {
 protected:
  // The program run with at most `limit` open files (a hard limit it cannot
  // lift); a run that has not ended after two minutes is killed.
  Result CliWithOpenFileLimit(rlim_t limit, const std::vector<std::string>& args) {
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    std::vector<std::string> words{"timeout", "120", QNB_BINARY_DIR "/app/quenbrel-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Only async-signal-safe calls between fork and exec.
      const rlimit low{limit, limit};
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
      ::close(o);
      ::close(e);
      if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(126);
      ::execvp("timeout", argv.data());
      ::_exit(127);
    }
    Result r;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }
};

TEST_F(CliBatch, ABatchOfThreeTimesTheOpenFileLimitConvertsEveryFile) {
  constexpr rlim_t kLimit = 32;
  constexpr int kFiles = 3 * int(kLimit);
  const fs::path tone = qnbtest::ToneWav(0.1, 8000, 1);
  for (int i = 0; i < kFiles; ++i) Copy(tone, "t" + std::to_string(100 + i) + ".wav");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const fs::path results = dir / (std::string("out") + jobs);
    const Result r = CliWithOpenFileLimit(kLimit, {"--json", "-j", jobs, "-f", "mp3", "-b", "64",
                                                   "-o", results.string(), (dir / "in").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const QJsonArray jobsDone = Jobs(r);
    ASSERT_EQ(jobsDone.size(), kFiles) << r.err;
    for (const auto& value : jobsDone) {
      const QJsonObject job = value.toObject();
      EXPECT_EQ(Str(job, "status"), "Done") << Str(job, "source") << ": " << Str(job, "comment");
      EXPECT_GT(fs::file_size(Str(job, "result")), 0u) << Str(job, "source");
    }
  }
}

}  // namespace
