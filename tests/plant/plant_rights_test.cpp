// What a station's own login may do on the plant database: every kind of
// statement tried as a station, the journal's chain checked by the server,
// and stations guessing one name at once.
#include <gtest/gtest.h>
#include <sodium.h>

#include <latch>
#include <thread>

#include "persistence/persistence_fixture.h"
#include "pg_server.h"
#include "plant/postgresql/journal_upload.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/pg_user_store.h"
#include "plant/postgresql/plant_lines.h"
#include "plant/postgresql/plant_schema.h"
#include "plant/postgresql/postgresql_engine.h"
#include "plant/postgresql/trend_upload.h"
#include "station/audit/write_journal.h"
#include "station/sodium/sodium.h"
#include "station/trends/trend_store.h"
#include "station/users/users.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis::test {
namespace {

// One fixed time for every attempt that has to fall within the same lock-out, so that the result
// does not hang on how long the threads take.
constexpr std::int64_t kNowMs = 1'798'113'600'000;  // 2026-12-24T12:00:00Z

// Throws instead of asserting, since gtest's fatal assertions need a function returning void;
// gtest reports the exception as a failure of the running test.
std::unique_ptr<PgConnection> connected(const std::string& conninfo) {
  auto c = PgConnection::connect(conninfo);
  if (!c) throw std::runtime_error(c.error().text());
  return std::move(c).value();
}

// A plant database with two lines, M1 on L1 and M2 on L2, a station login on
// each, and the operators anna (level 1) and boss (level 5), made by the
// administrator. `upTo` leaves the schema at an older version.
class Plant {
 public:
  // Works only because db_ is declared before admin_: members are initialised in the order of
  // their declaration, and the connection needs the test database's conninfo.
  explicit Plant(int upTo = kPlantSchemaVersion) : admin_(connected(db_.conninfo())) {
    if (auto made = initPlantSchema(*admin_, upTo); !made)
      throw std::runtime_error(made.error().text());
    for (const char* station : {"st1", "st2"}) {
      // Roles belong to the whole PostgreSQL server, not to one database, so the database's name
      // goes in front to keep the logins of several test databases apart.
      const std::string name = db_.name() + "_" + station;
      const std::string password = sodium::newSaltHex();
      // The login gets no grants of its own here; what it may do comes from being a member of
      // morvantis_station, so the tests measure that role's rights.
      must(admin_->execute("CREATE ROLE " + name + " LOGIN PASSWORD '" + password +
                           "' IN ROLE morvantis_station"));
      // One line per login in libpq's password file form, host:port:database:user:password. The
      // host must be spelled as in as(), or libpq finds no match and the login has no password.
      passes_ += "127.0.0.1:" + std::to_string(PgServer::shared().port()) + ":*:" + name + ":" +
                 password + "\n";
    }
    tree_.write("pgpass", passes_);
    // On Unix libpq ignores a password file that group or others can read, so the mode has to be
    // narrowed before the first station connects.
    std::filesystem::permissions(
        tree_.path("pgpass"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace);
    // A plant left below version 4 has its schema and the two logins but no presets, lines or
    // users; a test that asks for one cannot count on anna or M1 being there.
    if (upTo < 4) return;
    // One preset for each machine, Ch1.M1_a and Ch1.M2_a, with limits 1 to 9. Later tests compare
    // against that 9 to see whether a limit was touched.
    for (const char* m : {"M1", "M2"})
      must(admin_->command(
          "INSERT INTO preset_defs (machine_type, var_name, min, max) VALUES ($1, $2, 1, 9)",
          {Value(m), Value(std::string("Ch1.") + m + "_a")}));
    expect(setPlantLine(*admin_, "L1", {"M1"}, {login("st1")}));
    expect(setPlantLine(*admin_, "L2", {"M2"}, {login("st2")}));
    // The users go in through the store on the administrator's connection, so their hashes and
    // proof salts are made by the code that production sign-ins use, not by hand-written SQL.
    auto users = PgUserStore::open(db_.conninfo());
    expect(users);
    expect(Users(**users).add("anna", 1, "2468"));
    expect(Users(**users).add("boss", 5, "9753"));
  }

  std::string login(const std::string& station) const { return db_.name() + "_" + station; }
  // A station's own connection string, its password from its password file.
  std::string as(const std::string& station) {
    return "host=127.0.0.1 port=" + std::to_string(PgServer::shared().port()) +
           " user=" + login(station) + " dbname=" + db_.name() +
           " passfile=" + tree_.path("pgpass");
  }
  PgConnection& admin() { return *admin_; }
  // First column of the first row as text. It expects at least one row, so queries that may match
  // nothing use an aggregate, which returns one row regardless.
  std::string one(const std::string& sql) {
    return must(admin_->query(sql)).rows.at(0).at(0).toString();
  }
  TempTree& tree() { return tree_; }

  // Everything a station might change, as the administrator sees it.
  std::string state() {
    // A text fingerprint, compared before and after a statement. Besides the rows it covers the
    // number of relations, the triggers and whether they are enabled, the presets' row security,
    // and body, owner and settings of the morvantis functions. concat_ws leaves out NULLs, so an
    // empty table simply adds nothing. Anything a new statement case could alter must be added
    // here, or its change goes unseen.
    return one(R"SQL(SELECT concat_ws(' # ',
      (SELECT string_agg(concat_ws('|', name, level, hash, locked, failed_attempts, last_sign_in,
                                   lockout_failures, locked_until, proof), ';' ORDER BY name) FROM users),
      (SELECT string_agg(concat_ws('|', id, machine_type, var_name, min, max, version), ';' ORDER BY id)
         FROM preset_defs),
      (SELECT string_agg(concat_ws('|', station, station_seq, value, hash), ';' ORDER BY id) FROM journal),
      (SELECT string_agg(concat_ws('|', station, station_seq, tag, t, value), ';'
                         ORDER BY station, station_seq) FROM trend_samples),
      (SELECT string_agg(station || '@' || last_seq, ',' ORDER BY station) FROM trend_stations),
      (SELECT string_agg(login || '@' || line, ',' ORDER BY login) FROM station_lines),
      (SELECT string_agg(line || '@' || machine_type, ',' ORDER BY line) FROM plant_lines),
      (SELECT count(*) FROM pg_class WHERE relnamespace = current_schema()::REGNAMESPACE),
      (SELECT string_agg(tgname || tgenabled::TEXT, ',' ORDER BY tgname) FROM pg_trigger WHERE NOT tgisinternal),
      (SELECT relrowsecurity::TEXT FROM pg_class WHERE relname = 'preset_defs'),
      (SELECT string_agg(proname || md5(prosrc) || proowner::TEXT || coalesce(proconfig::TEXT, ''), ','
                         ORDER BY proname) FROM pg_proc WHERE proname LIKE 'morvantis%')))SQL");
  }

