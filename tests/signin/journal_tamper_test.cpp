// A journal rewritten by the station's own user with SQLite itself: every way
// of the campaign against it is a row of one table, and morvantis-journal
// verify finds each against the anchor; without the anchor, what it can
// and cannot find is part of each row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "files/names/windows_1252.h"
#include "station/audit/journal_anchor.h"
#include "station/audit/journal_chain.h"
#include "station/audit/write_journal.h"
#include "station/sodium/sodium.h"
#include "tests/support/older_journal.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using Row = WriteJournal::Row;

// The status is the exit code, or -1 where the program could not be started or did not exit
// normally; out holds standard output and standard error together.
struct Ran {
  int status;
  std::string out;
};

Ran run(const std::string& command) {
  Ran r{-1, {}};
  // popen reads standard output only, so the redirection brings the error messages in as well. The
  // command goes through the shell, which is why callers put paths in quotes.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // pclose gives a wait status and not the exit code. A program ended by a signal becomes -1,
  // which matches neither the 0 nor the 1 the tests expect.
  const int s = pclose(p);
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// Opens read-only, because Linux refuses to open an append-only file for plain writing, even to
// clear the attribute. A failure is not reported: a caller sees it only in what it does next.
void setAppendOnly(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // The flags are read first and one bit is changed, so the file's other attributes stay as they
    // were.
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

using testing::olderLink;

// The members are public because the cases of the campaign are lambdas that work on a
// JournalTamper reference from within a derived test class, where protected members could not be
// reached that way.
class JournalTamper : public ::testing::Test {
 public:
  JournalTamper() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-tamper-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir = pattern;
    file = (dir / "journal.db").string();
    anchor = (dir / "journal.anchor").string();
  }
  ~JournalTamper() override {
    // An append-only file cannot be deleted, so the attribute is cleared on each entry before the
    // folder goes. The error code keeps remove_all from throwing out of a destructor.
    for (const auto& e : fs::directory_iterator(dir)) setAppendOnly(e.path().string(), false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A fresh anchor as root makes it; false where the file system or the
  // user cannot.
  bool makeAnchor() {
    // The anchor of the case before is still append-only, and must lose the attribute before it
    // can be removed.
    if (fs::exists(anchor)) {
      setAppendOnly(anchor, false);
      fs::remove(anchor);
    }
    return JournalAnchor::make(anchor, getuid(), getgid()).ok();
  }
  // Options from here name the anchor; a test that wants rows without anchor lines passes a plain
  // WriteJournal::Options instead. The keep of 3 is what the rotation test counts files by.
  WriteJournal::Options options(std::uintmax_t maxBytes = 0) {
    WriteJournal::Options o;
    o.anchor = anchor;
    o.maxBytes = maxBytes;
    o.keep = 3;
    return o;
  }
  // The number decides the whole entry, so a test can rebuild one: 4 gives the time 10:14, the
  // value 4 and the user otto, and odd numbers give anna.
  static WriteJournal::Entry entry(int i) {
    WriteJournal::Entry e{"2026-12-24T10:" + std::to_string(10 + i) + ":00.000Z",
                          "1",
                          "Ch1.M1_x",
                          std::to_string(i),
                          "3",
                          "OK"};
    e.user = i % 2 ? "anna" : "otto";
    e.station = "line 1";
    return e;
  }
  // The station writing rows `from` to `to`.
  void write(int from, int to, WriteJournal::Options o) {
    // Each call opens the journal anew and closes it at the end, as a restart of the station
    // would. The number goes into the entry only, not into the row's id, so the two agree only
    // while calls go on from the last number written.
    auto j = WriteJournal::open(file, Clock::real(), std::move(o));
    ASSERT_TRUE(j) << j.error().text();
    for (int i = from; i <= to; ++i) ASSERT_TRUE((*j)->append(entry(i)));
  }
  // Goes to the file through SQLite and past WriteJournal, so neither the chain nor the anchor
  // follows the change.
  void sql(const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    // The message is copied before it is freed, and the database closed before the assertion,
    // which would otherwise leave the function with the handle open.
    std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why << " in " << statements;
  }
  // Reads the live file only, not the rotated ones, and gives no rows where it cannot be opened.
  std::vector<Row> rows() {
    auto j = WriteJournal::openToRead(file);
    return j ? (*j)->rows().value() : std::vector<Row>{};
  }
  // Sets each row's hash as `hashOf` gives it, the trigger dropped first.
  void rehash(const std::function<std::string(const std::vector<Row>&, std::size_t,
                                              const std::string& previous)>& hashOf) {
    // The rows are read once before the script runs, so hashOf sees the old hash of each row in
    // all, while previous is the new hash of the row before and is empty for the first.
    const auto all = rows();
    // IF EXISTS, since some cases have dropped the trigger through kUnlocked before they come
    // here.
    std::string script = "DROP TRIGGER IF EXISTS operator_writes_no_update;";
    std::string previous;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string h = hashOf(all, i, previous);
      script += "UPDATE operator_writes SET hash = '" + h +
                "' WHERE id = " + std::to_string(all[i].id) + ";";
      previous = h;
    }
    sql(script);
  }
  // The chain recomputed by the current rule from the first row on, as an
  // attacker who read docs/journal.md would.
  void rechain() {
    rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
      return JournalChain::link(all[i].id, previous, all[i].entry);
    });
  }
  // The tool's exit status is 0 where the chain holds and 1 where it breaks. Calling it without
  // the anchor shows what the journal file proves by itself.
  Ran verify(bool withAnchor = true) {
    return run(std::string(MORVANTIS_JOURNAL_TOOL) + " verify '" + file + "'" +
               (withAnchor ? " --anchor '" + anchor + "'" : ""));
  }

  fs::path dir;
  std::string file, anchor;
};

