// The operators in the plant database: the user store on both engines, the
// schema step that brings the users, what a station's login may change,
// and signing in while the server is down.
#include <gtest/gtest.h>

#include <filesystem>

#include "hostkit/postgresql/pg_connection.h"
#include "hostkit/postgresql/pg_user_store.h"
#include "hostkit/postgresql/plant_schema.h"
#include "hostkit/postgresql/plant_users.h"
#include "hostkit/sodium/sodium.h"
#include "hostkit/users/sqlite_user_store.h"
#include "hostkit/users/users.h"
#include "manual_clock.h"
#include "persistence/persistence_fixture.h"
#include "pg_server.h"

namespace morvantis::test {
namespace {

const std::string kNow = "2026-12-24T12:00:00Z";

// A database of the shared server with the plant schema.
std::string plantDatabase(PgDatabaseForTest& db) {
  auto c = PgConnection::connect(db.conninfo());
  if (!c) throw std::runtime_error(c.error().text());
  auto made = initPlantSchema(**c);
  if (!made) throw std::runtime_error(made.error().text());
  return db.conninfo();
}

// A station's login: the station role, not the administrator.
std::string asStation(const std::string& conninfo) {
  return conninfo + " options='-c role=morvantis_station'";
}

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
      db_ = std::make_unique<PgDatabaseForTest>();
      auto s = PgUserStore::open(plantDatabase(*db_));
      ASSERT_TRUE(s) << s.error().text();
      store_ = std::move(*s);
    }
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    const std::vector<User> all = store_->all().value();
    for (const User& u : all) out.push_back(u.name);
    return out;
  }

  TempTree tree_;
  std::unique_ptr<PgDatabaseForTest> db_;
  std::unique_ptr<UserStore> store_;
};