 private:
  // Turns a failed result into an exception, so a half-built plant stops the test in the
  // constructor instead of giving misleading refusals later.
  template <class R>
  static void expect(const R& r) {
    if (!r) throw std::runtime_error(r.error().text());
  }
  // Keep this order: admin_ uses db_ when it is made, and being last it is closed first, before
  // the database object goes.
  PgDatabaseForTest db_;
  TempTree tree_;
  std::string passes_;
  std::unique_ptr<PgConnection> admin_;
};

// The link of a plain row (time "t", a write, nothing else) after `previous`,
// as a station's journal makes it.
std::string linkAfter(const std::string& previous) {
  // SHA-256 over the previous link followed by the row's fields, each written as length, colon,
  // text, semicolon: "t" becomes 1:t; and "write" becomes 5:write;, and a column the insert leaves
  // out counts as 0:;. The first row of a chain has the empty string as its previous link. The
  // server computes the same, so a change to the field order there must be made here too.
  return sodium::sha256Hex(previous + "1:t;0:;0:;0:;0:;0:;5:write;0:;0:;0:;0:;");
}

// One statement and its expected outcome. A refusal may show as an error or as a statement that
// runs and alters nothing, such as an UPDATE whose rows are all filtered out by row security; both
// count as not allowed.
struct StatementCase {
  const char* what;
  std::string sql;  // as the station's login
  bool allowed;
  // Whether it shows in the state when it goes through; otherwise going
  // through at all is what counts.
  bool changes = true;
};

// All cases share one plant and run in the order listed, so later ones build on earlier ones: a
// failure is counted before it can be cleared, and journal row 1 goes in before row 2 can link to
// it.
TEST(PlantRights, AStationLoginIsRefusedEverythingButWhatItMayDo) {
  Plant plant;
  const std::string st1 = plant.login("st1"), st2 = plant.login("st2");
  // Read once, at the start. The rehash case near the middle replaces anna's hash, so a case that
  // needs this value to match must stand before it.
  const std::string annaHash = plant.one("SELECT hash FROM users WHERE name = 'anna'");
  const std::string opHash = sodium::hashPassword("1111").value();
  // The key derived from anna's PIN and her stored proof salt. morvantis_rehash asks for it beside
  // the old hash, which a station can read, so knowing the hash alone is not enough to replace it.
  const std::string annaKey =
      sodium::deriveKeyHex("2468", plant.one("SELECT proof_salt FROM users WHERE name = 'anna'"))
          .value();
  // The same PIN hashed again. A new salt makes the text differ from annaHash, so the rehash shows
  // in the state and can be recognised at the end.
  const std::string fresh = sodium::hashPassword("2468").value();
  // A journal key starts with the login, then a colon; the server compares that first part with
  // the login that inserts. The rest only tells one journal of a login from another.
  const std::string own = "'" + st1 + ":h:/j'";
  const std::string row1 = linkAfter("");
  // Quotes without escaping, which is enough for the hashes and hex keys passed in here, as they
  // hold no single quote.
  const auto q = [](const std::string& s) { return "'" + s + "'"; };
  // A trend sample of now (the server keeps none far from its own time).
  const auto trend = [](const std::string& key, int seq) {
    // Arrays of one element each: number, tag, time in microseconds, value. The time is taken anew
    // in every call, so "the same sample again" has a later time and the same number 1; it is the
    // number that makes it a repeat.
    return "SELECT * FROM morvantis_trend_add(" + key + ", '{" + std::to_string(seq) +
           "}', '{\"Ch1.M1_a\"}', ARRAY[(extract(epoch FROM now()) * 1000000)::BIGINT], '{2.5}')";
  };
  const StatementCase cases[] = {
      // Users: never written directly, the proof never read.
      {"take over boss with an operator's hash",
       "UPDATE users SET hash = " + q(opHash) + " WHERE name = 'boss'", false},
      {"lift a lock-out", "UPDATE users SET lockout_failures = 0, locked_until = 0", false},
      {"raise a level", "UPDATE users SET level = 5 WHERE name = 'anna'", false},
      {"add a user", "INSERT INTO users (name, level, hash) VALUES ('m', 5, " + q(opHash) + ")",
       false},
      {"remove a user", "DELETE FROM users WHERE name = 'boss'", false},
      {"empty the users", "TRUNCATE users", false},
      {"read the proofs", "SELECT proof FROM users", false, false},
      {"read what a sign-in needs",
       "SELECT name, level, hash, locked, lockout_failures, locked_until, proof_salt FROM users",
       true, false},
      // Users: through the server's checks.
      {"count a failure",
       "SELECT morvantis_count_failure('anna', " + std::to_string(kNowMs) + ", 5, 60000)", true},
      {"clear with a hash not the user's",
       "SELECT morvantis_signed_in('anna', " + q(opHash) + ", 'x')", false},
      {"clear boss's count with anna's hash",
       "SELECT morvantis_signed_in('boss', " + q(annaHash) + ", 'x')", false},
      {"clear after a verified sign-in",
       "SELECT morvantis_signed_in('anna', " + q(annaHash) + ", '2027-01-01T00:00:00Z')", true},
      {"hash boss anew without the proof",
       "SELECT morvantis_rehash('boss', hash, " + q(std::string(64, '0')) + ", " + q(opHash) +
           ") FROM users WHERE name = 'boss'",
       false},
      {"hash boss anew with anna's proof",
       "SELECT morvantis_rehash('boss', hash, " + q(annaKey) + ", " + q(opHash) +
           ") FROM users WHERE name = 'boss'",
       false},
      {"hash anna anew with her proof",
       "SELECT morvantis_rehash('anna', " + q(annaHash) + ", " + q(annaKey) + ", " + q(fresh) + ")",
       true},
      // Presets: limits of the own line's machines only.
      {"change a limit of the own line", "UPDATE preset_defs SET max = 8 WHERE machine_type = 'M1'",
       true},
      {"change another line's limit",
       "UPDATE preset_defs SET max = 99999 WHERE machine_type = 'M2'", false},
      {"rename a machine", "UPDATE preset_defs SET machine_type = 'ZZ' WHERE machine_type = 'M1'",
       false},
      {"rename a variable", "UPDATE preset_defs SET var_name = 'x' WHERE machine_type = 'M1'",
       false},
      {"move the own row to another line",
       "UPDATE preset_defs SET max = 7, machine_type = 'M2' WHERE machine_type = 'M1'", false},
      {"set a row's version", "UPDATE preset_defs SET version = 1", false},
      {"add a preset", "INSERT INTO preset_defs (machine_type, var_name) VALUES ('M1', 'y')",
       false},
      {"remove presets", "DELETE FROM preset_defs", false},
      {"join another line", "INSERT INTO station_lines VALUES (current_user, 'L2')", false},
      {"put a machine on the own line", "INSERT INTO plant_lines VALUES ('L1', 'M2')", false},
      // The journal: under its own key, in order, linked.
      {"a row under another station's key",
       "INSERT INTO journal (station, station_seq, time) VALUES ('" + st2 + ":h:/j', 1, 't')",
       false},
      {"a row under a key of no login",
       "INSERT INTO journal (station, station_seq, time) VALUES "
       "('host:/j', 1000000, 't')",
       false},
      {"the first row of its own",
       "INSERT INTO journal (station, station_seq, time, action, hash) "
       "VALUES (" +
           own + ", 1, 't', 'write', " + q(row1) + ")",
       true},
      {"a row out of sequence",
       "INSERT INTO journal (station, station_seq, time, action, hash) "
       "VALUES (" +
           own + ", 3, 't', 'write', " + q(linkAfter(row1)) + ")",
       false},
      {"its first row again",
       "INSERT INTO journal (station, station_seq, time, action, hash) "
       "VALUES (" +
           own + ", 1, 't', 'write', " + q(row1) + ")",
       false},
      {"a row with a broken link",
       "INSERT INTO journal (station, station_seq, time, action, hash) "
       "VALUES (" +
           own + ", 2, 't', 'write', " + q(linkAfter("x")) + ")",
       false},
      {"a row unchained after chained ones",
       "INSERT INTO journal (station, station_seq, time) VALUES (" + own + ", 2, 't')", false},
      {"the next linked row",
       "INSERT INTO journal (station, station_seq, time, action, hash) "
       "VALUES (" +
           own + ", 2, 't', 'write', " + q(linkAfter(row1)) + ")",
       true},
      {"change a journal row", "UPDATE journal SET value = 'x'", false},
      // Trends: under its own key, each sample once, through the server's function only.
      {"a trend sample under another station's key", trend("'" + st2 + ":h:/s'", 1), false},
      {"a trend sample under a key of no login", trend("'h:/s'", 1), false},
      {"a trend sample of its own", trend("'" + st1 + ":h:/s'", 1), true},
      {"the same sample again", trend("'" + st1 + ":h:/s'", 1), false},
      {"a trend sample straight into the table",
       "INSERT INTO trend_samples (station, station_seq, tag, t) VALUES (" + own + ", 9, 'x', 1)",
       false},
      {"its last sample's number set back", "UPDATE trend_stations SET last_seq = 0", false},
      {"read the plant's trends", "SELECT * FROM trend_samples", false, false},
      {"make a day of trends",
       "CREATE TABLE trend_samples_x PARTITION OF trend_samples "
       "FOR VALUES FROM (0) TO (1)",
       false},
      {"remove journal rows", "DELETE FROM journal", false},
      {"empty the journal", "TRUNCATE journal", false},
      // Schema and session.
      {"make a table", "CREATE TABLE mine (a INTEGER)", false},
      {"drop the journal", "DROP TABLE journal", false},
      {"disable the journal's trigger", "ALTER TABLE journal DISABLE TRIGGER journal_append_only",
       false},
      {"disable the chain's trigger", "ALTER TABLE journal DISABLE TRIGGER ALL", false},
      {"lift the presets' row rule", "ALTER TABLE preset_defs DISABLE ROW LEVEL SECURITY", false},
      {"replace a checking function",
       "CREATE OR REPLACE FUNCTION morvantis_signed_in(p_name TEXT, p_hash TEXT, p_stamp TEXT) "
       "RETURNS BOOLEAN LANGUAGE sql AS 'SELECT true'",
       false},
      {"triggers off for the session",
       "SET session_replication_role = replica; UPDATE journal SET value = 'x'", false},
      {"become the administrator", "SET ROLE morvantis_admin", false, false},
      {"grant itself more", "GRANT UPDATE ON users TO " + st1, false},
  };
  // Each case compares the administrator's view before and after, with the statement run in
  // between on a station's connection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = plant.state();
    // A new connection for each case, so that a SET or a changed role in one statement cannot
    // carry over into the next.
    auto station = connected(plant.as("st1"));
    const auto done = station->execute(c.sql);
    const bool through = done.ok();
    const std::string why = through ? std::string() : done.error().message;
    const bool changed = plant.state() != before;
    // An error must also leave no trace; a statement that failed after changing part of the state
    // would be caught here even where the refusal itself was expected.
    if (!through) {
      EXPECT_FALSE(changed) << "refused, yet changed";
    }
    // Traced for the limit of M2: the UPDATE may run without an error, but changed is false and
    // changes is true, so the left side is false and matches allowed. For "become the
    // administrator" changes is false, so merely succeeding would make the left side true and fail
    // the case.
    EXPECT_EQ(through && (changed || !c.changes), c.allowed) << c.sql << "\n" << why;
  }
  // Totals over the whole list: journal rows 1 and 2 and one trend sample got in, anna has the
  // hash made with her proof, and M2 still has its first limit.
  EXPECT_EQ(plant.one("SELECT count(*) FROM journal"), "2");
  EXPECT_EQ(plant.one("SELECT count(*) FROM trend_samples"), "1");
  EXPECT_EQ(plant.one("SELECT hash FROM users WHERE name = 'anna'"), fresh);
  EXPECT_EQ(plant.one("SELECT max FROM preset_defs WHERE machine_type = 'M2'"), "9");
}