// Without IF EXISTS the statements fail on a file whose triggers are already gone, so a journal
// takes this once unless the station has made the triggers again.
constexpr const char* kUnlocked =
    "DROP TRIGGER operator_writes_no_update; DROP TRIGGER operator_writes_no_delete;";

// Each case starts from a new journal of six rows and a new anchor, applies one rewrite and
// verifies twice. Against the anchor each must be found; alone, a rewrite that leaves a consistent
// chain behind is expected to pass.
TEST_F(JournalTamper, EveryRewriteOfTheCampaignIsFoundAgainstTheAnchor) {
  struct Case {
    const char* name;
    std::function<void(JournalTamper&)> tamper;
    // False marks the rewrites that only the anchor gives away. A case that changes sides fails
    // the test in either direction.
    bool foundWithoutAnchor;
  };
  const Case cases[] = {
      {"a value changed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET value = '99' WHERE id = 2;");
       },
       true},
      {"a user changed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET user = 'boss' WHERE id = 3;");
       },
       true},
      {"a time changed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) +
               "UPDATE operator_writes SET time = '2026-12-24T09:00:00.000Z' WHERE id = 4;");
       },
       true},
      {"a row's hash changed",
       [](JournalTamper& t) {
         // Keeps the version prefix, drops the first character after it and adds a 0 at the end,
         // so the hash keeps its form and length.
         t.sql(std::string(kUnlocked) +
               "UPDATE operator_writes SET hash = '2:' || substr(hash, 4) || '0' WHERE id = 3;");
       },
       true},
      {"a row removed from the middle",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "DELETE FROM operator_writes WHERE id = 3;");
       },
       true},
      {"the first row removed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "DELETE FROM operator_writes WHERE id = 1;");
       },
       true},
      {"the ids renumbered",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET id = id + 100 WHERE id >= 4;");
       },
       true},
      {"the ids renumbered and the chain recomputed",
       [](JournalTamper& t) {
         // The recomputed chain is consistent over ids 101 to 106, yet is found even alone, unlike
         // the recomputed chain further down whose ids still start at 1.
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET id = id + 100;");
         t.rechain();
       },
       true},
      {"every hash blanked",
       [](JournalTamper& t) {
         // Passes alone because rows without a hash are accepted as older than the chain; the
         // sealing test relies on the same rule for its first row.
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET hash = '';");
       },
       false},
      {"the hash column dropped",
       [](JournalTamper& t) { t.sql("ALTER TABLE operator_writes DROP COLUMN hash;"); }, true},
      {"the first rows' hashes blanked and the rest re-chained from there",
       [](JournalTamper& t) {
         // Rows 1 and 2 lose their hashes and row 3 links to an empty previous hash. That leaves
         // the two blank rows outside the chain, so it is found without the anchor.
         t.rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
           return i < 2 ? std::string() : JournalChain::link(all[i].id, previous, all[i].entry);
         });
       },
       true},
      {"the first rows' hashes blanked and the rest re-chained through their seal",
       [](JournalTamper& t) {
         t.rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
           if (i < 2) return std::string();
           // The copies are cleared because all still holds the hashes from before the rewrite,
           // while the seal has to be that of blank rows. Row 3 links to the seal and rows 4 to 6
           // to the row before, which is consistent by itself.
           std::vector<Row> older(all.begin(), all.begin() + 2);
           for (Row& r : older) r.hash.clear();
           return JournalChain::link(all[i].id, i == 2 ? JournalChain::sealOf(older) : previous,
                                     all[i].entry);
         });
       },
       false},
      {"a row rewritten by the older station's rule",
       [](JournalTamper& t) {
         // Only index 3, the row with id 4, gets the older link; the others keep their hashes, so
         // a row of the older rule stands after rows of the current one.
         t.rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
           return i == 3 ? olderLink(previous, all[i].entry) : all[i].hash;
         });
       },
       true},
      {"every row rewritten by the older station's rule",
       [](JournalTamper& t) {
         // A journal wholly by the older rule is a valid older journal, so only the anchor,
         // written with the current hashes, contradicts it.
         t.rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
           return olderLink(previous, all[i].entry);
         });
       },
       false},
      {"the last row removed",
       [](JournalTamper& t) {
         // What remains after a cut at the end is an intact shorter chain, so only the anchor
         // knows that a row 6 existed.
         t.sql(std::string(kUnlocked) + "DELETE FROM operator_writes WHERE id = 6;");
       },
       false},
      {"the last 3 rows removed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "DELETE FROM operator_writes WHERE id >= 4;");
       },
       false},
      {"every row removed",
       [](JournalTamper& t) { t.sql(std::string(kUnlocked) + "DELETE FROM operator_writes;"); },
       false},
      {"a row edited and the chain recomputed",
       [](JournalTamper& t) {
         t.sql(std::string(kUnlocked) + "UPDATE operator_writes SET value = '0' WHERE id = 2;");
         t.rechain();
       },
       false},
      {"a forged row appended with its chain hash",
       [](JournalTamper& t) {
         // The new row links to the hash of row 6. The literals in the statement have to equal the
         // fields of e that were hashed, or the row would not match its own hash and would be
         // found without the anchor.
         const auto all = t.rows();
         WriteJournal::Entry e = entry(7);
         e.user = "boss";
         t.sql(
             "INSERT INTO operator_writes (id, time, machine, variable, value, password_level, "
             "result, action, station, user, field, old_value, hash) VALUES (7, '" +
             e.time + "', '1', 'Ch1.M1_x', '7', '3', 'OK', 'write', 'line 1', 'boss', '', '', '" +
             JournalChain::link(7, all.back().hash, e) + "');");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The journal goes before the anchor is replaced, so that both start again at row 1 and no
    // case inherits the rewrite of the last.
    fs::remove(file);
    if (!makeAnchor()) GTEST_SKIP() << "no append-only files here (root on ext4, xfs, btrfs)";
    write(1, 6, options());
    // The untouched journal has to verify first, or the failure below could not be put down to the
    // rewrite.
    ASSERT_EQ(verify().status, 0) << verify().out;
    c.tamper(*this);
    const Ran anchored = verify();
    EXPECT_EQ(anchored.status, 1) << anchored.out;
    // The status alone could come from some other refusal; the text shows that a break in the
    // chain was reported.
    EXPECT_NE(anchored.out.find("breaks at row"), std::string::npos) << anchored.out;
    const Ran alone = verify(false);
    EXPECT_EQ(alone.status, c.foundWithoutAnchor ? 1 : 0) << alone.out;
  }
}

