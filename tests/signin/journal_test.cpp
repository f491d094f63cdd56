// The journal's hash chain against another tool: rows changed or removed
// with the sqlite3 program are found by morvantis-journal verify.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "station/audit/write_journal.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/must.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;

// A status of -1 stands for no exit code at all: the command could not be started or was ended by
// a signal.
struct Ran {
  int status;
  std::string out;
};

// A command line of the test's own making, its output and exit status.
Ran run(const std::string& command) {
  // Set before popen, so that a failed start returns -1 and cannot pass for the codes 0 and 1 the
  // tests expect.
  Ran r{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  // The loop above reads to the end first, so the command is never stopped by a full pipe. pclose
  // returns a wait status, whose exit code is defined only if WIFEXITED holds.
  const int s = pclose(p);
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// Gives each test a folder and journal path of its own. Rows are written through WriteJournal,
// while sql() and verify() work on the same file from separate processes, so what they find has to
// be in the file itself.
class JournalChain : public ::testing::Test {
 protected:
  JournalChain() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-journal-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir = pattern;
    file = (dir / "journal.db").string();
  }
  ~JournalChain() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Writes rows 1 to `rows`, with minute and value taken from the row's number: row 2 has time
  // 10:02 and value 2. The journal object ends with this call, before another process opens the
  // file. A failed ASSERT leaves only this helper, not the calling test.
  void write(int rows) {
    auto j = WriteJournal::open(file, Clock::real());
    ASSERT_TRUE(j) << j.error().text();
    (*j)->setStation("line 1");
    // The minute is a "0" followed by i, so the times are well formed for at most 9 rows.
    for (int i = 1; i <= rows; ++i) {
      WriteJournal::Entry e{"2026-12-24T10:0" + std::to_string(i) + ":00.000Z",
                            "1",
                            "Ch1.M1_x",
                            std::to_string(i),
                            "3",
                            "OK"};
      // Odd rows belong to anna, even ones to otto; the tests below count on this.
      e.user = i % 2 ? "anna" : "otto";
      e.station = "line 1";
      ASSERT_TRUE((*j)->append(e));
    }
  }
  // The statements stand in double quotes for the shell, so SQL text in single quotes passes
  // through, but a double quote, a dollar sign or a backtick in them would not.
  Ran sql(const std::string& statements) {
    return run("sqlite3 '" + file + "' \"" + statements + "\"");
  }
  Ran verify() { return run(std::string(MORVANTIS_JOURNAL_TOOL) + " verify '" + file + "'"); }

  fs::path dir;
  std::string file;
};

TEST_F(JournalChain, AnUntouchedJournalHolds) {
  write(3);
  const Ran r = verify();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("the chain holds"), std::string::npos) << r.out;
}

TEST_F(JournalChain, ARowChangedOrRemovedWithAnotherToolIsFound) {
  struct Fall {
    const char* name;
    const char* statements;
    const char* breaksAt;
  };
  // Each change has to differ from what write() stored: row 2 has value 2, not 99, and row 3
  // belongs to anna, not otto. With row 2 removed, the break is expected at row 3, the first row
  // after the gap.
  const Fall faelle[] = {
      {"value changed",
       "DROP TRIGGER operator_writes_no_update; "
       "UPDATE operator_writes SET value = '99' WHERE id = 2;",
       "row 2"},
      {"user changed",
       "DROP TRIGGER operator_writes_no_update; "
       "UPDATE operator_writes SET user = 'otto' WHERE id = 3;",
       "row 3"},
      {"row removed",
       "DROP TRIGGER operator_writes_no_delete; "
       "DELETE FROM operator_writes WHERE id = 2;",
       "row 3"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // A new file per case brings back the dropped trigger and starts the ids at 1 again. In the
    // first pass there is nothing to remove, which is no error.
    fs::remove(file);
    write(4);
    // Without this check, a missing sqlite3 program would look like a change that verify failed to
    // notice.
    ASSERT_EQ(sql(f.statements).status, 0);
    const Ran r = verify();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("breaks at ") + f.breaksAt), std::string::npos) << r.out;
  }
}

TEST_F(JournalChain, AnOlderJournalKeepsItsRowsAndChainsTheNewOnes) {
  {
    // This table has no columns for action, user or station, and its row is inserted without any
    // chain data.
    auto made = SqliteFile::create(file);
    ASSERT_TRUE(made);
    must((*made)->execute(
        "CREATE TABLE operator_writes (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, "
        "machine TEXT NOT NULL, variable TEXT NOT NULL, value TEXT NOT NULL, "
        "password_level TEXT NOT NULL, result TEXT NOT NULL);"
        "INSERT INTO operator_writes (time, machine, variable, value, password_level, result) "
        "VALUES ('2026-01-01T00:00:00.000Z', '1', 'Ch1.M1_old', '7', '2', 'OK');"));
  }
  // Read as it is, then opened for writing, which adds the new columns.
  auto before = WriteJournal::openToRead(file);
  ASSERT_TRUE(before) << before.error().text();
  ASSERT_EQ((*before)->rows()->size(), 1u);
  // The table has no action column, so "write" is what the reader fills in for an old row.
  EXPECT_EQ((*before)->rows()->front().entry.action, "write");
  // Closes the reader before write() opens the same file and alters its table.
  before->reset();
  write(2);
  const Ran r = verify();
  EXPECT_EQ(r.status, 0) << r.out;
  const Ran shown = run(std::string(MORVANTIS_JOURNAL_TOOL) + " show '" + file + "' --csv");
  // The two empty fields between action and machine are values the old table had no column for;
  // they stay empty instead of being made up.
  EXPECT_NE(shown.out.find("1,2026-01-01T00:00:00.000Z,write,,,1,Ch1.M1_old"), std::string::npos)
      << shown.out;
}

TEST_F(JournalChain, ShowPicksRowsByTimeAndUser) {
  // Gives otto rows 2 and 4, at 10:02 and 10:04.
  write(4);
  const std::string tool = std::string(MORVANTIS_JOURNAL_TOOL) + " show '" + file + "'";
  const Ran byUser = run(tool + " --user otto");
  EXPECT_EQ(byUser.status, 0);
  EXPECT_EQ(byUser.out.find("anna"), std::string::npos) << byUser.out;
  EXPECT_NE(byUser.out.find("2026-12-24T10:02"), std::string::npos) << byUser.out;
  // The bound has no seconds, yet the row at 10:03:00.000 has to be shown: the start is inclusive.
  const Ran since = run(tool + " --since 2026-12-24T10:03");
  EXPECT_EQ(since.out.find("10:02:00"), std::string::npos) << since.out;
  EXPECT_NE(since.out.find("10:03:00"), std::string::npos) << since.out;
  EXPECT_NE(since.out.find("10:04:00"), std::string::npos) << since.out;
  const Ran missing = run(std::string(MORVANTIS_JOURNAL_TOOL) + " verify '" + file + ".none'");
  EXPECT_EQ(missing.status, 1);
  // SQLite creates a missing file on a plain open, so this makes sure that verify leaves none
  // behind.
  EXPECT_FALSE(fs::exists(file + ".none"));
}

}  // namespace
}  // namespace morvantis
