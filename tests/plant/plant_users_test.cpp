// The operators in the plant database: the user store on both engines, the
// schema step that brings the users, what a station's login may change,
// and signing in while the server is down.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <thread>

#include "manual_clock.h"
#include "persistence/persistence_fixture.h"
#include "pg_server.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/pg_user_store.h"
#include "plant/postgresql/plant_schema.h"
#include "plant/postgresql/plant_users.h"
#include "station/signin/sign_in.h"
#include "station/sodium/sodium.h"
#include "station/users/sqlite_user_store.h"
#include "station/users/users.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

// The same moment as kNowMs, once as the text stored for a sign-in and once in milliseconds for
// lock-outs. Change both together.
const std::string kNow = "2026-12-24T12:00:00Z";
constexpr std::int64_t kNowMs = 1'798'113'600'000;  // kNow

// The test's clock, its wall time kNow at its start, the same for every
// station of a test.
constexpr WallMicros kNowMicros = kNowMs * 1000;

// A station's sign-in whose pauses pass on the test's clock.
std::unique_ptr<SignIn> stationSignIn(Users& users, testing::ManualClock& clock) {
  // The pause function moves the manual clock forward and does not sleep, so delays cost no real
  // time. It keeps a reference to the clock, so the clock and the users must outlive the sign-in.
  return std::make_unique<SignIn>(
      users, clock, [&clock](Clock::Duration d) { clock.advance(d); }, SignIn::Config{}, nullptr);
}

// A database of the shared server with the plant schema.
std::string plantDatabase(PgDatabaseForTest& db) {
  auto c = PgConnection::connect(db.conninfo());
  // Throws because ASSERT_ macros can only be used in functions that return void.
  if (!c) throw std::runtime_error(c.error().text());
  auto made = initPlantSchema(**c);
  if (!made) throw std::runtime_error(made.error().text());
  return db.conninfo();
}

// An operator added by the administrator, as the users tool does.
void addByAdministrator(const std::string& conninfo, const std::string& name, int level,
                        const std::string& pin) {
  // Opened with the conninfo as it is, without the station role, so the store has the rights to
  // add a user.
  auto admin = PgUserStore::open(conninfo);
  if (!admin) throw std::runtime_error(admin.error().text());
  auto added = Users(**admin).add(name, level, pin);
  if (!added) throw std::runtime_error(added.error().text());
}

// A station's login: the station role, not the administrator.
std::string asStation(const std::string& conninfo) {
  // The option is passed to the server at connecting, so the session runs with the rights of
  // morvantis_station from its first statement.
  return conninfo + " options='-c role=morvantis_station'";
}

// Builds the record directly, with a real password hash, for tests that call the store without
// going through Users.add.
User withHash(const std::string& name, int level, const std::string& secret) {
  User u;
  u.name = name;
  u.level = level;
  u.hash = sodium::hashPassword(secret).value();
  return u;
}

// The seam's rules, the same on the station's file and the plant database.
class UserStoreEngines : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "Sqlite") {
      store_ = std::move(SqliteUserStore::open(tree_.path("state.db")).value());
    } else {
      // db_ is set only for PostgreSQL, and another() uses that to tell the engines apart. store_
      // itself signs in as the administrator, since the tests add and remove users through it.
      db_ = std::make_unique<PgDatabaseForTest>();
      conninfo_ = plantDatabase(*db_);
      auto s = PgUserStore::open(conninfo_);
      ASSERT_TRUE(s) << s.error().text();
      store_ = std::move(*s);
    }
  }
  // The same users through a connection of its own, as another station.
  std::unique_ptr<UserStore> another() {
    if (!db_) return std::move(SqliteUserStore::open(tree_.path("state.db")).value());
    return std::move(PgUserStore::open(asStation(conninfo_)).value());
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // The list is kept in a local variable, because looping over the value of a temporary result
    // would read memory already released.
    const std::vector<User> all = store_->all().value();
    for (const User& u : all) out.push_back(u.name);
    return out;
  }

  // Members are destroyed in reverse order, so store_ closes before the test database and the
  // folder holding state.db go away.
  TempTree tree_;
  std::unique_ptr<PgDatabaseForTest> db_;
  std::string conninfo_;
  std::unique_ptr<UserStore> store_;
};