TEST_F(JournalTamper, VerifyTellsCountHeadAndTheAnchor) {
  if (!makeAnchor()) GTEST_SKIP() << "no append-only files here";
  write(1, 4, options());
  // The head is the hash of the last row, here row 4, and the tool must print the same one.
  const std::string head = rows().back().hash;
  const Ran r = verify();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("the chain holds: 4 rows, up to row 4, head " + head), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("holds 4 of them"), std::string::npos) << r.out;
  const Ran alone = verify(false);
  EXPECT_NE(alone.out.find("no anchor"), std::string::npos) << alone.out;

  // The anchor cannot be rewritten, nor taken away, by anyone without
  // clearing its attribute.
  EXPECT_FALSE(std::ofstream(anchor, std::ios::trunc).is_open());
  // These calls run with the same rights that set the attribute a moment ago, so it is the
  // attribute and not the file's permissions that refuses them.
  EXPECT_NE(::truncate(anchor.c_str(), 0), 0);
  EXPECT_NE(::unlink(anchor.c_str()), 0);
  EXPECT_NE(::rename(anchor.c_str(), (anchor + ".old").c_str()), 0);
  // One that can be rewritten proves nothing.
  setAppendOnly(anchor, false);
  // The lines still match the journal here; losing the attribute is enough for a status of 1.
  const Ran plain = verify();
  EXPECT_EQ(plain.status, 1) << plain.out;
  EXPECT_NE(plain.out.find("not append-only"), std::string::npos) << plain.out;
}

