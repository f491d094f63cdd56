// morvantis-history as an operator runs it: an export of a recorded range,
// and a clear word for every command line or file it cannot take.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "persistence/persistence_fixture.h"
#include "station/history/history_store.h"
#include "station/trends/trend_store.h"
#include "tests/support/history_readers.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

// Runs the history command-line tool as a child process on a small state database and checks its
// exit status, its output and the CSV or VCD it writes. The fixture fills one file with the
// history of two machines and with two trends, and the tests then hand the tool argument lists.
// Exports are parsed back or compared as text. Refusals are checked by status and by a piece of
// the message: 2 for a wrong command line, 1 where the file or what is asked of it fails.
struct ToolRun {
  int status;
  std::string output;
};

// Goes through the shell, so each argument is put in single quotes and spaces or commas reach the
// tool unchanged.
ToolRun runTool(const TempTree& tree, const std::vector<std::string>& args) {
  std::string command = MORVANTIS_HISTORY_TOOL;
  for (const auto& a : args) {
    command += " '";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: a'b becomes 'a'\''b'.
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  const std::string out = tree.path("tool.out");
  // The file redirection comes before 2>&1, so error messages land in the same file as the export.
  // Each run overwrites the last one's output.
  const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // -1 stands for a child that did not exit normally, and so matches no status the tests expect.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// 2026-12-24T12:00:00Z and one change a second of M1's first input byte.
constexpr WallMicros kNoon = 1'798'113'600'000'000;

// The constructor checks with EXPECT because gtest's ASSERT macros return from the function, which
// a constructor does not allow. Both stores are local to it and end before a test starts the tool.
class HistoryTool : public ::testing::Test {
 protected:
  HistoryTool() {
    auto store = HistoryStore::open(db);
    EXPECT_TRUE(store);
    std::vector<HistoryStore::Row> rows;
    for (int s = 0; s < 10; ++s)
      rows.push_back({"M1", 0, {kNoon + s * 1'000'000, static_cast<std::uint8_t>(s), s == 4}});
    // 0x81 sets only bits 7 and 0, so a reversed bit order would go unnoticed here; the CSV check
    // of value 6 covers that.
    rows.push_back({"M2", 3, {kNoon, 0x81, false}});
    EXPECT_TRUE((*store)->append(rows, kNoon + 10'000'000));
    // Two trends in the same file: values no short decimal gives, and a gap.
    auto trends = TrendStore::open(db);
    EXPECT_TRUE(trends);
    // The tag "b,c" holds a comma on purpose, to meet the comma that parts names in --tag.
    EXPECT_TRUE((*trends)->append({{"a", {kNoon, 0.1 + 0.2, true}},
                                   {"b,c", {kNoon + 1, -1e-300, true}},
                                   {"a", {kNoon + 2'000'000, 0, false}},
                                   {"a", {kNoon + 3'000'000, 1.0 / 3.0, true}}},
                                  kNoon + 10'000'000));
  }
  // Must stay ahead of db, whose initializer uses it: members are initialized in the order they
  // are declared.
  TempTree tree;
  std::string db = tree.path("state.db");
};

TEST_F(HistoryTool, ExportsTheRangeAskedFor) {
  const std::string csv = tree.path("out.csv");
  // The end is 12:00:06.5Z once its offset of one hour is taken off, so the change at 6 s is in
  // and the one at 7 s is out.
  ToolRun r = runTool(tree, {db, "--machine", "M1", "--from", "2026-12-24T12:00:02Z", "--to",
                             "2026-12-24T13:00:06.5+01:00", "--csv", csv});
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(csv);
  std::stringstream text;
  text << in.rdbuf();
  const auto rows = morvantis::testing::readCsv(text.str());
  ASSERT_EQ(rows.size(), 1u);  // M2 not asked for
  const auto& m1 = rows.at("M1.Eingang_1");
  // The state at the start (from 1 s), then the changes at 2, 3, 4 (not
  // received), 5 and 6 s.
  ASSERT_EQ(m1.size(), 6u);
  // The state held from before is stamped with the start of the range, not with its own time of 1
  // s, so the first two rows share a time.
  EXPECT_EQ(m1[0].time, kNoon + 2'000'000);
  EXPECT_EQ(m1[0].value, 1);
  EXPECT_EQ(m1[1].time, kNoon + 2'000'000);
  EXPECT_EQ(m1[1].value, 2);
  EXPECT_FALSE(m1[3].received);
  EXPECT_EQ(m1[5].value, 6);
  EXPECT_EQ(m1[5].bits, "00000110");

  // Without --machine both machines are exported, and "-" sends the VCD to standard output, where
  // runTool captures it.
  r = runTool(tree,
              {db, "--from", "2026-12-24T12:00:00Z", "--to", "2026-12-24T12:00:10Z", "--vcd", "-"});
  ASSERT_EQ(r.status, 0) << r.output;
  const auto vcd = morvantis::testing::readVcd(r.output);
  EXPECT_EQ(vcd.at("M2.Ausgang_2.bit7", 0), '1');
  // VCD times count microseconds from the start of the range: 4.5 s lies in the second not
  // received, and at 5 s the value 5 has bit 0 set.
  EXPECT_EQ(vcd.at("M1.Eingang_1.bit0", 4'500'000), 'x');
  EXPECT_EQ(vcd.at("M1.Eingang_1.bit0", 5'000'000), '1');
  EXPECT_EQ(vcd.at("M2.Merker_1.bit0", 0), 'x');  // never recorded
}

TEST_F(HistoryTool, ExportsTrendsExactlyAsRecorded) {
  ToolRun r = runTool(tree, {db, "--tag", "a,b,c", "--from", "2026-12-24T12:00:00Z", "--to",
                             "2026-12-24T12:00:10Z", "--csv", "-"});
  // "b,c" is no tag of its own: the commas part the names.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("has no trend of tag \"b\" (tags: a, b,c)"), std::string::npos)
      << r.output;
  {
    // The end is exclusive: the value recorded at exactly 12:00:03 is left out. The gap at 2 s
    // stays as a row with an empty value.
    r = runTool(tree, {db, "--tag", "a", "--from", "2026-12-24T12:00:00Z", "--to",
                       "2026-12-24T12:00:03Z", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "time,tag,value,quality\n"
              "2026-12-24T12:00:00.000000Z,a,0.30000000000000004,good\n"
              "2026-12-24T12:00:02.000000Z,a,,bad\n");
  }
  // Each pair holds the arguments and a piece of the message expected; "a," leaves an empty name
  // after its comma.
  for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{db, "--tag", "a,", "--from", "-1h", "--to", "now", "--csv", "-"}, "--tag"},
           {{db, "--tag", "a", "--from", "-1h", "--to", "now", "--vcd", "-"}, "CSV only"},
           {{db, "--tag", "a", "--machine", "M1", "--from", "-1h", "--to", "now", "--csv", "-"},
            "not both"}}) {
    const ToolRun bad = runTool(tree, args);
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_NE(bad.output.find(says), std::string::npos) << bad.output;
  }
}

