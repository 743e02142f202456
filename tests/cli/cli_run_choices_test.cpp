// The run choices' table drives the command line: every row's flag sets its
// choice and refuses numbers outside its range, and every flag and stored
// key is offered by the shell completions and described in the README.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/CliOptions.h"
#include "engine/RunOptionKeys.h"

namespace {

using qnb::TRunOptionKey;
using qnb::TRunOptions;
using qnb::cli::ParseCommandLine;

std::string SourceText(const std::string& relative) {
  std::ifstream in(std::string(QNB_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// part stands in text as a word: not followed by a letter or "-".
bool HasWord(const std::string& text, const std::string& part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    const auto next = at + part.size();
    if (next == text.size() || !(std::isalnum((unsigned char)text[next]) || text[next] == '-'))
      return true;
  }
  return false;
}

// The flag spellings of a row: "--name" and "-x" when it has one.
std::vector<std::string> Spellings(const TRunOptionKey& key) {
  std::vector<std::string> out{std::string("--") + key.Flag};
  if (key.ShortFlag) out.push_back(std::string("-") + key.ShortFlag);
  return out;
}

TEST(CliRunChoices, EveryFlagSetsItsChoice) {
  const TRunOptions defaults = qnb::cli::DefaultRunOptions();
  for (const TRunOptionKey& key : qnb::RunOptionKeys()) {
    for (const std::string& flag : Spellings(key)) {
      SCOPED_TRACE(flag);
      if (const auto* choice = std::get_if<bool TRunOptions::*>(&key.Member)) {
        // A flag can only turn a choice on.
        EXPECT_FALSE(defaults.*(*choice));
        const auto parsed = ParseCommandLine({flag, "x"});
        ASSERT_EQ(parsed.Error, "");
        EXPECT_TRUE(parsed.Command.Run.*(*choice));
        continue;
      }
      const auto choice = std::get<int TRunOptions::*>(key.Member);
      for (const int value : {key.Low, key.High}) {
        const auto parsed = ParseCommandLine({flag, std::to_string(value), "x"});
        ASSERT_EQ(parsed.Error, "") << value;
        EXPECT_EQ(parsed.Command.Run.*choice, value);
      }
      for (const long long value : {(long long)key.Low - 1, (long long)key.High + 1}) {
        const auto parsed = ParseCommandLine({flag, std::to_string(value), "x"});
        EXPECT_EQ(parsed.Error.rfind(std::string("invalid ") + key.ValueWhat + " '", 0), 0u)
            << parsed.Error;
      }
    }
    EXPECT_NE(qnb::cli::UsageText().find(std::string("--") + key.Flag + " "), std::string::npos)
        << key.Flag;
  }
}

TEST(CliRunChoices, CompletionsAndReadmeNameEveryChoice) {
  const std::string bash = SourceText("app/desktop/completion/quenbrel-cli.bash");
  const std::string zsh = SourceText("app/desktop/completion/_quenbrel-cli");
  const std::string readme = SourceText("README.md");
  ASSERT_FALSE(bash.empty() || zsh.empty() || readme.empty());
  for (const TRunOptionKey& key : qnb::RunOptionKeys()) {
    const std::string flag = std::string("--") + key.Flag;
    const bool takesValue = std::holds_alternative<int TRunOptions::*>(key.Member);
    // Offered as a word; a number's flag among those whose value is not completed.
    EXPECT_TRUE(HasWord(bash, flag)) << flag << " in the bash completion";
    if (takesValue) {
      EXPECT_TRUE(Has(bash, flag + " |") || Has(bash, flag + ")"))
          << flag << " takes a value in bash";
    }
    EXPECT_TRUE(takesValue ? Has(zsh, flag + "=") : Has(zsh, flag + "[") || Has(zsh, flag + "}"))
        << flag << " in the zsh completion";
    const std::string shown = key.ShortFlag ? std::string("-") + key.ShortFlag + ", " + flag : flag;
    EXPECT_NE(readme.find("| `" + shown), std::string::npos) << flag << " in the README";
    if (key.StoredKey) {
      EXPECT_NE(readme.find(std::string("| `") + key.StoredKey + "` |"), std::string::npos)
          << key.StoredKey << " in the README";
    }
  }
}

}  // namespace
