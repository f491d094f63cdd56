/*
 * Checks the journal of operator writes from both ends. Two tests write through a host's variable
 * access to a server process and then read the SQLite file back; the others use WriteJournal
 * directly, for what it keeps, which files it refuses and how it spells values. In the tests with
 * a server the journal is opened before the first write, and the channel is stopped before the
 * rows are read. The rows are read over a connection of their own, so what is compared is what
 * reached the file.
 */
#include "station/audit/write_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "channel_harness.h"
#include "hostkit/standard_host.h"
#include "platform/failure.h"
#include "server_process.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/must.h"

namespace morvantis {
namespace {

using testing::ServerProcess;

const char* kSoll1 = "Ch1.M1_T_status<.mM1_st_ein_soll_1>";
const char* kSoll2 = "Ch1.M1_T_status<.mM1_st_ein_soll_2>";
// Mapped by quality_of to kSoll1 instead of to a register, so it tells of the link: the first test
// waits for it to turn true once the server is down.
const char* kKon = "Ch1.M1_T_status<.mM1_st_ein_kon_1>";

// writeFile yields a usable path but also makes the file; removing it leaves a path with nothing
// there, so the database has to be made anew.
std::string freshPath(const std::string& name) {
  std::string path = testing::writeFile(name, "");
  std::filesystem::remove(path);
  return path;
}

// Fields of a returned row by index: 0 time, 1 machine, 2 variable, 3 value, 4 password level, 5
// result. A file that does not open throws, so it cannot pass for an empty journal.
std::vector<std::vector<std::string>> journal(const std::string& path) {
  auto opened = SqliteFile::open(path);
  if (!opened) throw std::runtime_error(opened.error().text());
  std::vector<std::vector<std::string>> out;
  for (const auto& row :
       must((*opened)->rows("operator_writes", {"time", "machine", "variable", "value",
                                                "password_level", "result", "action"}))) {
    std::vector<std::string> fields;
    for (const auto& v : row.values) fields.push_back(v.toString());
    // The writes only; a link lost while the server is down is a row too.
    if (fields.back() != "write") continue;
    // The action was asked for last so that it can be tested and dropped here, leaving the six
    // fields the tests index.
    fields.pop_back();
    out.push_back(fields);
  }
  return out;
}

TEST(WriteJournal, RecordsEveryPlcWriteWithMachineLevelAndOutcome) {
  ServerProcess server;
  StandardHost host({}, Clock::real());
  std::string path = freshPath("journal.db");
  auto opened = host.openWriteJournal(path);
  ASSERT_TRUE(opened) << opened.error().text();
  auto loaded = loadChannelFile(
      testing::writeFile(
          "journal-map.json",
          testing::tagMap(
              server.port(),
              std::string(R"({"var": ")") + kSoll1 +
                  R"(", "plc": "M1", "table": "holding", "address": 10, "type": "uint8"},
               {"var": ")" +
                  kSoll2 + R"(", "plc": "M1", "table": "holding", "address": 11, "type": "uint8"},
               {"var": ")" +
                  kKon + R"(", "quality_of": ")" + kSoll1 + "\"}")),
      host.dispatcher());
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto channel = *loaded;
  host.connect(channel);
  // Machine 1 and level 3 are what the first two rows must carry.
  host.store().set("Ch-1.intern<.aktuelle_maschine>", Value::integer(1));
  host.store().set("Ch-1.intern<.passwort>", Value::integer(3));
  auto access = host.createVariableAccess();

  access->VariableSchreiben(kSoll1, Value::integer(12));
  access->VariableSchreiben("Ch-1.intern_v<.i1_01>", Value::integer(5));  // no PLC variable
  // 300 does not fit a uint8, which ends at 255: the caller gets a Failure, and the attempt is
  // still journalled, as Overflow.
  EXPECT_THROW(access->VariableSchreiben(kSoll2, Value::integer(300)), Failure);
  // Raised between the writes: the earlier rows must keep 3 and the last one show 5, so the level
  // is the one at the time of the write.
  host.store().set("Ch-1.intern<.passwort>", Value::integer(5));
  server.down();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The test runs the dispatcher itself in steps of 10 ms until the lost link shows in the store;
  // the deadline keeps it from waiting forever.
  while (host.store().held(kKon) != Value::boolean(true) && std::chrono::steady_clock::now() < end)
    host.dispatcher().runFor(std::chrono::milliseconds(10));
  EXPECT_THROW(access->VariableSchreiben(kSoll1, Value::integer(13)), Failure);
  channel->stop();

  auto rows = journal(path);
  // Four writes were made, but the one to intern_v leaves no row.
  ASSERT_EQ(rows.size(), 3u);
  // The time is compared with itself, as it cannot be foretold; its form is checked on its own
  // below.
  EXPECT_EQ(rows[0], (std::vector<std::string>{rows[0][0], "1", kSoll1, "12", "3", "OK"}));
  EXPECT_TRUE(
      std::regex_match(rows[0][0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_EQ(rows[1], (std::vector<std::string>{rows[1][0], "1", kSoll2, "300", "3", "Overflow"}));
  EXPECT_EQ(rows[2][2], kSoll1);
  EXPECT_EQ(rows[2][4], "5");
  EXPECT_NE(rows[2][5].find("Writing '" + std::string(kSoll1) + "' failed: PLC M1"),
            std::string::npos)
      << rows[2][5];
  // The times have a fixed width with the largest unit first, so comparing them as text compares
  // them as times.
  EXPECT_LE(rows[0][0], rows[2][0]);
}

// The journal keeps the three outcomes apart: a row for a write the PLC may
// hold never reads as one it refused.
TEST(WriteJournal, RecordsWrittenNotWrittenAndNotConfirmedApart) {
  ServerProcess server(100, MORVANTIS_WRONG_SERVER);
  StandardHost host({}, Clock::real());
  std::string path = freshPath("outcomes.db");
  ASSERT_TRUE(host.openWriteJournal(path));
  auto loaded = loadChannelFile(
      testing::writeFile(
          "outcomes-map.json",
          testing::tagMap(
              server.port(),
              std::string(R"({"var": ")") + kSoll1 +
                  R"(", "plc": "M1", "table": "holding", "address": 10, "type": "uint8"})",
              50, 300)),
      host.dispatcher());
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto channel = *loaded;
  host.connect(channel);
  auto access = host.createVariableAccess();
  access->VariableSchreiben(kSoll1, Value::integer(4));
  server.command("write-mode exception 2");
  EXPECT_THROW(access->VariableSchreiben(kSoll1, Value::integer(5)), Failure);
  server.command("write-mode echo-value");
  // The server stores the 6 but its answer does not match, so the write counts as sent, and
  // reading back finds the 6.
  EXPECT_THROW(access->VariableSchreiben(kSoll1, Value::integer(6)), Failure);
  channel->stop();

  auto rows = journal(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][5], "OK");
  // rfind from position 0 can match only at the start, so this asks for a prefix.
  EXPECT_EQ(rows[1][5].rfind("Writing '" + std::string(kSoll1) + "' failed: ", 0), 0u)
      << rows[1][5];
  EXPECT_EQ(rows[2][5].rfind("not confirmed: ", 0), 0u) << rows[2][5];
  EXPECT_NE(rows[2][5].find("check the machine; the PLC now holds 6"), std::string::npos)
      << rows[2][5];
}

TEST(WriteJournal, IsAppendOnlyAndKeepsWhatEarlierRunsWrote) {
  std::string path = freshPath("kept.db");
  // Each turn opens the journal anew and lets it go, as two runs of a station would.
  for (int run = 0; run < 2; ++run) {
    auto opened = WriteJournal::open(path, Clock::real());
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_TRUE(
        (*opened)->append({(*opened)->now().value(), "2", "Ch1.x", "[1, 2]", "Empty", "OK"}));
  }
  EXPECT_EQ(journal(path).size(), 2u);

  auto file = SqliteFile::open(path);
  ASSERT_TRUE(file) << file.error().text();
  // Sent over a plain SqliteFile, not through WriteJournal, so the refusal does not rest on the
  // journal class merely lacking such a call.
  EXPECT_FALSE((*file)->execute("DELETE FROM operator_writes"));
  EXPECT_FALSE((*file)->execute("UPDATE operator_writes SET result = 'OK'"));
  file->reset();
  EXPECT_EQ(journal(path).size(), 2u);
}

TEST(WriteJournal, RefusesWhatCannotBeAJournal) {
  auto missingDir = WriteJournal::open("/nonexistent-dir/journal.db", Clock::real());
  ASSERT_FALSE(missingDir);
  EXPECT_NE(missingDir.error().text().find("/nonexistent-dir/journal.db"), std::string::npos);

  std::string other = freshPath("other.db");
  {
    // A sound database whose table has the right name but other columns; the block closes it
    // before the journal tries it.
    auto f = SqliteFile::create(other);
    ASSERT_TRUE(f) << f.error().text();
    must((*f)->execute("CREATE TABLE operator_writes (who TEXT)"));
  }
  auto foreign = WriteJournal::open(other, Clock::real());
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error().text().find("has no column time"), std::string::npos)
      << foreign.error().text();

  auto notSqlite =
      WriteJournal::open(testing::writeFile("text.db", "just text, no database"), Clock::real());
  ASSERT_FALSE(notSqlite);
  EXPECT_NE(notSqlite.error().text().find("text.db"), std::string::npos);
}

TEST(WriteJournal, ShowsValuesAsTheRuntimeWritesThem) {
  EXPECT_EQ(WriteJournal::text(Value::integer(-3)), "-3");
  EXPECT_EQ(WriteJournal::text(Value::number(1.5)), "1.5");
  EXPECT_EQ(WriteJournal::text(Value("x")), "x");
  EXPECT_EQ(WriteJournal::text(Value::boolean(true)), "True");
  EXPECT_EQ(WriteJournal::text(Value::array({1, 2.5})), "[1, 2.5]");
  // A value never set and a Null stay apart in the journal.
  EXPECT_EQ(WriteJournal::text(Value()), "Empty");
  EXPECT_EQ(WriteJournal::text(Value::null()), "Null");
}

}  // namespace
}  // namespace morvantis
