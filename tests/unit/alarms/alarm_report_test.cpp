// The alarm report's figures for a history made for it, recorded in a real
// state database and read back by the tool as an engineer runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "persistence/persistence_fixture.h"
#include "station/alarms/alarm_journal.h"
#include "station/alarms/alarm_report.h"

namespace morvantis::test {
namespace {

using S = AlarmState;

// 2026-12-24T12:00:00Z.
constexpr std::int64_t kNoon = 1'798'113'600'000'000;
// Times are counted in microseconds, as AlarmRecord::micros holds them.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// Builds one state change of a rule, after microseconds past kNoon. The source is made from the
// rule number, which is how the CSV test can look for "bit 2".
AlarmRecord change(std::int64_t after, int rule, int priority, S from, S to, std::string who = "") {
  AlarmRecord r;
  r.micros = kNoon + after;
  r.rule = rule;
  r.source = "Ch1.M1_T_status<a> bit " + std::to_string(rule);
  r.machine = "M1";
  r.group = "M1";
  r.priority = priority;
  r.from = from;
  r.to = to;
  r.who = std::move(who);
  r.why = "test";
  return r;
}

// Over 25 hours: rule 1 (priority 1) acknowledged after 30 s; rule 2
// (priority 4) twelve times in the second ten minutes, three a minute,
// each acknowledged 10 s after; rule 3 (priority 3) standing from 12:02;
// rule 4 shelved to the end; rule 5 out of service for a while; rule 6
// (priority 2) acknowledged after 60 s.
std::vector<AlarmRecord> history() {
  // The records are pushed in the order of their times, 46 in all: 7 before the loop, 36 in it and
  // 3 after.
  std::vector<AlarmRecord> h;
  h.push_back(change(1 * kMinute, 1, 1, S::Normal, S::Unacknowledged));
  h.push_back(change(1 * kMinute + 30 * kSecond, 1, 1, S::Unacknowledged, S::Acknowledged, "ann"));
  h.push_back(change(2 * kMinute, 3, 3, S::Normal, S::Unacknowledged));
  h.push_back(change(3 * kMinute, 6, 2, S::Normal, S::Unacknowledged));
  h.push_back(change(4 * kMinute, 6, 2, S::Unacknowledged, S::Acknowledged, "bob"));
  h.push_back(change(5 * kMinute, 1, 1, S::Acknowledged, S::Normal));
  h.push_back(change(6 * kMinute, 6, 2, S::Acknowledged, S::Normal));
  // The activations run from 12:10:00 to 12:13:40, 20 s apart, so all twelve fall into the second
  // ten-minute period and three into one minute. Each returns after 5 s and is acknowledged after
  // 10 s, so the acknowledgement comes when the alarm has already gone.
  for (int k = 0; k < 12; ++k) {
    const std::int64_t t = 10 * kMinute + k * 20 * kSecond;
    h.push_back(change(t, 2, 4, S::Normal, S::Unacknowledged));
    h.push_back(change(t + 5 * kSecond, 2, 4, S::Unacknowledged, S::ReturnedUnacked));
    h.push_back(change(t + 10 * kSecond, 2, 4, S::ReturnedUnacked, S::Normal, "ann"));
  }
  // Shelving and taking out of service start from Normal, so rules 4 and 5 add no activation to
  // the figures.
  h.push_back(change(30 * kMinute, 4, 4, S::Normal, S::Shelved, "bob"));
  h.push_back(change(31 * kMinute, 5, 4, S::Normal, S::OutOfService, "bob"));
  h.push_back(change(40 * kMinute, 5, 4, S::OutOfService, S::Normal, "bob"));
  return h;
}

TEST(AlarmReport, FiguresOfAConstructedHistory) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  {
    // The journal goes out of scope before the file is read, so the rows come from the database
    // and not from an open journal.
    auto journal = AlarmJournal::open(db);
    ASSERT_TRUE(journal) << journal.error().text();
    ASSERT_TRUE((*journal)->record(history()));
  }
  auto rows = AlarmJournal::read(db, kNoon, kNoon + 25 * kHour);
  ASSERT_TRUE(rows) << rows.error().text();
  ASSERT_EQ(rows->size(), history().size());
  // The empty last argument leaves the report's limits at their defaults.
  const AlarmReport r = AlarmReport::of(*rows, kNoon, kNoon + 25 * kHour, {});

