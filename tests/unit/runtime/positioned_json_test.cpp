/*
 * Checks that parsed JSON values remember where they were written and that refused input yields an
 * exact message with file, line and column. One test walks a small document through find, indexing
 * and at; another runs a table of texts through parse and compares the full error text; the last
 * covers read on paths that cannot be opened. Positions count from 1, and columns count characters
 * rather than bytes.
 */
#include "runtime/json/positioned_json.h"

#include <gtest/gtest.h>

namespace morvantis {
namespace {

// Well-formed at any depth, so a refusal can only come from the depth limit.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(PositionedJson, KnowsWhereEachValueAndKeyIsWritten) {
  auto doc =
      PositionedJson::parse("{\n  \"ä\": [1,\n  \"x\\\"y\", -2.5e3],\n \"b\": null}", "t.json");
  ASSERT_TRUE(doc) << doc.error().text();
  const JsonValue& root = doc->root();
  ASSERT_TRUE(root.isObject());
  const JsonValue& a = *root.find("ä");
  EXPECT_EQ(a.keyAt().line, 2);
  EXPECT_EQ(a.keyAt().column, 3);
  // The line reads two spaces, "ä", a colon, a space and then the bracket in column 8; counting
  // the two UTF-8 bytes of ä would give 9.
  EXPECT_EQ(a.at().column, 8);  // "ä" is one column
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].integer(), 1);
  EXPECT_EQ(a[1].string(), "x\"y");
  EXPECT_EQ(a[1].at().line, 3);
  EXPECT_EQ(a[1].at().column, 3);
  EXPECT_EQ(a[2].number(), -2500);
  // describe keeps the spelling of the source, while number gives the converted -2500.
  EXPECT_EQ(a[2].describe(), "-2.5e3");
  EXPECT_EQ(a[2].at().column, 11);
  EXPECT_EQ(a[1].describe(), R"("x\"y")");
  EXPECT_TRUE(root.find("b")->isNull());
  EXPECT_EQ(root.find("b")->at().line, 4);
}

TEST(PositionedJson, RefusesWhatNoFileShouldHoldNamingFileLineAndColumn) {
  std::string manyKeys = "{";
  for (int i = 0; i < 40; ++i) manyKeys += "\"k" + std::to_string(i) + "\": 0,\n";
  manyKeys += "\"k7\": 1}";
  struct Case {
    std::string text;
    JsonSyntax syntax;
    std::string error;
  } cases[] = {
      {nested(kMaxJsonDepth), JsonSyntax::Strict, ""},
      {nested(kMaxJsonDepth + 1), JsonSyntax::Strict,
       "t.json:1:65: arrays and objects nested more than 64 deep; expected at most 64 levels"},
      // as much as a hostile file may hold: stopped at once, not after
      // memory grew with the depth
      {nested(1 << 20), JsonSyntax::Strict,
       "t.json:1:65: arrays and objects nested more than 64 deep; expected at most 64 levels"},
      {"{\"a\":" + std::string(100, ' ') + "{\"b\": " + nested(80) + "}}", JsonSyntax::Strict,
       "t.json:1:174: arrays and objects nested more than 64 deep; expected at most 64 levels"},
      {"{\"w\": 1e309}", JsonSyntax::Strict,
       "t.json:1:7: the number 1e309 is beyond the range of a double; expected a number from "
       "-1.7976931348623157e308 to 1.7976931348623157e308"},
      {"[\n -1e400]", JsonSyntax::Strict,
       "t.json:2:2: the number -1e400 is beyond the range of a double; expected a number from "
       "-1.7976931348623157e308 to 1.7976931348623157e308"},
      {manyKeys, JsonSyntax::Strict,
       "t.json:41:1: duplicate key \"k7\"; it is already given at line 8, column 1"},
      {"// a note\n{}", JsonSyntax::Strict,
       "t.json:1:1: syntax error while parsing value - invalid literal; last read: '/'"},
      {"// a note\n{\"a\": /* here */ 1}", JsonSyntax::WithComments, ""},
      {"", JsonSyntax::Strict,
       "t.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
  };
  for (const auto& c : cases) {
    auto doc = PositionedJson::parse(c.text, "t.json", c.syntax);
    // An empty error text stands for input that must parse.
    if (c.error.empty()) {
      EXPECT_TRUE(doc) << doc.error().text();
    } else {
      // Cut to 80 characters because one of the texts is over two million long.
      ASSERT_FALSE(doc) << c.text.substr(0, 80);
      EXPECT_EQ(doc.error().text(), c.error);
    }
  }
}

TEST(PositionedJson, NamesTheFileItCannotRead) {
  auto doc = PositionedJson::read("/nonexistent/map.json", "a tag map file");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "/nonexistent/map.json: cannot be opened; expected a tag map file");
  // A directory gets the same message as a missing file; the second argument only completes the
  // "expected" part.
  auto folder = PositionedJson::read("/", "a tag map file");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "/: cannot be opened; expected a tag map file");
}

}  // namespace
}  // namespace morvantis
