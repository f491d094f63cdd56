// The alarm keys of the project file, and --check finding a rule on a
// variable no PLC has.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel/names.h"
#include "persistence/persistence_fixture.h"
#include "project/project.h"
#include "project/station_check.h"

namespace morvantis::test {
namespace {

// Writes a small project around one alarm rule. Some tests stop at loadProject(), which checks the
// form of the keys; others go on to checkStation(), which also looks the variables up in the
// simulated line.
class AlarmProject : public ::testing::Test {
 protected:
  // The project file names both of these, so they are there before it is loaded.
  AlarmProject() {
    tree.write("en.json", "{\"texts\": {}}");
    std::filesystem::create_directories(tree.root / "tree");
  }
  // handling is pasted in as raw JSON before the "alarms" key, so a caller ends it with its own
  // comma and newline. Each call overwrites the project.json of the call before.
  std::string write(const std::string& alarm, const std::string& handling = "") {
    tree.write("project.json",
               "{\n  \"tree\": \"tree\",\n"
               "  \"machines\": [ { \"designation\": \"M1\" } ],\n"
               "  \"languages\": { \"en\": \"en.json\" },\n"
               "  \"plc\": { \"simulated\": {} },\n" +
                   handling + "  \"alarms\": [\n    " + alarm + "\n  ]\n}\n");
    return tree.path("project.json");
  }
  TempTree tree;
  // A status variable of M1, the one machine of the project, so checkStation() finds it in the
  // simulated line.
  const std::string var = names::status("M1", "") + "<x>";
};

// The condition on "RUN" is accepted although the simulated line need not have it: loading looks
// at the shape of the keys, and variable names are left to checkStation().
TEST_F(AlarmProject, KeysAreReadOrToldWhereTheyAreWrong) {
  struct Case {
    std::string keys, error;  // error empty: accepted
  } cases[] = {
      {"\"priority\": 1, \"on_delay_ms\": 500, \"off_delay_ms\": 2000, \"latching\": true, "
       "\"group\": \"press\", \"trip\": true, \"only_while\": { \"var\": \"RUN\", \"bit\": 2 }",
       ""},
      {"\"priority\": 5", "\"priority\": a whole number from 1 to 4 expected"},
      {"\"on_delay_ms\": -1", "\"on_delay_ms\": a whole number from 0 to 3600000 expected"},
      {"\"only_while\": 3", "\"only_while\": { \"var\": NAME, \"bit\": 0..7 } expected"},
      {"\"only_while\": { \"bit\": 2 }", "\"var\""},
      {"\"trip\": 1", "\"trip\""},
  };
  // An accepted case is compared with the values of the first row, so a further accepted row would
  // need expectations of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto p = loadProject(
        write("{ \"var\": \"" + var + "\", \"text\": { \"en\": \"T\" }, " + c.keys + " }"));
    if (!c.error.empty()) {
      ASSERT_FALSE(p);
      // The error is searched for as a part of the message, so a row may hold just the key that
      // must be named.
      EXPECT_NE(p.error().text().find(c.error), std::string::npos) << p.error().text();
      continue;
    }
    ASSERT_TRUE(p) << p.error().text();
    const AlarmRule& a = p->alarms.at(0);
    EXPECT_EQ(a.priority, 1);
    EXPECT_EQ(a.onDelay, std::chrono::milliseconds(500));
    EXPECT_EQ(a.offDelay, std::chrono::milliseconds(2000));
    EXPECT_TRUE(a.latching && a.trip);
    EXPECT_EQ(a.group, "press");
    ASSERT_TRUE(a.onlyWhile);
    EXPECT_EQ(a.onlyWhile->bit, 2);
  }
  // A rule with just the two keys var and text shows the default: with no "priority" it gets 3.
  // The handling block is read beside it.
  auto p = loadProject(write("{ \"var\": \"" + var + "\", \"text\": { \"en\": \"T\" } }",
                             "  \"alarm_handling\": { \"flood_per_10min\": 20 },\n"));
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->alarmHandling.floodPer10Min, 20);
  EXPECT_EQ(p->alarms[0].priority, 3);
}

// Each bad row has one wrong name and one right one, so the problem can come from the rule's
// variable in the second row and from its only_while condition in the third.
TEST_F(AlarmProject, CheckNamesARuleOnAVariableNoPlcHas) {
  struct Case {
    std::string var, condition;
    bool problem;
  } cases[] = {
      {var, var, false},
      {names::status("M2", "") + "<x>", var, true},  // no machine M2
      {var, "Ch1.M1_Tstatus", true},                 // misspelt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var + " / " + c.condition);
    const auto problems = checkStation(write("{ \"var\": \"" + c.var +
                                             "\", \"text\": { \"en\": \"T\" }, \"only_while\": { "
                                             "\"var\": \"" +
                                             c.condition + "\" } }"));
    // Rules are counted from 1 in the messages, so the single rule written here is "alarm 1".
    // Other problems may be in the list without disturbing the test.
    const bool told = std::any_of(problems.begin(), problems.end(), [](const std::string& s) {
      return s.find("alarm 1: ") != std::string::npos &&
             s.find("is no variable of the simulated line") != std::string::npos;
    });
    EXPECT_EQ(told, c.problem);
  }
}

TEST_F(AlarmProject, TheHornIsReadAndItsOutputChecked) {
  // error is what loading refuses; checkProblem is for a file that loads and is then told by
  // checkStation(). The M9 row is of that second sort: well formed, but the project has no machine
  // M9.
  struct Case {
    std::string horn, error;    // error empty: accepted
    bool checkProblem = false;  // --check: the output is no variable of the line
  } cases[] = {
      {"{ \"priority\": 2, \"var\": \"" + var + "\", \"bit\": 3, \"sound\": true }", ""},
      {"{ \"priority\": 1, \"var\": \"Ch1.M9_horn\" }", "", true},
      {"{ \"priority\": 1 }", "a \"var\" to set or \"sound\": true expected"},
      {"{ \"sound\": true }", "\"priority\""},
      {"{ \"priority\": 5, \"sound\": true }", "a whole number from 1 to 4 expected"},
      {"{ \"priority\": 1, \"var\": \"x\", \"bit\": 16 }", "a whole number from 0 to 15"},
      {"true", "\"horn\": { \"priority\": 1..4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horn);
    const std::string file = write("{ \"var\": \"" + var + "\", \"text\": { \"en\": \"T\" } }",
                                   "  \"alarm_handling\": { \"horn\": " + c.horn + " },\n");
    auto p = loadProject(file);
    // A file that does not load ends its case here, as there is no horn to look at.
    if (!c.error.empty()) {
      ASSERT_FALSE(p);
      EXPECT_NE(p.error().text().find(c.error), std::string::npos) << p.error().text();
      continue;
    }
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_GT(p->alarmHandling.horn.priority, 0);
    const auto problems = checkStation(file);
    // The alarm rule gives the same wording for an unknown variable, so the key "horn" is looked
    // for as well.
    const bool told = std::any_of(problems.begin(), problems.end(), [](const std::string& s) {
      return s.find("\"horn\"") != std::string::npos &&
             s.find("is no variable of the simulated line") != std::string::npos;
    });
    EXPECT_EQ(told, c.checkProblem) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace morvantis::test
