// Sign-in over a real user store (SQLite file, libsodium hashes), a clock the
// test moves, and a real journal whose chain another tool breaks.
#include "station/signin/sign_in.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>

#include "station/audit/write_journal.h"
#include "station/sodium/sodium.h"
#include "station/users/sqlite_user_store.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/must.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Joins a real user store and journal in a temporary folder with a clock that moves only when told
// to. make() builds a SignIn over these shared members, so several of them in one test see the
// same users, time and journal.
class SignInTest : public ::testing::Test {
 protected:
  // The member initializers have run by now, so store, users and journal are open. The tests rely
  // on anna having level 3 and otto level 5.
  SignInTest() {
    journal->setStation("line 1");
    EXPECT_TRUE(users.add("anna", 3, "4711"));
    EXPECT_TRUE(users.add("otto", 5, "secret word"));
  }
  // Static because it initializes dir, the first member, when no other member exists yet.
  static fs::path makeDir() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-signin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
  }
  // Unwraps a Result or throws its error text. Member initializers need a value back, and gtest's
  // ASSERT macros work only in functions returning void.
  template <typename T>
  static std::unique_ptr<T> opened(Result<std::unique_ptr<T>> r) {
    if (!r) throw std::runtime_error(r.error().text());
    return std::move(*r);
  }
  // Members are destroyed after this body, so the folder goes while the database files are still
  // open, which POSIX systems allow.
  ~SignInTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The returned SignIn holds a callback that captures this fixture, so it must not outlive the
  // test.
  SignIn make(seconds idle = seconds(0)) {
    SignIn::Config c;
    c.idleLogout = idle;
    // Each failure's pause passes on the test's clock, not in real time.
    return SignIn(
        users, clock,
        [this](Clock::Duration d) {
          // Recorded so that tests can count the pauses and check their length.
          pauses.push_back(d);
          clock.advance(d);
        },
        c, journal.get());
  }

  // Gives each journal row as "action user result", for instance "sign-in anna OK", oldest first,
  // so a whole course of events can be compared at once.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    const auto rows = journal->rows();
    for (const auto& r : *rows)
      out.push_back(r.entry.action + " " + r.entry.user + " " + r.entry.result);
    return out;
  }

  // The order of these members matters: they are initialized as declared, so dir must come before
  // the store and journal opened in it, and store before users.
  fs::path dir = makeDir();
  std::unique_ptr<SqliteUserStore> store =
      opened(SqliteUserStore::open((dir / "state.db").string()));
  Users users{*store};
  std::unique_ptr<WriteJournal> journal =
      opened(WriteJournal::open((dir / "journal.db").string(), Clock::real()));
  // One time, the wall time too, for every SignIn of a test, as stations share one.
  testing::ManualClock clock;
  std::vector<Clock::Duration> pauses;
};

TEST_F(SignInTest, TheRightPinSetsTheUsersLevelAndAWrongOneCounts) {
  SignIn s = make();
  const auto wrong = s.signIn("anna", "1234");
  EXPECT_FALSE(wrong.signedIn);
  EXPECT_FALSE(s.signedIn());
  // Level 0 is what a station without a signed-in user reports.
  EXPECT_EQ(s.level(), 0);
  // Read back from the store, not from the SignIn, to show that the failure was saved. The first
  // star opens the Result, the arrow the user that may be absent.
  EXPECT_EQ((*store->find("anna"))->failedAttempts, 1);
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_GE(pauses[0], seconds(1));

  const auto right = s.signIn("anna", "4711");
  EXPECT_TRUE(right.signedIn);
  EXPECT_EQ(right.level, 3);
  EXPECT_EQ(s.user(), "anna");
  EXPECT_EQ(s.level(), 3);
  const User anna = **store->find("anna");
  // A successful sign-in takes the count from 1 back to 0.
  EXPECT_EQ(anna.failedAttempts, 0);
  EXPECT_FALSE(anna.lastSignIn.empty());

  s.signOut();
  EXPECT_FALSE(s.signedIn());
  EXPECT_EQ(s.level(), 0);
  // The journal gives the reason for the failed try. Signing out is recorded under anna, although
  // s has no user afterwards.
  EXPECT_EQ(actions(), (std::vector<std::string>{"failed sign-in anna wrong name or PIN",
                                                 "sign-in anna OK", "sign-out anna OK"}));
  // Row 1 is the successful sign-in. Its station comes from setStation in the fixture's
  // constructor.
  EXPECT_EQ((*journal->rows())[1].entry.station, "line 1");
}