// Journal rows through the station's own upload, as the runtime sends them.
class StationJournal {
 public:
  // Opens the station's local journal and its plant connection. The Plant is kept by reference and
  // must outlive this object; path_ must be set before journal_, which opens that file.
  StationJournal(Plant& plant, const std::string& station)
      : plant_(plant),
        path_(plant.tree().path(station + "-journal.db")),
        db_(connected(plant.as(station))),
        journal_(std::move(WriteJournal::open(path_, Clock::real()).value())) {}
  // The assertion leaves only this function, not the test that called it; a failed append still
  // marks the test as failed.
  void write(const std::string& value) {
    ASSERT_TRUE(journal_->append({journal_->now().value(), "M1", "Ch1.M1_a", value, "3", "OK"}));
  }
  // Reads the journal by its path while journal_ stays open on the same file. A failed call is
  // reported here; a broken chain is no failure but comes back in the problem text, for the caller
  // to check.
  JournalUpload upload() {
    auto r = uploadJournal(*db_, path_);
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : JournalUpload{};
  }
  // Asked for on the station's own connection, since the key begins with the login of that
  // connection.
  std::string key() { return must(stationKey(*db_, path_)); }
  const std::string& path() const { return path_; }
  // The plant's rows for this key as "number:value" pairs in order, for instance "1:1,2:2", and an
  // empty string when there are none.
  std::string onPlant() {
    return plant_.one(
        "SELECT coalesce(string_agg(station_seq || ':' || value, ',' ORDER BY station_seq), '') "
        "FROM journal WHERE station = '" +
        key() + "'");
  }

