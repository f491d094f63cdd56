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

// Refused as damaged, naming the file: by the check, or by SQLite itself
// where a read met the damage first.
void expectDamaged(const Error& e, const std::string& db) {
  EXPECT_NE(e.text().find(db), std::string::npos) << e.text();
  EXPECT_NE(e.text().find("damaged"), std::string::npos) << e.text();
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
    auto checked = quickCheck(*must(SqliteFile::open(db)));
    if (c.damage == Damage::None) {
      EXPECT_TRUE(history) << history.error().text();
      EXPECT_TRUE(checked) << checked.error().text();
      continue;
    }
    ASSERT_FALSE(history);
    ASSERT_FALSE(checked);
    expectDamaged(history.error(), db);
    expectDamaged(checked.error(), db);
  }
}

// A commit held until an answer: the first waits for it, a refusal keeps
// the file as it was and refuses every later commit with the answer's words.
TEST(StateCheck, HeldCommitsWaitForTheirAnswer) {
  const struct {
    const char* name;
    bool sound;
  } cases[] = {{"sound", true}, {"damaged", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string db = tree.path("held.db");
    auto file = must(SqliteFile::create(db));
    must(file->execute("CREATE TABLE t (v INTEGER)"));
    int asked = 0;
    file->holdCommits([&, sound = c.sound]() -> Result<void> {
      ++asked;
      if (sound) return {};
      return Error::in(db, "the file is damaged (test)");
    });
    must(file->begin());
    must(file->run("INSERT INTO t VALUES (1)", {}));
    auto committed = file->commit();
    auto single = file->run("INSERT INTO t VALUES (2)", {});
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(file->inTransaction());
    EXPECT_EQ(bool(committed), c.sound);
    EXPECT_EQ(bool(single), c.sound);
    if (!c.sound) {
      EXPECT_EQ(committed.error().text(), Error::in(db, "the file is damaged (test)").text());
      EXPECT_EQ(single.error().file, db);
    }
    file.reset();
    EXPECT_EQ(must(must(SqliteFile::open(db))->rows("t", {"v"})).size(), c.sound ? 2u : 0u);
  }
}

// A plant station's start: the check ahead still reads a file of some size
// while the event list opens (its reads meet no damage) and writes; a
// damaged file takes none of it, a sound one all of it.
TEST(StateCheck, WritesMadeWhileTheCheckAheadReadsWaitForIt) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    TempTree tree;
    const std::string db = tree.path("state.db");
    makeState(db);
    {
      // Enough pages that the check takes a while.
      auto file = must(SqliteFile::open(db));
      must(file->execute(
          "CREATE TABLE filler (a INTEGER, b TEXT); CREATE INDEX filler_b ON filler (b); WITH "
          "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) INSERT INTO "
          "filler SELECT i, hex(randomblob(16)) FROM n"));
    }
    if (damaged) damageIndex(db);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto bytes = [&db] {
      std::ifstream in(db, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    const auto stored = [&db] { return must(must(SqliteFile::open(db))->rows("events", {"id"})); };
    const std::size_t events = stored().size();

    checkAhead(db);
    auto log = EventLog::open(db, Clock::real());
    Result<void> written;
    if (log) {
      Event e;
      e.text = "written while the check reads";
      ASSERT_TRUE((*log)->add(e));
      written = (*log)->flush();
      log->reset();
    }
    if (damaged) {
      expectDamaged(log ? written.error() : log.error(), db);

      EXPECT_EQ(bytes(), before);
      std::error_code ec;
      EXPECT_FALSE(std::filesystem::file_size(db + "-wal", ec) > 0 && !ec);
    } else {
      ASSERT_TRUE(log) << log.error().text();
      ASSERT_TRUE(written) << written.error().text();
      EXPECT_EQ(stored().size(), events + 1);
    }
  }
}

}  // namespace
}  // namespace morvantis::test