TEST_P(UserStoreEngines, AddAllIsAllOrNoneAndEveryMemberIsStored) {
  Users users(*store_);
  ASSERT_TRUE(users.add("setter", 3, "1357"));
  const User a = withHash("anna", 1, "2468"), z = withHash("Zoe", 5, "9999");
  // "setter" is there already, and "anna" twice: nothing of either call goes in.
  EXPECT_FALSE(store_->addAll({a, withHash("setter", 2, "1111")}));
  EXPECT_FALSE(store_->addAll({a, a}));
  // "anna" is missing too, although she came first in both lists: the good entry is undone along
  // with the bad one.
  EXPECT_EQ(names(), (std::vector<std::string>{"setter"}));
  ASSERT_TRUE(store_->addAll({z, a}));
  // Upper case sorts before lower case on both engines. An order by language rules would put
  // "anna" before "Zoe".
  EXPECT_EQ(names(), (std::vector<std::string>{"Zoe", "anna", "setter"}));

  User changed = *store_->find("anna").value();
  changed.level = 4;
  changed.locked = true;
  changed.failedAttempts = 3;
  changed.lastSignIn = kNow;
  ASSERT_TRUE(store_->update(changed));
  const User back = *store_->find("anna").value();
  // The hash is compared with the one first stored, so an update of the other fields must carry it
  // through unchanged.
  EXPECT_EQ(std::tie(back.level, back.hash, back.locked, back.failedAttempts, back.lastSignIn),
            std::tie(changed.level, a.hash, changed.locked, changed.failedAttempts, kNow));
  // Names are matched by exact case: "Anna" is not "anna".
  EXPECT_FALSE(store_->find("Anna").value());

  // Updating or removing an unknown name is an error; update does not add the user.
  EXPECT_FALSE(store_->update(withHash("nobody", 1, "0000")));
  EXPECT_FALSE(store_->remove("nobody"));
  ASSERT_TRUE(store_->remove("Zoe"));
  auto verified = users.verify("anna", "2468", kNow, Clock::real());
  // Two levels: the call itself succeeded, and the empty value inside says the sign-in was
  // refused. The PIN is right here, so the lock alone is the reason.
  ASSERT_TRUE(verified);
  EXPECT_FALSE(*verified);  // locked by the administrator
  ASSERT_TRUE(users.setLocked("anna", false));
  EXPECT_TRUE(users.verify("anna", "2468", kNow, Clock::real()).value());
}

struct FailureCase {
  const char* what;
  int lockoutFailures;
  std::int64_t lockedUntil;  // before, relative to now; kNone for none
  int wantFailures;
  std::int64_t wantUntil;  // after, relative to now; kNone for none
};
// Marks the absence of a lock-out. 0 cannot serve, as it is a real case in the table: a lock-out
// ending exactly now.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