// A crash between a row's commit and its anchor line leaves the row
// unanchored until the station opens the journal again; an anchor ahead of
// the journal refuses it.
TEST_F(JournalTamper, TheStationCatchesUpTheAnchorAndRefusesAJournalItOutran) {
  if (!makeAnchor()) GTEST_SKIP() << "no append-only files here";
  write(1, 3, options());
  write(4, 4, WriteJournal::Options{});  // the row whose line the crash took
  const Ran behind = verify();
  EXPECT_EQ(behind.status, 1);
  EXPECT_NE(behind.out.find("row 4 is not in the anchor"), std::string::npos) << behind.out;
  // Opening with the anchor adds the line for row 4, and row 5 gets its own, so the journal
  // verifies again.
  write(5, 5, options());
  EXPECT_EQ(verify().status, 0) << verify().out;

  sql(std::string(kUnlocked) + "DELETE FROM operator_writes WHERE id = 5;");
  // The anchor holds row 5 and the journal ends at 4. Refusing at open keeps the station from
  // writing a different row 5 after the removed one.
  auto refused = WriteJournal::open(file, Clock::real(), options());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("holds row 5, but the journal ends at row 4"),
            std::string::npos)
      << refused.error().text();
}

// An older station's journal keeps verifying by its rule; the first row of
// this version seals it, so that neither its rows nor the boundary move.
TEST_F(JournalTamper, AnOlderChainIsSealedAtTheBoundary) {
  if (!makeAnchor()) GTEST_SKIP() << "no append-only files here";
  write(1, 3, WriteJournal::Options{});
  // Makes an older journal out of the three rows: the first has no hash, the second links to an
  // empty string and the third to the second, by a rule that does not take the id.
  rehash([](const std::vector<Row>& all, std::size_t i, const std::string& previous) {
    return i == 0 ? std::string() : olderLink(previous, all[i].entry);
  });
  EXPECT_EQ(verify(false).status, 0) << verify(false).out;
  write(4, 5, options());
  EXPECT_EQ(verify().status, 0) << verify().out;
  // Index 3 is row 4, the first one written after the older rows and so the one that seals them.
  EXPECT_EQ(JournalChain::versionOf(rows()[3].hash), 2);

  struct Case {
    const char* name;
    std::string statements;
  };
  // The first row has no hash of its own and the older rule leaves out ids, so the first two
  // changes can show only through the seal in row 4. They are verified without the anchor to prove
  // that the seal is enough.
  const Case cases[] = {
      {"a row before the chain changed", "UPDATE operator_writes SET value = '9' WHERE id = 1;"},
      {"an older row's id changed", "UPDATE operator_writes SET id = 10 WHERE id = 1;"},
      {"the boundary moved back: the last older row rewritten by the new rule",
       "UPDATE operator_writes SET hash = '2:' || hash WHERE id = 3;"},
  };
  const std::string sealed = file + ".sealed";
  fs::copy_file(file, sealed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(sealed, file, fs::copy_options::overwrite_existing);
    // rehash has already dropped one of the two triggers that kUnlocked drops, so this relies on
    // the station having made it again when it opened the file for rows 4 and 5.
    sql(std::string(kUnlocked) + c.statements);
    EXPECT_EQ(verify(false).status, 1) << verify(false).out;
  }
}

TEST_F(JournalTamper, TheJournalRotatesWithItsChainAndVerifiesAsASeries) {
  if (!makeAnchor()) GTEST_SKIP() << "no append-only files here";
  // The 16 KiB limit makes 200 rows fill more files than are kept, so the oldest are gone and the
  // anchor holds rows that can no longer be compared. That must be reported but not taken for a
  // break.
  write(1, 200, options(16 * 1024));
  const auto series = WriteJournal::series(file);
  ASSERT_GE(series.size(), 3u);
  EXPECT_LE(series.size(), 4u);  // three rotated files kept, and the live one
  const Ran whole = verify();
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_NE(whole.out.find("up to row 200"), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("in an earlier file no longer checked"), std::string::npos) << whole.out;

  // A rotated file taken away breaks the series where the next goes on.
  const std::string middle = series[series.size() - 2];
  const std::string kept = middle + ".kept";
  fs::copy_file(middle, kept);
  fs::remove(middle);
  const Ran gap = verify();
  EXPECT_EQ(gap.status, 1) << gap.out;
  EXPECT_NE(gap.out.find("goes on from row"), std::string::npos) << gap.out;
  fs::rename(kept, middle);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // journal_carry ties the live file to the one before it. No row is touched here, so a status of
  // 1 shows that the carried hash is checked too.
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER journal_carry_no_update; "
                         "UPDATE journal_carry SET hash = '2:' || substr(hash, 4) || '0';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(verify().status, 1) << verify().out;
}

