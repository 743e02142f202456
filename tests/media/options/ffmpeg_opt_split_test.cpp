#include <gtest/gtest.h>

#include "media/options/FFmpegOpt.h"

using qnb::TCustomFFmpegOpt;

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> tokens;
};

class SplitOptionString : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitOptionString, GivesTheTokens) {
  EXPECT_EQ(TCustomFFmpegOpt::SplitOptionString(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitOptionString,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{" \t ", {}},
        SplitCase{" -sn  -vn\t-an ", {"-sn", "-vn", "-an"}},
        SplitCase{"-metadata comment=\"a b\" -vn", {"-metadata", "comment=a b", "-vn"}},
        SplitCase{R"(a\"b)", {"a\"b"}},                 // odd backslashes: literal quote
        SplitCase{R"("a b")", {"a b"}},                 // quoted blank
        SplitCase{R"(a\\\\"b c")", {R"(a\\b c)"}},      // four backslashes, then a quoted run
        SplitCase{R"("a""b")", {"ab"}},                 // two runs in one token
        SplitCase{R"("a"")", {"a\""}},                  // doubled quote at the very end
        SplitCase{R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},  // backslashes without a quote
        SplitCase{R"(a\\"b c" d)", {R"(a\b c)", "d"}},  // even run before an opening quote
        SplitCase{R"("" x)", {"", "x"}},                // an empty quoted token
        SplitCase{R"("unbalanced rest)", {"unbalanced rest"}},
        SplitCase{"- -f", {"-", "-f"}},
        SplitCase{"-c:a \xC3\xA9t\xC3\xA9", {"-c:a", "\xC3\xA9t\xC3\xA9"}}));  // UTF-8 copied as is

TEST(SplitOptionStringLarge, ThousandsOfTokensAndHugeTokens) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += " -vn";
  text += " " + std::string(1 << 20, 'x');
  const auto tokens = TCustomFFmpegOpt::SplitOptionString(text);
  ASSERT_EQ(tokens.size(), 5001u);
  EXPECT_EQ(tokens.back().size(), std::size_t(1) << 20);
}

}  // namespace
