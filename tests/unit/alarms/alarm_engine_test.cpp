// The alarm engine against a manual clock: delays, the states and their
// changes, shelving, links lost, sign-in, floods, chattering and first-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "station/alarms/alarm_engine.h"
#include "tests/support/manual_clock.h"

namespace morvantis::test {
namespace {

using namespace std::chrono_literals;
using S = AlarmState;

// Sets just the variable, the bit and one text; the tests change the other fields where they
// matter.
AlarmRule rule(std::string var, int bit = 0) {
  AlarmRule r;
  r.var = std::move(var);
  r.bit = bit;
  r.texts = {{"en", "alarm"}};
  return r;
}

// Couples an alarm engine with a clock that stands still, so a test decides the exact millisecond
// of each input. `clock` is declared before `engine` because members are built in that order and
// the engine is constructed with the clock.
struct Engine {
  explicit Engine(std::vector<AlarmRule> rules, AlarmEngine::Options o = {})
      : engine(std::move(rules), {"M1", "M2", "M3"}, o, clock) {}
  Clock::TimePoint at(std::chrono::milliseconds ms) { return Clock::TimePoint(ms); }
  // Moves the clock to `ms` and feeds the bit seen then.
  void bit(std::size_t i, bool on, std::chrono::milliseconds ms) {
    // The clock moves and ticks first, so that a delay running out by `ms` is settled before the
    // bit of that moment is fed.
    moveTo(ms);
    engine.input(i, on, at(ms));
  }
  void moveTo(std::chrono::milliseconds ms) {
    // Time never runs backwards here: for an `ms` already passed the clock stays where it is and
    // just the tick happens. Tests therefore feed their bits in order of time.
    if (at(ms) > clock.now()) clock.advance(at(ms) - clock.now());
    engine.tick(clock.now());
  }
  std::vector<S> states() {
    std::vector<S> out;
    // takeChanges() also empties the engine's list, so a second call returns just what has
    // happened since.
    for (const AlarmChange& c : engine.takeChanges()) out.push_back(c.to);
    return out;
  }
  testing::ManualClock clock;
  AlarmEngine engine;
};

TEST(AlarmEngine, DelaysDecideWhatIsAnAlarm) {
  struct Case {
    const char* name;
    std::chrono::milliseconds on, off;
    std::vector<std::pair<int, bool>> bits;  // ms, bit
    int until;                               // ms the clock reaches
    std::vector<S> states;                   // every change, in order
  };
  // The limits are exact: with a 1000 ms on-delay a bit set at 0 raises nothing at 999 and an
  // alarm at 1000. In the chatter case the bit is set again at 1200, well past 1000 from the first
  // time, and still raises nothing, because each clearing starts the delay over. In the short
  // drop, 100 to 300 is 200 ms of the 500 needed, and the drop at 2000 has lasted just 400 when
  // the clock stops at 2400.
  const Case cases[] = {
      {"no delay",
       0ms,
       0ms,
       {{100, true}, {300, false}},
       400,
       {S::Unacknowledged, S::ReturnedUnacked}},
      {"chatter under the on-delay raises nothing",
       1000ms,
       0ms,
       {{0, true},
        {200, false},
        {400, true},
        {600, false},
        {800, true},
        {1000, false},
        {1200, true},
        {1400, false}},
       5000,
       {}},
      {"set for the whole on-delay", 1000ms, 0ms, {{0, true}}, 999, {}},
      {"set a little longer", 1000ms, 0ms, {{0, true}}, 1000, {S::Unacknowledged}},
      {"a short drop under the off-delay keeps it active",
       0ms,
       500ms,
       {{0, true}, {100, false}, {300, true}, {2000, false}},
       2400,
       {S::Unacknowledged}},
      {"clear for the off-delay returns it",
       0ms,
       500ms,
       {{0, true}, {100, false}},
       600,
       {S::Unacknowledged, S::ReturnedUnacked}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmRule r = rule("Ch1.M1_T_status<a>");
    r.onDelay = c.on;
    r.offDelay = c.off;
    Engine e({r});
    for (auto [ms, on] : c.bits) e.bit(0, on, std::chrono::milliseconds(ms));
    // No bit is fed here: a delay has to run out on the tick alone.
    e.moveTo(std::chrono::milliseconds(c.until));
    EXPECT_EQ(e.states(), c.states);
  }
}

TEST(AlarmEngine, StatesFollowTheProcessAndTheOperator) {
  // Steps: '1'/'0' the bit, 'a' acknowledge by "ann".
  struct Case {
    const char* name;
    bool latching;
    const char* steps;
    std::vector<S> states;
  };
  // The latching cases differ in how many acknowledgements they need. In "1a0a" the first answers
  // the active alarm, the return then latches it, and the second releases it. In "10a" the alarm
  // goes straight from unacknowledged to latched, and a single acknowledgement brings it to
  // normal.
  const Case cases[] = {
      {"acknowledged, then returned",
       false,
       "1a0",
       {S::Unacknowledged, S::Acknowledged, S::Normal}},
      {"returned, then acknowledged",
       false,
       "10a",
       {S::Unacknowledged, S::ReturnedUnacked, S::Normal}},
      {"again before acknowledged",
       false,
       "101",
       {S::Unacknowledged, S::ReturnedUnacked, S::Unacknowledged}},
      {"latching holds it once returned",
       true,
       "1a0a",
       {S::Unacknowledged, S::Acknowledged, S::Latched, S::Normal}},
      {"latching, unacknowledged", true, "10a", {S::Unacknowledged, S::Latched, S::Normal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmRule r = rule("Ch1.M1_T_status<a>");
    r.latching = c.latching;
    Engine e({r});
    int ms = 0;
    for (const char* s = c.steps; *s; ++s) {
      // Steps lie 100 ms apart, so "1a0" sets the bit at 100, acknowledges at 200 and clears it at
      // 300.
      ms += 100;
      if (*s == 'a') {
        // acknowledge() takes no time of its own, so the clock is moved before it.
        e.moveTo(std::chrono::milliseconds(ms));
        ASSERT_TRUE(e.engine.acknowledge(0, "ann"));
      } else {
        e.bit(0, *s == '1', std::chrono::milliseconds(ms));
      }
    }
    EXPECT_EQ(e.states(), c.states);
  }
}

TEST(AlarmEngine, EveryChangeSaysWhoAndWhy) {
  Engine e({rule("Ch1.M1_T_status<a>")});
  e.bit(0, true, 100ms);
  e.moveTo(200ms);
  ASSERT_TRUE(e.engine.acknowledge(0, "ann"));
  ASSERT_TRUE(e.engine.shelve(0, "bob", "maintenance", 1h));
  // Three changes are due, in order: the activation, the acknowledgement and the shelving. One
  // made by the process has an empty `who`, and a shelving carries the operator's reason behind
  // "shelved: ".
  const auto changes = e.engine.takeChanges();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].who, "");
  EXPECT_EQ(changes[0].why, "activated");
  EXPECT_EQ(changes[1].who, "ann");
  EXPECT_EQ(changes[1].why, "acknowledged");
  EXPECT_EQ(changes[2].who, "bob");
  EXPECT_EQ(changes[2].why, "shelved: maintenance");
  EXPECT_EQ(e.engine.status(0).ackedBy, "ann");
  EXPECT_TRUE(e.engine.status(0).activatedAt && e.engine.status(0).ackedAt);
}

TEST(AlarmEngine, AnOperatorActionNeedsSomeoneSignedIn) {
  Engine e({rule("Ch1.M1_T_status<a>")});
  e.bit(0, true, 100ms);
  // Drops the activation, so that hasChanges() below tells about the refused actions alone.
  e.engine.takeChanges();
  EXPECT_FALSE(e.engine.acknowledge(0, ""));
  EXPECT_FALSE(e.engine.shelve(0, "", "maintenance", 1h));
  EXPECT_FALSE(e.engine.removeFromService(0, "", "sensor broken"));
  EXPECT_EQ(e.engine.state(0), S::Unacknowledged);
  EXPECT_FALSE(e.engine.hasChanges());
  // And a reason where one is asked.
  EXPECT_FALSE(e.engine.shelve(0, "ann", "", 1h));
  EXPECT_FALSE(e.engine.removeFromService(0, "ann", ""));
  // The same call with a name succeeds, which shows that the missing name was what had it refused
  // before.
  EXPECT_TRUE(e.engine.acknowledge(0, "ann"));
  EXPECT_FALSE(e.engine.acknowledge(0, "ann")) << "nothing left to acknowledge";
}

TEST(AlarmEngine, SuppressionEndsAsANewAlarmOrNormal) {
  // Shelving running out or lifted, out of service ended, a design condition
  // holding again: a bit still set is announced anew, else normal.
  struct Case {
    const char* name;
    char how;  // 's' shelve runs out, 'u' unshelved, 'o' out of service, 'd' design condition
    bool setAtEnd;
    S after;
  };
  const Case cases[] = {
      {"shelve runs out, bit set", 's', true, S::Unacknowledged},
      {"shelve runs out, bit clear", 's', false, S::Normal},
      {"unshelved, bit set", 'u', true, S::Unacknowledged},
      {"back in service, bit clear", 'o', false, S::Normal},
      {"back in service, bit set", 'o', true, S::Unacknowledged},
      {"machine running again, bit set", 'd', true, S::Unacknowledged},
      {"machine running again, bit clear", 'd', false, S::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e({rule("Ch1.M1_T_status<a>")});
    e.bit(0, true, 100ms);
    // Acknowledged before it is suppressed, so an unacknowledged state at the end has to come from
    // a new announcement and cannot be the old one left over.
    ASSERT_TRUE(e.engine.acknowledge(0, "ann"));
    S during = S::Shelved;
    if (c.how == 's' || c.how == 'u') {
      // The clock stands at 100 ms here, so the shelving ends at 10 min and 100 ms.
      ASSERT_TRUE(e.engine.shelve(0, "ann", "noisy", 10min));
    }
    if (c.how == 'o') {
      ASSERT_TRUE(e.engine.removeFromService(0, "ann", "sensor broken"));
      during = S::OutOfService;
    }
    if (c.how == 'd') {
      // False means that the condition for the alarm no longer holds, such as the machine not
      // running; true further down lifts the suppression.
      e.engine.designCondition(0, false, e.at(200ms));
      during = S::SuppressedByDesign;
    }
    EXPECT_EQ(e.engine.state(0), during);
    // The bit drops and may come back while suppressed. What counts at the end is its last value,
    // not that it changed.
    e.bit(0, false, 1000ms);
    e.bit(0, c.setAtEnd, 2000ms);
    EXPECT_EQ(e.engine.state(0), during) << "the bit changes nothing while suppressed";
    // Still more than a minute short of the end of the shelving, so nothing may have lifted by
    // itself.
    e.moveTo(9min);
    EXPECT_EQ(e.engine.state(0), during);
    // The exact end of the shelving: the tick inside moveTo() has to lift it without an operator's
    // call.
    if (c.how == 's') e.moveTo(10min + 100ms);
    if (c.how == 'u') {
      // Lifting a shelving is accepted with an empty reason, unlike shelving itself.
      ASSERT_TRUE(e.engine.unshelve(0, "bob", ""));
    }
    if (c.how == 'o') {
      ASSERT_TRUE(e.engine.returnToService(0, "bob", "mended"));
    }
    if (c.how == 'd') e.engine.designCondition(0, true, e.clock.now());
    EXPECT_EQ(e.engine.state(0), c.after);
    // The count has to agree with the state: an alarm announced anew counts as one, a normal one
    // as none.
    EXPECT_EQ(e.engine.unacknowledged(), c.after == S::Unacknowledged ? 1 : 0);
  }
}

TEST(AlarmEngine, ALinkLostLeavesTheStateUnknown) {
  struct Case {
    const char* name;
    bool ackedBefore;
    bool setWhenBack;
    S whileLost, afterBack;
  };
  // The acknowledgement outlives the lost link: a bit still set returns to acknowledged and a
  // cleared one to normal. Without it the same two bits give unacknowledged and returned but
  // unacknowledged.
  const Case cases[] = {
      {"still set", false, true, S::Unknown, S::Unacknowledged},
      {"still set, acknowledged before", true, true, S::Unknown, S::Acknowledged},
      {"cleared meanwhile", false, false, S::Unknown, S::ReturnedUnacked},
      {"cleared meanwhile, acknowledged before", true, false, S::Unknown, S::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e({rule("Ch1.M1_T_status<a>")});
    e.bit(0, true, 100ms);
    if (c.ackedBefore) {
      ASSERT_TRUE(e.engine.acknowledge(0, "ann"));
    }
    e.engine.linkLost(0, e.at(200ms));
    // However long the link is away, passing time must not settle the state.
    e.moveTo(1h);
    EXPECT_EQ(e.engine.state(0), c.whileLost) << "never taken for cleared";
    // linkBack() alone does not say what the bit is now, so the state is checked after the first
    // input that follows it.
    e.engine.linkBack(0, e.clock.now());
    e.engine.input(0, c.setWhenBack, e.clock.now());
    EXPECT_EQ(e.engine.state(0), c.afterBack);
  }
}

TEST(AlarmEngine, AFloodOverThreeMachinesAndItsFirstOuts) {
  // 60 alarms in one second over three machines' trip groups, in polls of
  // 50 ms: the first poll of M2 sees two bits at once.
  std::vector<AlarmRule> rules;
  for (const char* m : {"M1", "M2", "M3"})
    for (int k = 0; k < 20; ++k) {
      // The 20 alarms of a machine spread over status bytes of eight bits: k = 19 becomes bit 3 of
      // b2. Priorities run from 1 to 4 and start over, so each machine has five of each.
      AlarmRule r =
          rule(std::string("Ch1.") + m + "_T_status<b" + std::to_string(k / 8) + ">", k % 8);
      r.trip = true;
      r.priority = 1 + k % 4;
      rules.push_back(r);
    }
  Engine e(rules);
  // Rule i turns on at poll (i % 20): the machines' k-th alarms share a poll,
  // and M2's rules 20 and 21 come in the same (the first) poll.
  std::vector<std::pair<std::size_t, std::size_t>> polls;  // poll, rule
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Unchanged, rules 0, 20 and 40 would open their groups alone at poll 0. Moving 21 to poll 0
    // gives M2 two first alarms, and swapping 40 with 41 gives M3 a first-out that is not its
    // lowest index.
    std::size_t poll = i % 20;
    if (i == 21) poll = 0;
    if (i == 40) poll = 1;  // M3's first rule comes a poll after its second
    if (i == 41) poll = 0;
    polls.emplace_back(poll, i);
  }
  // Sorted by poll and then by rule, because the clock cannot go back to an earlier poll.
  std::sort(polls.begin(), polls.end());
  for (auto [poll, i] : polls) e.bit(i, true, std::chrono::milliseconds(50 * poll));
  e.moveTo(1000ms);
  // The last poll is number 19, at 950 ms, so the 60 activations fall well within one ten-minute
  // span.
  EXPECT_TRUE(e.engine.flood());
  EXPECT_EQ(e.engine.perTenMinutes(), 60);
  EXPECT_EQ(e.engine.unacknowledged(), 60);
  EXPECT_EQ(e.engine.takeChanges().size(), 60u) << "every alarm is kept in a flood";
  struct Expect {
    const char* group;
    std::vector<std::size_t> first;
  };
  for (const Expect& x : {Expect{"M1", {0}}, Expect{"M2", {20, 21}}, Expect{"M3", {41}}}) {
    SCOPED_TRACE(x.group);
    const auto first = e.engine.firstOut(x.group);
    ASSERT_TRUE(first);
    std::vector<std::size_t> got = first->rules;
    // Sorted since the test does not ask for an order among rules of the same poll.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, x.first);
    EXPECT_EQ(first->simultaneous(), x.first.size() > 1);
  }
  // The most urgent of the newest: priority 1, the last poll that had one.
  const auto urgent = e.engine.mostUrgent();
  ASSERT_TRUE(urgent);
  // Priority 1 belongs to k = 0, 4, 8, 12 and 16. At poll 16 three machines raise one together, so
  // the test checks the priority and not which of the three rules is named.
  EXPECT_EQ(e.engine.rules()[*urgent].priority, 1);

  // Ten quiet minutes end the flood; all normal again, a group forgets its first-out.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // A cleared bit leaves the alarm returned but unacknowledged; the acknowledgement after it
    // makes the rule normal. A group forgets its first-out once its rules have got that far.
    e.bit(i, false, 2000ms);
    ASSERT_TRUE(e.engine.acknowledge(i, "ann"));
  }
  // The newest activation was at 950 ms, so by now none lies within the last ten minutes.
  e.moveTo(11min);
  EXPECT_FALSE(e.engine.flood());
  EXPECT_FALSE(e.engine.firstOut("M1"));
}

TEST(AlarmEngine, ARuleActivatingTooOftenChatters) {
  AlarmEngine::Options o;
  // Two activations in a minute are still allowed; the third, at 20 s, is the one that makes the
  // rule chatter.
  o.chatterPerMinute = 2;
  Engine e({rule("Ch1.M1_T_status<a>")}, o);
  for (int k = 0; k < 3; ++k) {
    e.bit(0, true, std::chrono::milliseconds(10'000 * k));
    EXPECT_EQ(e.engine.status(0).chattering, k == 2) << k;
    // The bit has to clear between rounds, since a bit that stays set does not activate the alarm
    // again.
    e.bit(0, false, std::chrono::milliseconds(10'000 * k + 5'000));
  }
  // The activations were at 0, 10 and 20 s, so at 81 s even the last is more than a minute old.
  e.moveTo(81s);
  EXPECT_FALSE(e.engine.status(0).chattering) << "a quiet minute ends it";
}

TEST(AlarmEngine, EachChatteringRuleEndsAMinuteAfterItsOwnActivations) {
  AlarmEngine::Options o;
  o.chatterPerMinute = 2;
  Engine e({rule("Ch1.M1_T_status<a>"), rule("Ch1.M1_T_status<b>")}, o);
  // Rule 0 activates at 0, 10, 20 s; rule 1 at 30, 40, 50 s.
  for (std::size_t r : {0u, 1u})
    for (int k = 0; k < 3; ++k) {
      // Rule 0 is done at 25 s, before rule 1 begins at 30 s, so the two loops feed their bits in
      // order of time.
      const int at = 30'000 * static_cast<int>(r) + 10'000 * k;
      e.bit(r, true, std::chrono::milliseconds(at));
      e.bit(r, false, std::chrono::milliseconds(at + 5'000));
    }
  struct Case {
    std::chrono::seconds at;
    bool first, second;
  } cases[] = {{55s, true, true}, {75s, false, true}, {95s, false, false}};
  // More than two activations within the last minute make a rule chatter. At 55 s both rules have
  // three. At 75 s rule 0 has one left, from 20 s, while the three of rule 1 still count. At 95 s
  // the one at 30 s has dropped out for rule 1 too, which leaves it two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.count());
    // No bit is fed any more, so the flags have to fall on the tick, and one rule's later
    // activations must not keep the other's flag up.
    e.moveTo(c.at);
    EXPECT_EQ(e.engine.status(0).chattering, c.first);
    EXPECT_EQ(e.engine.status(1).chattering, c.second);
  }
}

}  // namespace
}  // namespace morvantis::test