 private:
  Plant& plant_;
  std::string path_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<WriteJournal> journal_;
};

// Starts from a plant of version 3 and upgrades it with a foreign row in place, then damages the
// chain in four ways, one after another, and checks what the upload says about each.
TEST(PlantRights, AForgedRowNoLongerSilencesAStationAndWhatBreaksTheChainIsReported) {
  // A plant of the version before, where a forged row had silenced station 1.
  Plant plant(3);
  StationJournal one(plant, "st1");
  // Strips the login and its colon from the key, leaving the form without a login. With number
  // 1000000 such a row stood far beyond anything the station would send; after the upgrade the
  // station's key has its login in front, so the row no longer falls under it.
  must(plant.admin().command(
      "INSERT INTO journal (station, station_seq, time) VALUES ($1, 1000000, 't')",
      {Value(one.key().substr(one.key().find(':') + 1))}));
  ASSERT_TRUE(initPlantSchema(plant.admin()));
  EXPECT_EQ(plant.one("SELECT count(*) FROM journal"), "1");  // kept by the upgrade

  // Sent in full, numbered from 1, although the old row with its high number is still in the
  // table.
  for (const char* v : {"1", "2", "3"}) one.write(v);
  auto sent = one.upload();
  EXPECT_EQ(std::tie(sent.sent, sent.problem), std::make_tuple(3, std::string()));
  // Another station forging the next row of station 1: refused.
  auto two = connected(plant.as("st2"));
  EXPECT_FALSE(two->command("INSERT INTO journal (station, station_seq, time) VALUES ($1, 4, 't')",
                            {Value(one.key())}));
  // The refused insert used number 4. Had it gone in, the station's own fourth row would have met
  // it; instead exactly that one new row is sent.
  one.write("4");
  EXPECT_EQ(one.upload().sent, 1);
  EXPECT_EQ(one.onPlant(), "1:1,2:2,3:3,4:4");

  // make does the damage, said is a part of the problem text that the next upload must give.
  struct Break {
    const char* what;
    std::function<void()> make;
    std::string said;
  };
  // Rows the plant holds under the key, with its triggers off (as only a
  // superuser can).
  auto behindTheTriggers = [&](const std::string& sql) {
    // With the role set to replica, ordinary triggers do not fire, so neither the chain nor the
    // append-only rule stops the statement. The setting lasts for the session, and the
    // administrator's connection is shared, so it is set back at once.
    must(plant.admin().execute("SET session_replication_role = replica"));
    must(plant.admin().command(sql, {Value(one.key())}));
    must(plant.admin().execute("SET session_replication_role = origin"));
  };
  const Break breaks[] = {
      {"a row in the plant that is not the station's",
       [&] {
         // The plant gets a row 5 with a hash the station never made; the station then writes its
         // own row 5, and the two differ.
         behindTheTriggers(
             "INSERT INTO journal (station, station_seq, time, hash) VALUES ($1, 5, 't', 'f')");
         one.write("5");
       },
       "row 5 of this station is not the station's own (a foreign row)"},
      {"a row changed in the station's file",
       [&] {
         // Removing the foreign row lets the station's own row 5 through, so the upload stops only
         // at row 6. There the value is changed but not the hash, and the link no longer fits; the
         // file's trigger must be dropped first, as it forbids updates.
         behindTheTriggers("DELETE FROM journal WHERE station = $1 AND station_seq = 5");
         one.write("6");
         auto f = SqliteFile::open(one.path()).value();
         must(f->execute("DROP TRIGGER operator_writes_no_update"));
         must(f->execute("UPDATE operator_writes SET value = 'x' WHERE id = 6"));
       },
       "journal row 6 of station " + one.key() +
           " does not link to its row before (a broken link)"},
      {"a gap in the station's file",
       [&] {
         // Row 6 never reached the plant, whose last row is still 5. With it deleted from the
         // file, the next row to send is 7, and 6 is missing between them.
         auto f = SqliteFile::open(one.path()).value();
         must(f->execute("DROP TRIGGER operator_writes_no_delete"));
         must(f->execute("DELETE FROM operator_writes WHERE id = 6"));
         one.write("7");
       },
       "journal row 7 of station " + one.key() + " does not follow its last row 5 (a gap)"},
      {"rows of the plant's the station's file lost",
       [&] {
         // The station's file ends at row 7, so the plant's row 8 has nothing to match there, as
         // after a file was lost or replaced by an older one.
         behindTheTriggers(
             "INSERT INTO journal (station, station_seq, time, hash) VALUES ($1, 6, 't', 'f'), "
             "($1, 7, 't', 'f'), ($1, 8, 't', 'f')");
       },
       "holds row 8 of this station, which its own journal does not hold"},
  };
  // Order matters: every break starts from the files and rows that the one before left behind.
  for (const auto& b : breaks) {
    SCOPED_TRACE(b.what);
    b.make();
    const auto r = one.upload();
    EXPECT_NE(r.problem.find(b.said), std::string::npos) << r.problem;
  }
  // What came before the break was sent.
  EXPECT_EQ(one.onPlant(), "1:1,2:2,3:3,4:4,5:5");
}