// After a crash between renaming the full file and making the next, the
// journal goes on from the renamed one.
TEST_F(JournalTamper, AJournalMadeWhileNoFileWasLeftGoesOnFromTheLastRotated) {
  write(1, 3, WriteJournal::Options{});
  // The renamed file carries its row range, 1 to 3, in its name, and no journal.db is left, as
  // after a crash between the two steps.
  fs::rename(file, (dir / "journal.1-3.db").string());
  write(4, 5, WriteJournal::Options{});
  const Ran r = verify(false);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("5 rows in 2 files"), std::string::npos) << r.out;
  // The new file must start at row 4; starting at 1 would make two chains out of one series.
  EXPECT_EQ(rows().front().id, 4);
}

// Bytes of the file altered at random: whatever still verifies reads as the
// journal the station wrote; and the tool's output is UTF-8 whatever it reads.
TEST_F(JournalTamper, RandomDamageNeverVerifiesAsOtherRows) {
  // Judges 1500 damaged copies in the process itself against the anchor's lines. Damage may go
  // unnoticed only where the rows still read as the station wrote them.
  if (!makeAnchor()) GTEST_SKIP() << "no append-only files here";
  write(1, 8, options());
  const auto want = rows();
  auto lines = JournalAnchor::read(anchor);
  ASSERT_TRUE(lines);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string damaged = (dir / "damaged.db").string();
  // The fixed seed repeats the same damage on each run, so a mutation number in a failure can be
  // reproduced.
  std::mt19937 random(24);
  int held = 0, tried = 0, toolRuns = 0;
  for (int n = 0; n < 1500; ++n) {
    std::string b = bytes;
    const int count = 1 + static_cast<int>(random() % 4);
    // One to four bytes are overwritten, and a byte may happen to get the value it had, so a copy
    // can even stay unchanged.
    for (int k = 0; k < count; ++k) b[random() % b.size()] = static_cast<char>(random() % 256);
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is opened below.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << b;
    ++tried;
    auto j = WriteJournal::openToRead(damaged);
    // A copy that cannot be opened or read counts as noticed and needs no further check.
    if (!j) continue;
    auto f = (*j)->chainFile();
    if (!f) continue;
    const auto report = JournalChain::check({*f}, &*lines);
    if (!report.broken) {
      ++held;
      // Fatal, since the loop below indexes the damaged rows by the count of the original ones.
      ASSERT_EQ(f->rows.size(), want.size()) << "mutation " << n;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f->rows[i].id, want[i].id);
        EXPECT_EQ(f->rows[i].hash, want[i].hash);
        EXPECT_EQ(f->rows[i].entry.value, want[i].entry.value);
      }
    } else if (toolRuns < 20) {
      // Only the first 20 broken copies go through the tool, as each starts two processes. Their
      // exit status is left aside; what counts is that the output is UTF-8.
      ++toolRuns;
      const Ran r = run(std::string(MORVANTIS_JOURNAL_TOOL) + " verify '" + damaged + "'");
      EXPECT_TRUE(isUtf8(r.out)) << r.out;
      const Ran shown = run(std::string(MORVANTIS_JOURNAL_TOOL) + " show '" + damaged + "'");
      EXPECT_TRUE(isUtf8(shown.out)) << shown.out;
    }
  }
  RecordProperty("held", held);
  EXPECT_EQ(tried, 1500);

  // A field of bytes that are no UTF-8, as a damaged file shows them.
  sql(std::string(kUnlocked) +
      "UPDATE operator_writes SET user = CAST(X'61FF80C3' AS TEXT) WHERE id = 2;");
  const Ran r = verify();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(isUtf8(r.out)) << r.out;
  const Ran shown = run(std::string(MORVANTIS_JOURNAL_TOOL) + " show '" + file + "'");
  EXPECT_TRUE(isUtf8(shown.out));
  // The bytes 61 FF 80 C3 are the letter a and three that are no valid UTF-8 there, so each of the
  // three must appear as the replacement character EF BF BD.
  EXPECT_NE(shown.out.find("a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos)
      << shown.out;
}

}  // namespace
}  // namespace morvantis
