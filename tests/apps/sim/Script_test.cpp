/*
 * Checks how a script's text is turned into commands with arguments, and which message a malformed
 * script gets. parseScript asks a lookup function for the shape of each command, so the tests pass
 * it a small table of their own through shapeOf and need neither runner nor engine. Accepted
 * scripts are compared command by command, refused ones by the start of their message. The last
 * test covers the reading of numbers on its own.
 */
#include "apps/sim/Script.h"

#include <gtest/gtest.h>

#include <map>

namespace tw::sim {
namespace {

using Form = CommandShape::Form;

// The two numbers are the fewest and the most arguments, so `call` takes 3 or 4. The table is
// static, which keeps the pointers handed out by shapeOf valid, and std::less<> lets it be
// searched by string_view without building a string.
const std::map<std::string, CommandShape, std::less<>>& shapes() {
  static const std::map<std::string, CommandShape, std::less<>> s = {
      {"at", {1, 1, Form::Words}},        {"quit", {0, 0, Form::Words}},
      {"get", {3, 3, Form::Words}},       {"call", {3, 4, Form::RestIsText}},
      {"host", {2, 3, Form::RestIsText}}, {"set", {4, 4, Form::RestIsText}},
      {"until", {3, 3, Form::Until}},
  };
  return s;
}

// A null pointer stands for an unknown command, which parseScript turns into its "unknown command"
// error.
const CommandShape* shapeOf(std::string_view name) {
  auto it = shapes().find(name);
  return it == shapes().end() ? nullptr : &it->second;
}

struct Case {
  const char* name;
  const char* script;
  std::vector<std::vector<std::string>> commands;  // name, then arguments
};

class ScriptParses : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptParses, IntoCommandsWithTheirArguments) {
  std::vector<Command> out;
  std::string err;
  ASSERT_TRUE(parseScript(GetParam().script, shapeOf, out, err)) << err;
  std::vector<std::vector<std::string>> got;
  for (auto& c : out) {
    // Puts the name in front of the arguments, so that one nested list can be compared and printed
    // on failure.
    std::vector<std::string> v{c.name};
    v.insert(v.end(), c.args.begin(), c.args.end());
    got.push_back(v);
  }
  EXPECT_EQ(got, GetParam().commands);
}

// A # followed by a space starts a comment, while one joined to a word is a selector. For `host`,
// everything after the second argument is one text, spaces included. For `until`, the last word is
// the time limit and what stands between it and the condition is the text. The byte order mark is
// a literal of its own because a hex escape runs on over hex digits and would swallow the "a" of
// "at".
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptParses,
    ::testing::Values(
        Case{"comment_lines_and_blanks", "# intro\n\n   # indented\nquit\n", {{"quit"}}},
        Case{"trailing_comment", "at 0.5   # wait a bit\n", {{"at", "0.5"}}},
        Case{"type_selector_is_no_comment",
             "get #QEN_Timer QEN_Timer timeLeft",
             {{"get", "#QEN_Timer", "QEN_Timer", "timeLeft"}}},
        Case{"crlf_and_bom",
             "\xEF\xBB\xBF"
             "at 1\r\nquit\r\n",
             {{"at", "1"}, {"quit"}}},
        Case{"last_text_takes_the_rest",
             "host #Recv CustomReward Coin m 50",
             {{"host", "#Recv", "CustomReward", "Coin m 50"}}},
        Case{"text_may_be_left_out", "host #Recv Ping", {{"host", "#Recv", "Ping"}}},
        Case{"empty_text", "set A Text text \"\"", {{"set", "A", "Text", "text", ""}}},
        Case{"optional_arg_absent", "call A B Op", {{"call", "A", "B", "Op"}}},
        Case{"optional_arg_present",
             "call A B Op hello there",
             {{"call", "A", "B", "Op", "hello there"}}},
        Case{"quoted_word_with_spaces",
             "get \"Main Camera\" Camera fieldOfView",
             {{"get", "Main Camera", "Camera", "fieldOfView"}}},
        Case{"until_scene",
             "until scene QEN_GamePlay 10",
             {{"until", "scene", "QEN_GamePlay", "10"}}},
        Case{"until_host_text_between",
             "until host Open Start Game_1 2.5",
             {{"until", "host", "Open Start Game_1", "2.5"}}},
        Case{"until_log_empty_text", "until log \"\" 1", {{"until", "log", "", "1"}}},
        Case{"chinese_text", "host #Recv Say 你好 世界", {{"host", "#Recv", "Say", "你好 世界"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* script;
  const char* error;  // the start of the message
};

class ScriptRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ScriptRejects, NamingTheLineAndWhy) {
  std::vector<Command> out;
  std::string err;
  EXPECT_FALSE(parseScript(GetParam().script, shapeOf, out, err));
  // Only as much of the message as the case gives is compared. A shorter message is cut to its own
  // length and so comes out unequal.
  EXPECT_EQ(err.substr(0, std::string(GetParam().error).size()), GetParam().error) << err;
}

// Lines are counted from 1. In `until host 5` the 5 is taken as the time limit, which is why the
// text is what is missing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptRejects,
    ::testing::Values(
        BadCase{"unknown_command", "quit\njump 3\n", "line 2: unknown command \"jump\""},
        BadCase{"too_few", "get A B", "line 1: get takes 3 arguments, got 2"},
        BadCase{"too_many", "at 1 2", "line 1: at takes 1 argument, got 2"},
        BadCase{"rest_text_missing", "set A B C", "line 1: set takes 4 arguments, got 3"},
        BadCase{"unclosed_quote", "get \"Main Camera Camera fov",
                "line 1: a quote that is not closed"},
        BadCase{"until_without_limit", "until scene", "line 1: until scene needs a time limit"},
        BadCase{"until_host_without_text", "until host 5", "line 1: until host needs a text"},
        BadCase{"until_two_names", "until active A B 5", "line 1: until active takes one name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptNumbers, WholeTextsOnly) {
  double d = 0;
  int i = 0;
  float f = 0;
  EXPECT_TRUE(readNumber("0.5", d));
  EXPECT_EQ(d, 0.5);
  EXPECT_TRUE(readNumber("+3", i));
  EXPECT_EQ(i, 3);
  EXPECT_TRUE(readNumber("-1e-3", f));
  EXPECT_FLOAT_EQ(f, -0.001f);
  // Spellings that common number readers let through: strtod takes "nan", "inf" and "0x10", and
  // stops quietly before the "x" of "1x".
  for (const char* bad : {"", "1x", "1 ", "nan", "inf", "+", "0x10"})
    EXPECT_FALSE(readNumber(bad, d)) << bad;
  // One more than the largest 32-bit int: it must be refused, not wrapped or clamped.
  EXPECT_FALSE(readNumber("2147483648", i));
  EXPECT_FALSE(readNumber("1.5", i));
}

}  // namespace
}  // namespace tw::sim
