// When the horn sounds and who silences it.
#include <gtest/gtest.h>

#include "station/alarms/alarm_horn.h"
#include "tests/support/manual_clock.h"

namespace morvantis::test {
namespace {

// Drives an AlarmEngine and passes what takeChanges() returns to the horn, step by step. The steps
// build on one another: the last needs the horn silenced and the priority 1 alarm returned before
// it.
TEST(AlarmHorn, NewAlarmsOfItsPriorityStartItAndOnlyASignedInSilenceEndsIt) {
  testing::ManualClock clock;
  std::vector<AlarmRule> rules(3);
  for (int i = 0; i < 3; ++i) {
    rules[i].var = "Ch1.M1_x" + std::to_string(i);
    rules[i].priority = i + 1;  // 1, 2, 3
  }
  // Rule i has priority i + 1, so input(2, ...) is the priority 3 alarm and input(0, ...) the
  // priority 1.
  AlarmEngine engine(rules, {"M1"}, {}, clock);
  // The bound is inclusive and lower numbers are more urgent: with 2, priorities 1 and 2 sound and
  // 3 does not.
  AlarmHorn horn(2);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool starts, sounding;
  };
  const Step steps[] = {
      {"a priority 3 alarm", [&] { engine.input(2, true, clock.now()); }, false, false},
      {"a priority 2 alarm", [&] { engine.input(1, true, clock.now()); }, true, true},
      {"a priority 1 while sounding", [&] { engine.input(0, true, clock.now()); }, false, true},
      {"they return",
       [&] {
         engine.input(0, false, clock.now());
         engine.input(1, false, clock.now());
       },
       false, true},
      {"nobody signed in", [&] { EXPECT_FALSE(horn.silence("")); }, false, true},
      {"silenced", [&] { EXPECT_TRUE(horn.silence("anna")); }, false, false},
      {"silent again", [&] { EXPECT_FALSE(horn.silence("anna")); }, false, false},
      {"the priority 1 comes again", [&] { engine.input(0, true, clock.now()); }, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    // heard() is true for the step that starts the horn, not while it goes on.
    EXPECT_EQ(horn.heard(engine, engine.takeChanges()), s.starts);
    EXPECT_EQ(horn.sounding(), s.sounding);
  }
}

}  // namespace
}  // namespace morvantis::test