// An unknown name, a wrong PIN and a locked user with the right password all get the same text, so
// the answer does not tell which names exist.
TEST_F(SignInTest, AWrongNameAndAWrongPinReadTheSame) {
  SignIn s = make();
  const auto unknown = s.signIn("nobody", "4711");
  const auto wrong = s.signIn("anna", "0000");
  // Called on the spot, so otto is locked only after s was made; s has to see the change through
  // the shared store.
  const auto locked = [&] {
    EXPECT_TRUE(users.setLocked("otto", true));
    return s.signIn("otto", "secret word");
  }();
  EXPECT_EQ(unknown.message, SignIn::kRefused);
  EXPECT_EQ(wrong.message, SignIn::kRefused);
  EXPECT_EQ(locked.message, SignIn::kRefused);
  // The unknown name costs a pause too, otherwise the quicker answer would give it away.
  EXPECT_EQ(pauses.size(), 3u);
}

TEST_F(SignInTest, TheSixthTryWithinAMinuteIsRefusedEvenWithTheRightPin) {
  SignIn s = make();
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const auto o = s.signIn("anna", "0000");
    EXPECT_FALSE(o.signedIn);
    // Only the fifth failure reports a lock-out; the first four are plain refusals.
    EXPECT_EQ(o.lockedFor.has_value(), i == 5);
  }
  // Five pauses of a second each have passed.
  const auto sixth = s.signIn("anna", "4711");
  EXPECT_FALSE(sixth.signedIn);
  ASSERT_TRUE(sixth.lockedFor);
  // The pauses have moved the clock as well, so the test asks for more than 50 seconds left, not
  // for an exact minute.
  EXPECT_GT(*sixth.lockedFor, seconds(50));
  EXPECT_NE(sixth.message.find("locked"), std::string::npos);
  // Another name is not locked by anna's failures.
  EXPECT_TRUE(s.signIn("otto", "secret word").signedIn);

  // A full minute on, the lock-out is over whatever the pauses used up. Anna then takes over from
  // otto, who had not signed out.
  clock.advance(seconds(60));
  EXPECT_TRUE(s.signIn("anna", "4711").signedIn);
  EXPECT_EQ(s.user(), "anna");
}

TEST_F(SignInTest, IdleForTheConfiguredTimeSignsOut) {
  SignIn s = make(seconds(300));
  ASSERT_TRUE(s.signIn("otto", "secret word").signedIn);
  // One second short of the 300 configured.
  clock.advance(seconds(299));
  EXPECT_FALSE(s.checkIdle());
  s.activity();  // a touch starts the time again
  // Now 598 seconds after the sign-in but only 299 after the touch, so otto stays signed in.
  clock.advance(seconds(299));
  EXPECT_FALSE(s.checkIdle());
  EXPECT_TRUE(s.signedIn());
  // Reaches exactly 300 seconds since the touch, which is enough. It also shows that the checkIdle
  // call just before did not start the time again.
  clock.advance(seconds(1));
  EXPECT_TRUE(s.checkIdle());
  EXPECT_FALSE(s.signedIn());
  EXPECT_EQ(s.level(), 0);
  EXPECT_EQ(actions().back(), "idle sign-out otto OK");
}