TEST_F(HistoryTool, NamesWhatItCannotTake) {
  const std::string out = tree.path("x.csv");
  const std::string from = "2026-12-24T12:00:00Z", to = "2026-12-24T12:00:10Z";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, 2, "the state database is needed"},
      {{db, "--to", to, "--csv", out}, 2, "--from and --to are needed"},
      {{db, "--from", from, "--to", to}, 2, "one of --csv FILE and --vcd FILE"},
      {{db, "--from", from, "--to", to, "--csv", out, "--vcd", out}, 2, "one of --csv"},
      {{db, "--from", "yesterday", "--to", to, "--csv", out},
       2,
       "--from: \"yesterday\" is no time"},
      {{db, "--from", from, "--to", "2026-13-01T00:00Z", "--csv", out}, 2, "--to: \"2026-13-01"},
      {{db, "--from", to, "--to", from, "--csv", out}, 2, "--to must come after --from"},
      {{db, "--from", from, "--from", from, "--to", to, "--csv", out}, 2, "--from given twice"},
      {{db, "--from", from, "--to", to, "--csv"}, 2, "--csv needs a value"},
      {{db, "--since", from}, 2, "unknown option --since"},
      {{db, "--from", from, "--to", to, "--machine", "M9", "--csv", out},
       1,
       "has no history of machine \"M9\" (machines: M1, M2)"},
      {{tree.path("none.db"), "--from", from, "--to", to, "--csv", out}, 1, "no such file"},
      {{tree.path("Morvantis"), "--from", from, "--to", to, "--csv", out}, 1, "Morvantis"},
      {{db, "--from", from, "--to", to, "--csv", tree.path("no/such/dir/x.csv")},
       1,
       "cannot be written"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runTool(tree, c.args);
    EXPECT_EQ(r.status, c.status) << c.says << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // A file without a history says so.
  {
    // A valid SQLite database with an unrelated table, so the refusal comes from the absent
    // history and not from an unreadable file.
    auto f = SqliteFile::create(tree.path("empty.db"));
    ASSERT_TRUE(f);
    must((*f)->execute("CREATE TABLE users (name TEXT)"));
  }
  const ToolRun r =
      runTool(tree, {tree.path("empty.db"), "--from", from, "--to", to, "--csv", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("holds no history"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace morvantis::test