TEST_P(UserStoreEngines, AFailureCountsAndLocksOutAsTheRuleSays) {
  // Three failures lock out for 60 seconds. With 2 counted before, the next makes 3 and sets the
  // end to now + 60,000 ms; with 3 counted and 5,000 ms left, it makes 4 and the end does not
  // move.
  const LockOutRule rule{3, std::chrono::milliseconds(60'000)};
  const FailureCase cases[] = {
      {"the first failure", 0, kNone, 1, kNone},
      {"the rule's count locks out", 2, kNone, 3, 60'000},
      {"locked out: counts on, the end stays", 3, 5'000, 4, 5'000},
      {"a lock-out that has ended counts from one", 3, -1, 1, kNone},
      {"one that ends now has ended", 3, 0, 1, kNone},
  };
  ASSERT_TRUE(store_->add(withHash("anna", 1, "2468")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    User u = *store_->find("anna").value();
    // The running total is separate from the lock-out's count. It goes from 7 to 8 in each case,
    // even where the other count starts again from one.
    u.failedAttempts = 7;
    u.lockoutFailures = c.lockoutFailures;
    // The store keeps 0 for no lock-out, so kNone is turned into 0 and other values into absolute
    // milliseconds, for example kNowMs - 1 for one just ended.
    u.lockedUntil = c.lockedUntil == kNone ? 0 : kNowMs + c.lockedUntil;
    ASSERT_TRUE(store_->update(u));
    auto after = store_->recordFailure("anna", kNowMs, rule);
    ASSERT_TRUE(after) << after.error().text();
    ASSERT_TRUE(*after);
    const User stored = *store_->find("anna").value();
    // What recordFailure returns must equal what was stored, since a caller decides on the
    // lock-out from the returned user without reading again.
    EXPECT_EQ(std::tie(stored.failedAttempts, stored.lockoutFailures, stored.lockedUntil),
              std::tie((*after)->failedAttempts, (*after)->lockoutFailures, (*after)->lockedUntil));
    EXPECT_EQ(stored.failedAttempts, 8);
    EXPECT_EQ(stored.lockoutFailures, c.wantFailures);
    EXPECT_EQ(stored.lockedUntil, c.wantUntil == kNone ? 0 : kNowMs + c.wantUntil);
    EXPECT_EQ(std::tie(stored.level, stored.hash), std::tie(u.level, u.hash));
  }
  auto nobody = store_->recordFailure("nobody", kNowMs, rule);
  ASSERT_TRUE(nobody) << nobody.error().text();
  // An unknown name is no error; the call succeeds with an empty value.
  EXPECT_FALSE(*nobody);
}

TEST_P(UserStoreEngines, FailuresCountedAtOnceByManyStationsAreAllKept) {
  ASSERT_TRUE(store_->add(withHash("anna", 1, "2468")));
  constexpr int kStations = 4, kEach = 25;
  // The limit of 1000 lies far above the 100 failures counted here, so no lock-out starts during
  // the test.
  const LockOutRule rule{1000, std::chrono::milliseconds(60'000)};
  std::vector<std::unique_ptr<UserStore>> stations;
  for (int i = 0; i < kStations; ++i) stations.push_back(another());
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStations; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) {
        // Each thread has its own store and its own error slot. All count on the same row, so an
        // engine that read the number and wrote it back in separate steps could lose some.
        auto r = stations[i]->recordFailure("anna", kNowMs, rule);
        if (!r) errors[i] = r.error().text();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, std::vector<std::string>(kStations));
  const User anna = *store_->find("anna").value();
  // 4 stations with 25 failures each make 100 in both counts.
  EXPECT_EQ(anna.failedAttempts, kStations * kEach);
  EXPECT_EQ(anna.lockoutFailures, kStations * kEach);
}

INSTANTIATE_TEST_SUITE_P(, UserStoreEngines, ::testing::Values("Sqlite", "Postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PlantUsers, TheUsersStepKeepsWhatAnOlderSchemaHolds) {
  PgDatabaseForTest db;
  auto c = PgConnection::connect(db.conninfo());
  ASSERT_TRUE(c) << c.error().text();
  auto& conn = **c;
  // Stops at version 1, which has no users yet, so opening the user store must fail just below.
  ASSERT_TRUE(initPlantSchema(conn, 1));
  EXPECT_FALSE(PgUserStore::open(db.conninfo()));
  must(conn.command(
      "INSERT INTO preset_defs (machine_type, var_name, min, max) VALUES ('M1', 'v', 1, 2)"));
  must(conn.command(
      "INSERT INTO journal (station, station_seq, time, value) VALUES ('s1', 1, 't', '7')"));

  // Upgrades in two steps, to 2 and then to the current version, with the preset and journal rows
  // already in place.
  auto upgraded = initPlantSchema(conn, 2);
  ASSERT_TRUE(upgraded) << upgraded.error().text();
  EXPECT_EQ(*plantSchemaVersion(conn), 2);
  ASSERT_TRUE(initPlantSchema(conn));
  // The row was inserted without a version and has to come out with 1 after the upgrade, its other
  // values unchanged.
  EXPECT_EQ(
      must(conn.query("SELECT machine_type, var_name, min, max, version FROM preset_defs")).rows,
      (std::vector<std::vector<Value>>{
          {Value("M1"), Value("v"), Value::number(1), Value::number(2), Value::whole(1)}}));
  EXPECT_EQ(must(conn.query("SELECT station, value FROM journal")).rows,
            (std::vector<std::vector<Value>>{{Value("s1"), Value("7")}}));
  auto store = PgUserStore::open(db.conninfo());
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_TRUE((*store)->all().value().empty());
  // Never a password in the clear, whatever program writes the row.
  EXPECT_FALSE(conn.command("INSERT INTO users (name, level, hash) VALUES ('x', 1, '2468')"));
}

TEST(PlantUsers, TheLockOutStepKeepsTheUsers) {
  PgDatabaseForTest db;
  auto c = PgConnection::connect(db.conninfo());
  ASSERT_TRUE(c) << c.error().text();
  ASSERT_TRUE(initPlantSchema(**c, 2));
  // Written by plain SQL because PgUserStore refuses this older schema, as the check below shows.
  must((*c)->command("INSERT INTO users (name, level, hash, failed_attempts) VALUES ($1, 3, $2, 2)",
                     {Value("anna"), Value(sodium::hashPassword("2468").value())}));
  // A station of this version wants the lock-out's columns and says how to get them.
  auto old = PgUserStore::open(db.conninfo());
  ASSERT_FALSE(old);
  EXPECT_NE(old.error().text().find("schema version 2, older than this program's " +
                                    std::to_string(kPlantSchemaVersion)),
            std::string::npos)
      << old.error().text();

  ASSERT_TRUE(initPlantSchema(**c));
  // Opened with the station role, so this also shows that a station's rights reach the upgraded
  // table.
  auto store = PgUserStore::open(asStation(db.conninfo()));
  ASSERT_TRUE(store) << store.error().text();
  const User anna = *(*store)->find("anna").value();
  // The level 3 and the 2 failed attempts are kept, while the new lock-out fields start at 0:
  // earlier failures do not count towards a lock-out.
  EXPECT_EQ(std::tie(anna.level, anna.failedAttempts, anna.lockoutFailures, anna.lockedUntil),
            std::make_tuple(3, 2, 0, std::int64_t{0}));
  EXPECT_TRUE(Users(**store).verify("anna", "2468", kNow, Clock::real()).value());
}

TEST(PlantUsers, TwoStationsLockOneUserOutTogether) {
  PgDatabaseForTest db;
  const std::string conninfo = plantDatabase(db);
  addByAdministrator(conninfo, "anna", 3, "2468");
  auto storeA = PgUserStore::open(asStation(conninfo));
  auto storeB = PgUserStore::open(asStation(conninfo));
  ASSERT_TRUE(storeA && storeB);
  Users usersA(**storeA), usersB(**storeB);
  // Both stations share one clock, so the end of a lock-out set by one means the same moment to
  // the other.
  testing::ManualClock clock{kNowMicros};
  auto a = stationSignIn(usersA, clock);
  auto b = stationSignIn(usersB, clock);

  // Three failures at A and two at B make the five that lock out. B's second one is the fifth
  // overall, though neither station has seen five itself.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(a->signIn("anna", "0000").lockedFor);
  EXPECT_FALSE(b->signIn("anna", "0000").lockedFor);
  const auto fifth = b->signIn("anna", "0000");
  ASSERT_TRUE(fifth.lockedFor);
  EXPECT_EQ(*fifth.lockedFor, std::chrono::seconds(60));

  // Station A, with only three failures of its own, refuses the right PIN too.
  const auto atA = a->signIn("anna", "2468");
  EXPECT_FALSE(atA.signedIn);
  ASSERT_TRUE(atA.lockedFor);
  EXPECT_NE(atA.message.find("locked for another"), std::string::npos) << atA.message;

  // Moves exactly to the end of the lock-out, which counts as ended, so no extra millisecond is
  // needed.
  clock.advance(std::chrono::seconds(60));
  EXPECT_TRUE(a->signIn("anna", "2468").signedIn);
  // Read through B's connection: the successful sign-in at A has cleared the counts for both
  // stations.
  const User anna = *(*storeB)->find("anna").value();
  EXPECT_EQ(std::tie(anna.failedAttempts, anna.lockoutFailures, anna.lockedUntil),
            std::make_tuple(0, 0, std::int64_t{0}));
}

TEST(PlantUsers, AStationCutOffWithoutACopyStillLocksANameOut) {
  TempTree elsewhere;
  testing::ManualClock clock{kNowMicros};
  PlantUserStore cutOff("host=127.0.0.1 port=1 dbname=x user=x", elsewhere.path("state"), clock);
  Users users(cutOff);
  auto s = stationSignIn(users, clock);
  // Neither a server nor a copy is there to count in, yet the fifth failure locks the name, and
  // the right PIN is then turned away too.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s->signIn("anna", "0000").lockedFor.has_value(), i == 5);
  EXPECT_TRUE(s->signIn("anna", "2468").lockedFor);
}

TEST(PlantUsers, WhileTheServerIsDownAStationSignsInAgainstItsLastCopy) {
  auto server = PgServer::startOwn();
  TempTree tree;
  const std::string state = tree.path("state");
  std::filesystem::create_directories(state);
  const std::string name = server->createDatabase();
  {
    auto c = PgConnection::connect(server->conninfo(name));
    ASSERT_TRUE(c) << c.error().text();
    ASSERT_TRUE(initPlantSchema(**c));
    addByAdministrator(server->conninfo(name), "anna", 3, "2468");
  }
  // The station role is used from here on, so reading the users, recording the sign-in and making
  // the copy must work with those rights.
  const std::string conninfo = asStation(server->conninfo(name));

  // Never loaded before: refused, saying why.
  {
    TempTree elsewhere;
    PlantUserStore fresh("host=127.0.0.1 port=1 dbname=x user=x", elsewhere.path("state"),
                         Clock::real());
    auto refused = Users(fresh).verify("anna", "2468", kNow, Clock::real());
    // An error and not an empty value: with no users to check against, the station cannot say
    // whether the PIN was wrong.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("cannot be reached"), std::string::npos);
    EXPECT_NE(refused.error().text().find("no copy of its users was read before"),
              std::string::npos)
        << refused.error().text();
  }

  testing::ManualClock clock{kNowMicros};
  PlantUserStore store(conninfo, state, clock);
  Users users(store);
  // This sign-in while the server is up is needed for the outage part: it leaves the copy and
  // stores kNow as the last sign-in on the server.
  ASSERT_TRUE(users.verify("anna", "2468", kNow, Clock::real()).value());
  EXPECT_FALSE(store.offline());
  const auto copy = PlantUserStore::copyPath(state);
  // The copy holds password hashes, so only its owner may read or write it.
  EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  server->halt();
  auto offline = users.verify("anna", "2468", kNow, Clock::real());
  ASSERT_TRUE(offline) << offline.error().text();
  ASSERT_TRUE(*offline);
  EXPECT_EQ((*offline)->level, 3);
  EXPECT_TRUE(store.offline());
  // A wrong PIN is still refused against the copy and gives an empty value, not an error.
  EXPECT_FALSE(users.verify("anna", "1111", kNow, Clock::real()).value());
  EXPECT_EQ(store.find("anna").value()->failedAttempts, 1);  // counted in the copy
  // Offline, the copy takes failure counts but no new users, since nothing would carry them to the
  // server.
  auto added = users.add("mallory", 5, "0000");
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find("users are added only at the plant database"),
            std::string::npos)
      << added.error().text();

  server->resume();
  // Not asked again at once: each try may cost the connect timeout.
  EXPECT_TRUE(store.find("anna"));
  // The server is up again but the clock has not moved, so find is still answered from the copy.
  EXPECT_TRUE(store.offline());
  clock.advance(PlantUserStore::kRetryAfter);
  // Back: the server's users again, and a fresh copy of them.
  auto online = store.find("anna");
  ASSERT_TRUE(online) << online.error().text();
  EXPECT_FALSE(store.offline());
  // The failure counted during the outage stayed in the copy; the server never got it and still
  // has 0.
  EXPECT_EQ((*online)->failedAttempts, 0);
  EXPECT_EQ((*online)->lastSignIn, kNow);
  // Opens the copy directly to show that it was written afresh from the server: its count of 1 is
  // gone.
  EXPECT_EQ(SqliteUserStore::open(copy).value()->find("anna").value()->failedAttempts, 0);
}

}  // namespace
}  // namespace morvantis::test