TEST_F(SignInTest, AnOutdatedHashIsMadeAnewAtSignIn) {
  // A hash of other limits than the store's own, as an older version left it.
  ASSERT_GE(sodium_init(), 0);
  char old[crypto_pwhash_STRBYTES];
  // One operation more than the interactive limit gives a hash that still verifies "4711" but
  // carries other limits. The 4 is the PIN's length.
  ASSERT_EQ(crypto_pwhash_str_alg(old, "4711", 4, crypto_pwhash_OPSLIMIT_INTERACTIVE + 1,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
            0);
  User anna = **store->find("anna");
  anna.hash = old;
  ASSERT_TRUE(store->update(anna));
  SignIn s = make();
  ASSERT_TRUE(s.signIn("anna", "4711").signedIn);
  // Fetched again from the store, so the new hash must have been saved. The checks below show that
  // it has current limits and still fits the same PIN.
  const std::string now = (*store->find("anna"))->hash;
  EXPECT_NE(now, old);
  EXPECT_FALSE(sodium::needsRehash(now));
  EXPECT_TRUE(sodium::verifyPassword(now, "4711"));
}

TEST_F(SignInTest, ALockOutOutlivesARestartOfTheStation) {
  {
    SignIn before = make();
    for (int i = 0; i < 5; ++i) before.signIn("anna", "0000");
  }
  // Started anew: the store and the sign-in, nothing kept in memory.
  store = opened(SqliteUserStore::open((dir / "state.db").string()));
  // The fixture's users was built on the store just replaced, so the new store gets a Users of its
  // own.
  Users again(*store);
  // The null pointer at the end means no journal; signing in works without one.
  SignIn after(
      again, clock, [this](Clock::Duration d) { clock.advance(d); }, SignIn::Config{}, nullptr);
  const auto refused = after.signIn("anna", "4711");
  EXPECT_FALSE(refused.signedIn);
  ASSERT_TRUE(refused.lockedFor);
  // The clock is the one part carried over, so the time left can only come from the store.
  EXPECT_GT(*refused.lockedFor, seconds(50));
  clock.advance(seconds(60));
  EXPECT_TRUE(after.signIn("anna", "4711").signedIn);
}

// One kind of old users file: `what` labels a failure, `writable` decides whether the file is made
// read-only before the store opens it.
struct EarlierFileCase {
  const char* what;
  bool writable;
};

TEST_F(SignInTest, AUsersFileOfAnEarlierVersionKeepsOpeningAndLocksOut) {
  const EarlierFileCase cases[] = {{"writable: the lock-out is kept in it", true},
                                   {"read-only: the station's own count locks out", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A file name per case, so that the second does not meet the table created by the first.
    const std::string path = (dir / (c.writable ? "old.db" : "old-ro.db")).string();
    {
      auto file = opened(SqliteFile::create(path));
      // This table has no locked_until or lockout_failures column, the ones a lock-out is kept in.
      must(file->execute(
          "CREATE TABLE users (name TEXT PRIMARY KEY NOT NULL, level INTEGER NOT NULL, hash TEXT "
          "NOT NULL, locked INTEGER NOT NULL DEFAULT 0, failed_attempts INTEGER NOT NULL DEFAULT "
          "0, last_sign_in TEXT NOT NULL DEFAULT '')"));
      must(file->insert(
          "users", {"name", "level", "hash"},
          {Value("anna"), Value::long32(3), Value(sodium::hashPassword("4711").value())}));
    }
    // Done after the block above has closed its connection, as the table had to be written first.
    // The call replaces all permissions, so nobody keeps write access through them.
    if (!c.writable) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    auto old = opened(SqliteUserStore::open(path));
    EXPECT_EQ((*old->find("anna"))->level, 3);
    Users oldUsers(*old);
    SignIn s(
        oldUsers, clock, [this](Clock::Duration d) { clock.advance(d); }, SignIn::Config{},
        nullptr);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.signIn("anna", "0000").lockedFor.has_value(), i == 5);
    EXPECT_TRUE(s.signIn("anna", "4711").lockedFor);
    // The read-only file still shows 0 although anna is locked out, so there the count was kept in
    // memory.
    EXPECT_EQ((*old->find("anna"))->lockoutFailures, c.writable ? 5 : 0);
    clock.advance(seconds(60));
  }
}

// A users row edited by hand beyond its ranges is refused with the right
// PIN and reported in the journal, never trusted, wrapped or overflowed.
TEST_F(SignInTest, ADamagedUsersRowIsRefusedAndReported) {
  // `set` is an SQL assignment to anna's row, `named` the column and value the journal must report
  // for it.
  struct Case {
    const char* set;
    const char* named;
  };
  // 4294967299 is 2^32 + 3: cut to 32 bits it would read as 3, anna's real level. It must show up
  // as the lowest 32-bit number instead, which is no valid level. Likewise 1e300, beyond 64 bits,
  // is reported as the lowest 64-bit number. 9223372036854775807 is the highest, so adding
  // anything to it would overflow.
  const Case cases[] = {
      {"level = 99", "level 99"},
      {"level = -1", "level -1"},
      {"level = 4294967299", "level -2147483648"},
      {"locked_until = 9223372036854775807", "locked_until 9223372036854775807"},
      {"locked_until = -5", "locked_until -5"},
      {"locked_until = 1e300", "locked_until -9223372036854775808"},
      {"failed_attempts = -1", "failed_attempts -1"},
      {"lockout_failures = -3", "lockout_failures -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    {
      // A second connection beside the fixture's open store, closed at the end of the block,
      // before the sign-in reads the row.
      auto file = SqliteFile::open((dir / "state.db").string());
      ASSERT_TRUE(file);
      // As another program would, past the table's own check.
      must((*file)->execute(std::string("PRAGMA ignore_check_constraints = ON; UPDATE users SET ") +
                            c.set + " WHERE name = 'anna'"));
    }
    SignIn s = make();
    const auto o = s.signIn("anna", "4711");
    EXPECT_FALSE(o.signedIn);
    EXPECT_EQ(s.level(), 0);
    const auto rows = *journal->rows();
    ASSERT_FALSE(rows.empty());
    // The journal grows from case to case, so the last row is the one that belongs to this try.
    EXPECT_EQ(rows.back().entry.action, WriteJournal::kFailedSignIn);
    EXPECT_NE(rows.back().entry.result.find(std::string("is damaged: ") + c.named),
              std::string::npos)
        << rows.back().entry.result;
    {
      auto file = SqliteFile::open((dir / "state.db").string());
      ASSERT_TRUE(file);
      must(
          (*file)->execute("UPDATE users SET level = 3, locked_until = 0, failed_attempts = 0, "
                           "lockout_failures = 0 WHERE name = 'anna'"));
    }
  }
  // The same PIN works again once the row is repaired, so the refusals came from the damage alone.
  SignIn s = make();
  EXPECT_TRUE(s.signIn("anna", "4711").signedIn);
}

}  // namespace
}  // namespace morvantis
