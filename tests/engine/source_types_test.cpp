// The places outside the program that list the source types agree with the
// program's own list.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/AsciiText.h"
#include "engine/SourceTypes.h"

namespace {

using Names = std::set<std::string>;

std::string Shipped(const std::string& relative) {
  std::ifstream in(std::string(QNB_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of text between the first match of start and the next end.
Names WordsBetween(const std::string& text, const std::string& start, const std::string& end,
                   const std::regex& word) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(end, from + start.size());
  const std::string part = text.substr(from + start.size(), to - from - start.size());
  Names words;
  for (std::sregex_iterator it(part.begin(), part.end(), word), last; it != last; ++it)
    words.insert(it->str());
  return words;
}

Names Extensions(bool lower) {
  Names names;
  for (const qnb::TSourceType& type : qnb::SourceTypes())
    names.insert(lower ? qnb::AsciiLower(type.Extension) : type.Extension);
  return names;
}

TEST(SourceTypes, DesktopFileOffersExactlyTheListsMimeTypes) {
  Names listed;
  for (const qnb::TSourceType& type : qnb::SourceTypes()) {
    std::stringstream types(type.MimeTypes);
    for (std::string mime; std::getline(types, mime, ';');) listed.insert(mime);
  }
  const Names offered = WordsBetween(Shipped("app/desktop/quenbrel.desktop"), "\nMimeType=", "\n",
                                     std::regex("[^;]+"));
  EXPECT_EQ(offered, listed);
}

TEST(SourceTypes, HelpPageAndCompletionsNameExactlyTheListsExtensions) {
  const std::regex upper("[0-9A-Z]+"), lower("[0-9a-z]+");
  EXPECT_EQ(WordsBetween(Shipped("docs/help/quenbrel.html"),
                         "accepts these extensions (in any letter case):", "Other files", upper),
            Extensions(false));
  EXPECT_EQ(WordsBetween(Shipped("app/desktop/completion/_quenbrel-cli"), "(#i)(", ")", lower),
            Extensions(true));
  EXPECT_EQ(WordsBetween(Shipped("app/desktop/completion/quenbrel-cli.bash"), "local media=\"",
                         "\"", lower),
            Extensions(true));
}

}  // namespace