  // 25 hours hold 25 * 6 = 150 periods of ten minutes.
  EXPECT_EQ(r.periods, 150);
  // Twelve of rule 2 and one each of rules 1, 3 and 6.
  EXPECT_EQ(r.activations, 15);
  EXPECT_DOUBLE_EQ(r.averagePer10Min, 15.0 / 150);
  EXPECT_EQ(r.peakPer10Min, 12);
  // One period of the 150 counts as a flood: the second, with 12 activations. The first, with 3,
  // does not.
  EXPECT_DOUBLE_EQ(r.floodShare, 1.0 / 150);
  // Rules 1, 2, 3 and 6 were activated. Behind rule 2 the others tie at one each, and rule 1 is
  // listed first of them.
  ASSERT_EQ(r.top.size(), 4u);
  EXPECT_EQ(r.top[0].rule, 2);
  EXPECT_EQ(r.top[0].count, 12);
  EXPECT_EQ(r.top[1].rule, 1);
  ASSERT_EQ(r.chattering.size(), 1u);
  EXPECT_EQ(r.chattering[0].rule, 2);
  // The count is the most activations within a minute, 3, not the 12 in total.
  EXPECT_EQ(r.chattering[0].count, 3);
  ASSERT_EQ(r.standing.size(), 1u);
  EXPECT_EQ(r.standing[0].rule, 3);
  // Rule 3 came at 12:02 and never left, so it stands for 25 hours less 2 minutes.
  EXPECT_NEAR(r.standing[0].hours, 25.0 - 2.0 / 60, 1e-9);
  EXPECT_EQ(r.shelvings, 1);
  EXPECT_EQ(r.shelvedAtEnd, 1);
  EXPECT_EQ(r.outOfServices, 1);
  EXPECT_EQ(r.outOfServiceAtEnd, 0);
  EXPECT_EQ(r.byPriority[1], 1);
  EXPECT_EQ(r.byPriority[2], 1);
  EXPECT_EQ(r.byPriority[3], 1);
  EXPECT_EQ(r.byPriority[4], 12);
  // Priorities 1 and 2 together make the high share, priority 4 the low one; the single priority 3
  // alarm is in neither.
  EXPECT_DOUBLE_EQ(r.high, 2.0 / 15);
  EXPECT_DOUBLE_EQ(r.low, 12.0 / 15);
  // Twelve of 10 s, one of 30 s, one of 60 s.
  EXPECT_EQ(r.acknowledged, 14);
  // The delay runs from the activation, so rule 2 gives 10 s although it returned after 5 s.
  EXPECT_EQ(r.ackMedianSeconds, 10.0);
  // Of the 14 delays in order the 13th is taken, as 0.9 * 14 = 12.6 rounds up to 13: 30 s, not the
  // 60 s of the last.
  EXPECT_EQ(r.ackP90Seconds, 30.0);

  // A range of the first ten minutes only.
  const AlarmReport first = AlarmReport::of(*rows, kNoon, kNoon + 10 * kMinute, {});
  // Rules 1, 3 and 6. The first activation of rule 2 lies exactly at the end of the range,
  // 12:10:00, and is not counted.
  EXPECT_EQ(first.activations, 3);
  EXPECT_EQ(first.floodShare, 0.0);
  // At the end of this range rule 3 has stood for 8 minutes, too short to be listed.
  EXPECT_TRUE(first.standing.empty());
}

// Runs the tool as a process. The exit status tells the outcomes apart: 0 for a report, 1 for a
// database it cannot read, 2 for arguments that do not fit together.
TEST(AlarmReport, TheToolPrintsThemAsCsv) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  {
    auto journal = AlarmJournal::open(db);
    ASSERT_TRUE(journal);
    ASSERT_TRUE((*journal)->record(history()));
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // each in the output
  };
  const Case cases[] = {
      {{"report", db, "--from", "2026-12-24T12:00Z", "--to", "2026-12-25T13:00Z", "--csv"},
       0,
       {"periods,,,150", "activations,,,15", "peak per 10 min,,,12",
        "chattering,2,\"Ch1.M1_T_status<a> bit 2\",3", "ack median s,,,10", "ack p90 s,,,30",
        "shelved at end,,,1"}},
      {{"report", db}, 0, {"activations: 15", "peak 12", "aim 80 %"}},
      {{"report", tree.path("none.db")}, 1, {"none.db"}},
      {{"report", db, "--to", "2026-12-25T13:00Z"}, 2, {"--to needs --from"}},
  };
  for (const Case& c : cases) {
    std::string command = MORVANTIS_ALARMS_TOOL;
    // Single quotes keep the shell from splitting an argument or expanding it; an argument with a
    // quote of its own would break the command.
    for (const auto& a : c.args) command += " '" + a + "'";
    SCOPED_TRACE(command);
    const std::string out = tree.path("tool.out");
    // Error output goes into the same file, so the messages of the failing cases are found there
    // too.
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // system() returns a wait status, not the exit code; -1 stands for a tool that did not end by
    // itself and matches no case.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << text.str();
    for (const std::string& line : c.lines)
      EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
  }
}

}  // namespace
}  // namespace morvantis::test
