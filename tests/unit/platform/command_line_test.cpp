// The command-line helper every tool reads its words with.
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace morvantis {
namespace {

// An empty status means that parsing succeeded and the tool goes on. Otherwise it is the code to
// exit with: 0 after help, 2 after a mistake.
struct Read {
  std::optional<int> status;
  std::string said;  // standard error
  std::string width, script, twips;
  bool follow = false;
  std::vector<std::string> rest;
};

// Builds a fresh parser for each call, so nothing carries over between cases. The options write
// into r through references, so r is declared before cli and outlives it.
Read run(const std::vector<std::string>& words, bool stopAtOperand = false) {
  Read r;
  CommandLine cli("tool", "usage: tool [--width N] [--twips X Y] [--follow] SCRIPT\n");
  if (stopAtOperand) cli.stopAtOperand();
  cli.text("--width", "N", "width", r.width);
  cli.option({"--twips", {"X", "Y"}, "", [&r](const std::vector<std::string>& v) -> Result<void> {
                // The handler only states the problem; the parser puts the tool and option in
                // front, giving "tool: --twips: a positive number expected for X".
                if (v[0] == "0") return Error::of("a positive number expected for X");
                r.twips = v[0] + "x" + v[1];
                return {};
              }});
  // The closing true makes a second use an error. --width has no such mark, and there the later
  // value replaces the earlier one.
  cli.option(
      {"--once", {"V"}, "", [](const std::vector<std::string>&) { return Result<void>(); }, true});
  cli.flag("--follow", "", r.follow);
  cli.operand({"SCRIPT", [&r](const std::vector<std::string>& v) {
                 r.script = v[0];
                 return Result<void>();
               }});
  // Only the parse runs under capture, so the output of a failing check is not swallowed.
  testing::internal::CaptureStderr();
  r.status = cli.parse(words);
  r.said = testing::internal::GetCapturedStderr();
  r.rest = cli.rest();
  return r;
}

TEST(CommandLine, ReadsRowsAndNamesTheWordOfEachMistake) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> status;
    std::string says;  // the first line on standard error
  } cases[] = {
      {{"s.scn", "--width", "800", "--twips", "15", "16", "--follow"}, std::nullopt, ""},
      {{"--width", "1", "--width", "2", "-"}, std::nullopt, ""},  // the last one counts
      {{"--width", "-5", "--", "--follow"}, std::nullopt, ""},    // a value may start with -
      {{"--help", "--bad"}, 0, ""},
      {{"s.scn", "--bad"}, 2, "tool: unknown option --bad"},
      {{"s.scn", "-x"}, 2, "tool: unknown option -x"},
      {{"s.scn", "--width"}, 2, "tool: --width needs a value"},
      {{"s.scn", "--twips", "1"}, 2, "tool: --twips needs X and Y"},
      {{"s.scn", "--twips", "0", "1"}, 2, "tool: --twips: a positive number expected for X"},
      {{"s.scn", "--once", "a", "--once", "b"}, 2, "tool: --once given twice"},
      {{"s.scn", "t.scn"}, 2, "tool: extra argument t.scn"},
      {{"--follow"}, 2, "tool: SCRIPT expected"},
  };
  for (const Case& c : cases) {
    const Read r = run(c.words);
    SCOPED_TRACE(c.words.front());
    EXPECT_EQ(r.status, c.status) << r.said;
    // Without a line end, find gives npos and the whole text is compared, so an empty expectation
    // also rules out an unfinished line. The --help row expects nothing here and status 0: help
    // ends the parse before --bad is looked at.
    EXPECT_EQ(r.said.substr(0, r.said.find('\n')), c.says);
    if (c.status == 2) {
      EXPECT_NE(r.said.find("usage: tool "), std::string::npos);
    }
  }
  const Read all = run({"s.scn", "--width", "800", "--twips", "15", "16", "--follow"});
  EXPECT_EQ(all.script, "s.scn");
  EXPECT_EQ(all.width, "800");
  EXPECT_EQ(all.twips, "15x16");
  EXPECT_TRUE(all.follow);
  EXPECT_EQ(run({"--width", "1", "--width", "2", "-"}).width, "2");
  // -5 is taken as the value because --width still needs one. After "--" words are no longer
  // options, so --follow becomes the script and the flag stays false.
  const Read ended = run({"--width", "-5", "--", "--follow"});
  EXPECT_EQ(ended.width, "-5");
  EXPECT_EQ(ended.script, "--follow");
  EXPECT_FALSE(ended.follow);
}

// A tool of commands reads its own options up to the command, which reads the rest.
TEST(CommandLine, StopsAtTheCommandAndLeavesItsWords) {
  // "add" is the first word that is neither an option nor an option's value. Parsing stops there,
  // so --level, which this parser does not know, raises no error, and rest() begins with the
  // command itself.
  const Read r = run({"--width", "3", "add", "bob", "--level", "2"}, true);
  EXPECT_EQ(r.status, std::nullopt) << r.said;
  EXPECT_EQ(r.width, "3");
  EXPECT_EQ(r.rest, (std::vector<std::string>{"add", "bob", "--level", "2"}));
  // Help after the command is the command's to give.
  EXPECT_EQ(run({"add", "--help"}, true).status, std::nullopt);
  EXPECT_EQ(run({"--help", "add"}, true).status, 0);
}

}  // namespace
}  // namespace morvantis