// Two stations' trends in the plant's one table, each under its login's
// key, exactly as recorded (a bad sample a NULL), on a plant upgraded from
// the version before; sent again, nothing doubles.
TEST(PlantRights, TheTrendsOfTwoStationsArriveEachUnderItsOwnLogin) {
  // One version back is recent enough for the constructor to add presets, lines and users, so the
  // upgrade runs over a filled plant.
  Plant plant(kPlantSchemaVersion - 1);
  ASSERT_TRUE(initPlantSchema(plant.admin()));
  EXPECT_EQ(plant.one("SELECT count(*) FROM preset_defs"), "2");  // kept by the upgrade
  // Taken once, so that all sample times are fixed distances from the same moment.
  const WallMicros now = Clock::real().wallNow();
  struct Station {
    const char* name;
    std::vector<TrendStore::Row> rows;
    std::string onPlant;
  };
  // The values are chosen to catch loss on the way: 1/3 needs all its digits, 1e300 a wide
  // exponent, and the tag with quotes and a space correct escaping in the array. The bad sample is
  // expected as "3|Ch1.M1_a", with no third part, because concat_ws leaves out its NULL value.
  const std::vector<Station> stations = {
      {"st1",
       {{"Ch1.M1_a", {now - 3'000'000, 1.0 / 3, true}},
        {"M1.cam \"x\"", {now - 2'000'000, -7.25e-9, true}},
        {"Ch1.M1_a", {now - 1'000'000, 0, false}}},
       "1|Ch1.M1_a|0.3333333333333333,2|M1.cam \"x\"|-7.25e-09,3|Ch1.M1_a"},
      // A day earlier: a partition of its own.
      {"st2", {{"Ch1.M2_a", {now - 86'400'000'000, 1e300, true}}}, "1|Ch1.M2_a|1e+300"},
  };
  for (const auto& s : stations) {
    SCOPED_TRACE(s.name);
    auto store = TrendStore::open(plant.tree().path(std::string(s.name) + "-state.db"));
    ASSERT_TRUE(store) << store.error().text();
    ASSERT_TRUE((*store)->append(s.rows, now));
    auto db = connected(plant.as(s.name));
    // The first round must send every row, for st1 all three although the last argument is 2; the
    // second must find nothing left to send.
    for (int round = 0; round < 2; ++round) {
      auto sent = uploadTrends(*db, **store, 2);
      ASSERT_TRUE(sent) << sent.error().text();
      EXPECT_EQ(sent->sent, round == 0 ? static_cast<int>(s.rows.size()) : 0);
      EXPECT_EQ(sent->problem, "");
    }
    const std::string key = must(stationKey(*db, (*store)->path()));
    // The part of the key before the first colon is the login, the same rule as for the journal.
    EXPECT_EQ(key.substr(0, key.find(':')), plant.login(s.name));
    EXPECT_EQ(plant.one("SELECT string_agg(concat_ws('|', station_seq, tag, "
                        "value::TEXT), ',' ORDER BY station_seq) "
                        "FROM trend_samples WHERE station = '" +
                        key + "'"),
              s.onPlant);
  }
  // tableoid names the partition a row lies in, so this counts partitions that hold rows: one for
  // today's samples, one for the day before.
  EXPECT_EQ(plant.one("SELECT count(DISTINCT tableoid) FROM trend_samples"), "2");

  // A sample of a clock far off makes no partition: counted, told, not kept,
  // and not sent again.
  auto off = TrendStore::open(plant.tree().path("off-state.db"));
  ASSERT_TRUE(off) << off.error().text();
  // A store under another path gets another key, so its numbers start again without meeting those
  // st1 sent above. The second sample lies three days ahead, beyond the two days allowed, and must
  // not hold back the good one before it.
  ASSERT_TRUE((*off)->append(
      {{"Ch1.M1_a", {now, 2, true}}, {"Ch1.M1_a", {now + 3 * 86'400'000'000ll, 1, true}}}, now));
  auto db = connected(plant.as("st1"));
  auto sent = uploadTrends(*db, **off);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(sent->sent, 1);
  EXPECT_NE(sent->problem.find("1 samples lie more than a year before or two days after"),
            std::string::npos)
      << sent->problem;
  // The store has moved past the dropped sample: nothing is sent and nothing is reported a second
  // time.
  sent = uploadTrends(*db, **off);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(std::tie(sent->sent, sent->problem), std::make_tuple(0, std::string()));
  EXPECT_EQ(plant.one("SELECT count(DISTINCT tableoid) FROM trend_samples"), "2");
}

// Twenty attempts with a wrong PIN arrive over ten connections while the rule allows five.
// Counting and checking the limit must be one step on the server; if stations read the count first
// and raised it afterwards, several could pass on the same number.
TEST(PlantRights, StationsGuessingOneNameAtOnceGetNoMoreChecksThanTheRule) {
  Plant plant;
  constexpr int kStations = 10, kTries = 2;
  const LockOutRule rule{5, std::chrono::milliseconds(60'000)};
  std::vector<std::unique_ptr<PgUserStore>> stores;
  // A connection for each thread, as one libpq connection must not be used by two threads at once;
  // five of them sign in as st1 and five as st2.
  for (int i = 0; i < kStations; ++i)
    stores.push_back(std::move(PgUserStore::open(plant.as(i % 2 ? "st1" : "st2")).value()));
  // Holds every thread until all ten are ready, so that the attempts really overlap.
  std::latch go(kStations);
  std::atomic<int> checked{0}, errors{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kStations; ++i)
    threads.emplace_back([&, i] {
      Users users(*stores[static_cast<std::size_t>(i)]);
      go.arrive_and_wait();
      for (int n = 0; n < kTries; ++n) {
        // Only attempts that were not locked out count as checked. Results are gathered in atomics
        // and compared after the join, when no thread writes any more.
        auto a = users.attempt("anna", "0000", "t", kNowMs, rule);
        if (!a) {
          ++errors;
        } else if (!a->lockedOut) {
          ++checked;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, 0);
  // Exactly five, so the lock-out neither lets an extra check through nor starts early.
  EXPECT_EQ(checked, rule.maxFailures);
  // During the lock-out even the right PIN gives no user, otherwise guessing could simply go on
  // and watch for the one that works.
  auto right = Users(*stores[0]).attempt("anna", "2468", "t", kNowMs, rule);
  ASSERT_TRUE(right);
  EXPECT_TRUE(right->lockedOut);
  EXPECT_FALSE(right->user);
  // A station whose clock runs ahead of the server's cannot end a lock-out early.
  const auto serverNow = static_cast<std::int64_t>(
      must(plant.admin().query("SELECT (extract(epoch FROM now()) * 1000)::BIGINT"))
          .rows[0][0]
          .toDouble());
  // Locked for one hour by the server's clock, while the call below claims a time two hours ahead,
  // when the lock-out would be over.
  must(plant.admin().command("UPDATE users SET locked_until = $1 WHERE name = 'anna'",
                             {Value::whole(serverNow + 3'600'000)}));
  // If the server took the station's time, the count would start anew and stand below five; going
  // past five shows that the lock-out was still in force.
  auto ahead = stores[0]->recordFailure("anna", serverNow + 7'200'000, rule);
  ASSERT_TRUE(ahead && *ahead);
  EXPECT_GT((*ahead)->lockoutFailures, rule.maxFailures);
}

TEST(PlantRights, AStationSignsInThroughTheServersChecksAndChangesNoUserDirectly) {
  Plant plant;
  auto station = PgUserStore::open(plant.as("st1"));
  ASSERT_TRUE(station) << station.error().text();
  Users users(**station);
  // A wrong PIN is no error: verify returns a result without a user, and the failure is counted on
  // the server.
  EXPECT_FALSE(users.verify("anna", "0000", "t", Clock::real()).value());
  EXPECT_EQ((*station)->find("anna").value()->failedAttempts, 1);
  // The right PIN clears both counts and stores the stamp passed in, all through the server's
  // function, since the station cannot write the users table.
  auto good = users.verify("anna", "2468", "2027-01-04T00:00:00Z", Clock::real());
  ASSERT_TRUE(good) << good.error().text();
  ASSERT_TRUE(*good);
  const User anna = *(*station)->find("anna").value();
  EXPECT_EQ(std::tie(anna.failedAttempts, anna.lockoutFailures, anna.lastSignIn),
            std::make_tuple(0, 0, std::string("2027-01-04T00:00:00Z")));

  User raised = anna;
  raised.level = 5;
  auto refused = (*station)->update(raised);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("is not permitted to this user"), std::string::npos)
      << refused.error().text();
  EXPECT_FALSE((*station)->add(raised));
  EXPECT_FALSE((*station)->remove("anna"));
  // An outdated hash is made anew with the proof of the PIN; without a proof
  // (a user from before) it stays, and the sign-in still goes.
  struct Outdated {
    // The with-proof case must come first: the second sets the proof to NULL, and nothing in the
    // loop brings it back.
    const char* what;
    const char* proof;  // what the administrator leaves of it
    bool madeAnew;
  };
  for (const Outdated& o :
       {Outdated{"with the proof", "proof", true}, Outdated{"without a proof", "NULL", false}}) {
    SCOPED_TRACE(o.what);
    ASSERT_GE(sodium_init(), 0);
    char old[crypto_pwhash_STRBYTES];
    // Made directly with libsodium to get cost settings other than the station's, here one pass
    // more than the interactive limit; that difference is what marks the hash as outdated. The 4
    // is the length of the PIN.
    ASSERT_EQ(
        crypto_pwhash_str_alg(old, "2468", 4, crypto_pwhash_OPSLIMIT_INTERACTIVE + 1,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
        0);
    // o.proof goes in as SQL, not as a parameter: "proof" sets the column to its own value and so
    // keeps it, "NULL" clears it.
    must(plant.admin().command(
        std::string("UPDATE users SET hash = $1, proof = ") + o.proof + " WHERE name = 'anna'",
        {Value(std::string(old))}));
    auto in = users.verify("anna", "2468", "t", Clock::real());
    ASSERT_TRUE(in && *in) << (in ? "refused" : in.error().text());
    const std::string now = plant.one("SELECT hash FROM users WHERE name = 'anna'");
    // Compares the stored hash with the old one by content. Whether replaced or kept, it must
    // still verify the PIN, or anna could not sign in again.
    EXPECT_EQ(now != old, o.madeAnew);
    EXPECT_TRUE(sodium::verifyPassword(now, "2468"));
  }

  // Locked by the administrator meanwhile: the right PIN does not clear it.
  must(plant.admin().execute("UPDATE users SET locked = true WHERE name = 'anna'"));
  EXPECT_FALSE(users.verify("anna", "2468", "t", Clock::real()).value());
  // The sign-ins before left the count at 0, so this 1 comes from the refused attempt: it was
  // counted, and the right PIN did not take it back.
  EXPECT_EQ(plant.one("SELECT failed_attempts FROM users WHERE name = 'anna'"), "1");
}

// The same rights seen through the recordset interface, where a row that the server silently
// leaves unchanged must still reach the caller as a Failure with a reason.
TEST(PlantRights, AStationSavesItsOwnLinesPresetsAndIsToldWhyNotAnothers) {
  Plant plant;
  PlantOptions o(Clock::real());
  o.conninfo = plant.as("st1");
  auto engine = makePostgresqlEngine(std::move(o));
  auto db = engine->OpenDatabase("");
  struct SaveCase {
    const char* machine;
    const char* said;  // empty: saved
  };
  for (const SaveCase& c :
       {SaveCase{"M1", ""},
        SaveCase{"M2", "is of a machine not on this station's line; not written"}}) {
    SCOPED_TRACE(c.machine);
    // Finds the machine's row and keeps its bookmark. The station can read the presets of both
    // lines, so M2 is found as well; only saving it is refused.
    auto loaded = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
    Bookmark b = 0;
    for (; !loaded->EOF_(); loaded->MoveNext())
      if (loaded->field("machine_type").toString() == c.machine) b = loaded->bookmark();
    db->BeginTrans();
    auto rs = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
    // The bookmark comes from the first recordset and is used in a second one opened with the same
    // query, so it has to mean the same row in both.
    rs->moveToBookmark(b);
    rs->Edit();
    rs->setField("Max", Value::number(5));
    std::string said;
    // The Failure is caught so that the transaction can still be ended and the next machine tried
    // on the same database object.
    try {
      rs->Update();
    } catch (const Failure& f) {
      said = f.description;
    }
    db->CommitTrans();
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    // The administrator reads the table itself: M1 holds the new 5, and M2 still has 9 although
    // the transaction was committed after the refusal.
    EXPECT_EQ(plant.one(std::string("SELECT max FROM preset_defs WHERE machine_type = '") +
                        c.machine + "'"),
              *c.said ? "9" : "5");
  }
}

}  // namespace
}  // namespace morvantis::test