TEST_P(UserStoreEngines, AddAllIsAllOrNoneAndEveryMemberIsStored) {
  Users users(*store_);
  ASSERT_TRUE(users.add("setter", 3, "1357"));
  const User a = withHash("anna", 1, "2468"), z = withHash("Zoe", 5, "9999");
  // "setter" is there already, and "anna" twice: nothing of either call goes in.
  EXPECT_FALSE(store_->addAll({a, withHash("setter", 2, "1111")}));
  EXPECT_FALSE(store_->addAll({a, a}));
  EXPECT_EQ(names(), (std::vector<std::string>{"setter"}));
  ASSERT_TRUE(store_->addAll({z, a}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Zoe", "anna", "setter"}));

  User changed = *store_->find("anna").value();
  changed.level = 4;
  changed.locked = true;
  changed.failedAttempts = 3;
  changed.lastSignIn = kNow;
  ASSERT_TRUE(store_->update(changed));
  const User back = *store_->find("anna").value();
  EXPECT_EQ(std::tie(back.level, back.hash, back.locked, back.failedAttempts, back.lastSignIn),
            std::tie(changed.level, a.hash, changed.locked, changed.failedAttempts, kNow));
  EXPECT_FALSE(store_->find("Anna").value());

  EXPECT_FALSE(store_->update(withHash("nobody", 1, "0000")));
  EXPECT_FALSE(store_->remove("nobody"));
  ASSERT_TRUE(store_->remove("Zoe"));
  auto verified = users.verify("anna", "2468", kNow);
  ASSERT_TRUE(verified);
  EXPECT_FALSE(*verified);  // locked by the administrator
  ASSERT_TRUE(users.setLocked("anna", false));
  EXPECT_TRUE(users.verify("anna", "2468", kNow).value());
}

INSTANTIATE_TEST_SUITE_P(, UserStoreEngines, ::testing::Values("Sqlite", "Postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PlantUsers, TheUsersStepKeepsWhatAnOlderSchemaHolds) {
  PgDatabaseForTest db;
  auto c = PgConnection::connect(db.conninfo());
  ASSERT_TRUE(c) << c.error().text();
  auto& conn = **c;
  ASSERT_TRUE(initPlantSchema(conn, 1));
  EXPECT_FALSE(PgUserStore::open(db.conninfo()));
  conn.command(
      "INSERT INTO preset_defs (machine_type, var_name, min, max) VALUES ('M1', 'v', 1, 2)");
  conn.command(
      "INSERT INTO journal (station, station_seq, time, value) VALUES ('s1', 1, 't', '7')");

  auto upgraded = initPlantSchema(conn);
  ASSERT_TRUE(upgraded) << upgraded.error().text();
  EXPECT_EQ(*plantSchemaVersion(conn), 2);
  EXPECT_EQ(conn.query("SELECT machine_type, var_name, min, max, version FROM preset_defs").rows,
            (std::vector<std::vector<Value>>{
                {Value("M1"), Value("v"), Value::number(1), Value::number(2), Value::whole(1)}}));
  EXPECT_EQ(conn.query("SELECT station, value FROM journal").rows,
            (std::vector<std::vector<Value>>{{Value("s1"), Value("7")}}));
  auto store = PgUserStore::open(db.conninfo());
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_TRUE((*store)->all().value().empty());
  // Never a password in the clear, whatever program writes the row.
  EXPECT_THROW(conn.command("INSERT INTO users (name, level, hash) VALUES ('x', 1, '2468')"),
               Failure);
}

struct RightCase {
  const char* what;
  std::function<void(User&)> change;
  bool allowed;
};

TEST(PlantUsers, AStationRecordsWhatASignInChangesAndNothingElse) {
  PgDatabaseForTest db;
  const std::string conninfo = plantDatabase(db);
  {
    auto admin = PgUserStore::open(conninfo);
    ASSERT_TRUE(admin) << admin.error().text();
    ASSERT_TRUE(Users(**admin).add("anna", 1, "2468"));
  }
  auto station = PgUserStore::open(asStation(conninfo));
  ASSERT_TRUE(station) << station.error().text();
  const RightCase cases[] = {
      {"count a failure", [](User& u) { ++u.failedAttempts; }, true},
      {"stamp a sign-in", [](User& u) { u.lastSignIn = kNow; }, true},
      {"hash anew", [](User& u) { u.hash = sodium::hashPassword("2468").value(); }, true},
      {"raise the level", [](User& u) { u.level = 5; }, false},
      {"lift a lock", [](User& u) { u.locked = !u.locked; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    User u = *(*station)->find("anna").value();
    c.change(u);
    auto done = (*station)->update(u);
    EXPECT_EQ(static_cast<bool>(done), c.allowed) << (done ? "" : done.error().text());
    if (!c.allowed) {
      EXPECT_NE(done.error().text().find("is not permitted to this user"), std::string::npos)
          << done.error().text();
    }
  }
  EXPECT_EQ((*station)->find("anna").value()->level, 1);
  auto added = (*station)->add(withHash("mallory", 5, "0000"));
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find("is not permitted"), std::string::npos);
  EXPECT_FALSE((*station)->remove("anna"));

  // A whole sign-in through the rules, as the station does it.
  Users users(**station);
  EXPECT_FALSE(users.verify("anna", "0000", kNow).value());
  EXPECT_EQ((*station)->find("anna").value()->failedAttempts, 2);  // one case counted before
  auto good = users.verify("anna", "2468", kNow);
  ASSERT_TRUE(good) << good.error().text();
  ASSERT_TRUE(*good);
  EXPECT_EQ(std::make_tuple((*good)->failedAttempts, (*good)->lastSignIn),
            std::make_tuple(0, kNow));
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
    auto admin = PgUserStore::open(server->conninfo(name));
    ASSERT_TRUE(admin) << admin.error().text();
    ASSERT_TRUE(Users(**admin).add("anna", 3, "2468"));
  }
  const std::string conninfo = asStation(server->conninfo(name));

  // Never loaded before: refused, saying why.
  {
    TempTree elsewhere;
    PlantUserStore fresh("host=127.0.0.1 port=1 dbname=x user=x", elsewhere.path("state"));
    auto refused = Users(fresh).verify("anna", "2468", kNow);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("cannot be reached"), std::string::npos);
    EXPECT_NE(refused.error().text().find("no copy of its users was read before"),
              std::string::npos)
        << refused.error().text();
  }

  testing::ManualClock clock;
  PlantUserStore store(conninfo, state, clock);
  Users users(store);
  ASSERT_TRUE(users.verify("anna", "2468", kNow).value());
  EXPECT_FALSE(store.offline());
  const auto copy = PlantUserStore::copyPath(state);
  EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  server->halt();
  auto offline = users.verify("anna", "2468", kNow);
  ASSERT_TRUE(offline) << offline.error().text();
  ASSERT_TRUE(*offline);
  EXPECT_EQ((*offline)->level, 3);
  EXPECT_TRUE(store.offline());
  EXPECT_FALSE(users.verify("anna", "1111", kNow).value());
  EXPECT_EQ(store.find("anna").value()->failedAttempts, 1);  // counted in the copy
  auto added = users.add("mallory", 5, "0000");
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find("users are added only at the plant database"),
            std::string::npos)
      << added.error().text();

  server->resume();
  // Not asked again at once: each try may cost the connect timeout.
  EXPECT_TRUE(store.find("anna"));
  EXPECT_TRUE(store.offline());
  clock.advance(PlantUserStore::kRetryAfter);
  // Back: the server's users again, and a fresh copy of them.
  auto online = store.find("anna");
  ASSERT_TRUE(online) << online.error().text();
  EXPECT_FALSE(store.offline());
  EXPECT_EQ((*online)->failedAttempts, 0);
  EXPECT_EQ((*online)->lastSignIn, kNow);
  EXPECT_EQ(SqliteUserStore::open(copy).value()->find("anna").value()->failedAttempts, 0);
}

}  // namespace
}  // namespace morvantis::test
