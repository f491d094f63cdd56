// A state database with a damaged index page: its rows still read, so only
// SQLite's quick check on opening finds it; events, history and users then
// refuse the file as one that does not open, naming it and the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "persistence/persistence_fixture.h"
#include "station/events/event_log.h"
#include "station/history/history_store.h"
#include "station/state_check.h"
#include "station/users/sqlite_user_store.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

// The page of the index, as SQLite numbers pages from 1.
std::int64_t indexPage(const std::string& db, std::int64_t& pageSize) {
  auto file = must(SqliteFile::open(db));
  std::int64_t page = 0;
  must(file->run("SELECT rootpage FROM sqlite_master WHERE name = 'history_changes_by_time'", {},
                 [&](std::vector<SqliteFile::Cell>& c) { page = std::get<std::int64_t>(c[0]); }));
  must(file->run("PRAGMA page_size", {}, [&](std::vector<SqliteFile::Cell>& c) {
    pageSize = std::get<std::int64_t>(c[0]);
  }));
  return page;
}

// Events, history and users in one file, the history's index holding rows.
void makeState(const std::string& db) {
  auto history = HistoryStore::open(db);
  ASSERT_TRUE(history) << history.error().text();
  std::vector<HistoryStore::Row> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({"M1", i % 6, {1'800'000'000'000'000 + i * 1000, std::uint8_t(i), false}});
  ASSERT_TRUE((*history)->append(rows, 1'800'000'000'000'000));
  ASSERT_TRUE(SqliteUserStore::open(db));
  ASSERT_TRUE(EventLog::open(db, Clock::real()));
}

// The first two cell pointers of the index's leaf: one out of the page, one
// into its header. Reads through the index then miss rows unsaid.
void damageIndex(const std::string& db) {
  std::int64_t pageSize = 0;
  const std::int64_t page = indexPage(db, pageSize);
  ASSERT_GT(page, 1);
  std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((page - 1) * pageSize + 8);
  const char junk[4] = {0x0f, char(0xf0), 0x00, 0x01};
  f.write(junk, sizeof junk);
}

TEST(StateCheck, ADamagedIndexPageRefusesTheStateDatabaseEverywhere) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  makeState(db);
  {
    // Found sound once left alone (past the file system's coarse clock), the
    // file is not read again while it stays as it is: damage done after
    // shows all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto sound = must(SqliteFile::open(db));
    ASSERT_TRUE(quickCheck(*sound));
  }
  damageIndex(db);
  auto rows = SqliteFile::open(db);
  ASSERT_TRUE(rows);  // it opens, and its table reads
  EXPECT_EQ(must((*rows)->rows("history_changes", {"t"})).size(), 40u);
  rows->reset();

  const auto expectRefused = [&](const char* who, const Error& e) {
    SCOPED_TRACE(who);
    EXPECT_EQ(e.file, db);
    EXPECT_NE(e.message.find("the file is damaged (SQLite's quick check: "), std::string::npos)
        << e.text();
  };
  auto history = HistoryStore::open(db);
  ASSERT_FALSE(history);
  expectRefused("history", history.error());
  auto events = EventLog::open(db, Clock::real());
  ASSERT_FALSE(events);
  expectRefused("events", events.error());
  auto users = SqliteUserStore::open(db);
  ASSERT_FALSE(users);
  expectRefused("users", users.error());
}

// The check started ahead as a station starts: what it found stands for the
// file as it read it, and only while the file stays so.
TEST(StateCheck, TheCheckAheadRefusesDamageFoundBeforeOrAfterIt) {
  enum class Damage { None, BeforeTheCheck, AfterTheCheck };
  const struct {
    const char* name;
    Damage damage;
  } cases[] = {
      {"sound", Damage::None},
      {"damaged while the station was off", Damage::BeforeTheCheck},
      {"damaged after the check ahead read it", Damage::AfterTheCheck},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string db = tree.path("state.db");
    makeState(db);
    // Left alone past the file system's coarse clock, as between two runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.damage == Damage::BeforeTheCheck) damageIndex(db);
    checkAhead(db);
    if (c.damage == Damage::AfterTheCheck) {
      // Its finding taken (sound) before the file changes under it.
      ASSERT_TRUE(quickCheck(*must(SqliteFile::open(db))));
      damageIndex(db);
    }
    auto history = HistoryStore::open(db);
    auto events = EventLog::open(db, Clock::real());
    if (c.damage == Damage::None) {
      EXPECT_TRUE(history) << history.error().text();
      EXPECT_TRUE(events) << events.error().text();
      continue;
    }
    ASSERT_FALSE(history);
    ASSERT_FALSE(events);
    for (const Error* e : {&history.error(), &events.error()}) {
      EXPECT_EQ(e->file, db);
      EXPECT_NE(e->message.find("the file is damaged"), std::string::npos) << e->text();
    }
  }
}

}  // namespace
}  // namespace morvantis::test
