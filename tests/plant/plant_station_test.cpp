// Stations on one plant database: two stations and one row, the server
// going down and coming back, and the errors a station shows.
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "panel/module_state.h"
#include "persistence/preset_database.h"
#include "plant/postgresql/journal_upload.h"
#include "plant/postgresql/postgresql_engine.h"
#include "plant/postgresql/trend_upload.h"
#include "preset_store.h"
#include "station/audit/write_journal.h"
#include "station/trends/trend_store.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/must.h"
#include "tests/support/older_journal.h"

namespace morvantis::test {
namespace {

// Every load and save in these tests passes this same name. The rows still come from the plant
// database that the test host was attached to, so the name does not choose the data.
constexpr const char* kDatei = "Morvantis\\Morvantis.mdb";
// Two rows belong to M1 and one to M2, so a load of M1 returns 2 and the M2 row shows whether a
// save touched anything it should not. The last four numbers of a row are abs_max, Min, Max and
// Pass: 255, 10, 200, 1 for the first.
const std::vector<PresetRow> kRows = {row("M1", "Ch1.M1_a", 0, 255, 10, 200, 1),
                                      row("M1", "Ch1.M1_b", 0, 255, 20, 100, 1),
                                      row("M2", "Ch1.M2_a", 0, 255, 1, 2, 2)};

// Copies the texts out of the recorder, so the result stays usable after a test clears
// rec.reports. Filtering by procedure keeps reports of a load out of the count for a save.
std::vector<std::string> descriptions(const TestHost& t, const std::string& prozedur) {
  std::vector<std::string> out;
  for (const auto& r : reportsOf(t.rec, prozedur)) out.push_back(r.description);
  return out;
}

// Station B, another process: it saves through its own engine as the panel
// does, by bookmark.
void saveAtAnotherStation(const std::string& conninfo, const std::string& varName,
                          const std::string& column, const Value& v) {
  // The engine is built from the conninfo alone and knows nothing of the TestHost, so this save
  // shares no loaded rows with station A.
  PlantOptions o(Clock::real());
  o.conninfo = conninfo;
  auto engine = makePostgresqlEngine(std::move(o));
  auto db = engine->OpenDatabase("");
  auto loaded = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
  // The bookmark stays 0 if no row has the name. The loop runs on to the end after a match, so
  // with duplicate names the last row would win; the names in kRows differ.
  Bookmark b = 0;
  for (; !loaded->EOF_(); loaded->MoveNext())
    if (loaded->field("var_name").toString() == varName) b = loaded->bookmark();
  // The bookmark comes from a recordset read before the transaction and is used on one opened
  // inside it. Edit has to come before setField, and Update before CommitTrans; only the commit
  // lets station A's later save see the change.
  db->BeginTrans();
  auto rs = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
  rs->moveToBookmark(b);
  rs->Edit();
  rs->setField(column, v);
  rs->Update();
  db->CommitTrans();
  db->Close();
}

// The conflict is judged per row, not per field. Station A loads, B commits a change to row 1, and
// A's save then has to leave out the whole of row 1 while still writing row 2.
TEST(PlantStation, ARowChangedAtAnotherStationIsNotWrittenOverAndTheRestIs) {
  TempTree tree;
  TestHost a(tree.root.string());
  PlantStore store;
  store.attach(a);
  store.make(kRows);
  PresetDatabase& presets = modul().presets;
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 2);

  // This has to run after A's load. Run before it, A would have loaded 222 itself and there would
  // be no conflict.
  saveAtAnotherStation(store.conninfo(), "Ch1.M1_a", "Max", Value::number(222));
  // A changes another field and the same field of that row, and the other row.
  presets.presetTabelle[1].Min = 11;
  // B set this same field to 222. Min, set to 11 just above, is a field B left alone, yet the dump
  // below still expects 10: a row changed elsewhere is refused as a whole, with no merging of
  // fields.
  presets.presetTabelle[1].Max = 199;
  presets.presetTabelle[2].Max = 99;
  presets.INI_Datenbank_Schreiben(kDatei, "alle");
  const auto d = descriptions(a, "INI_Datenbank_Schreiben");
  // Row 2 is written without a report, so one report stands for the one refused row.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("The row 1 of preset_defs (M1 Ch1.M1_a) was changed at another station "
                      "since it was loaded; not written"),
            std::string::npos)
      << d[0];
  // Row 1 keeps Min 10 and has B's Max 222, row 2 has A's 99, and the M2 row is as it was made.
  EXPECT_EQ(store.dump(),
            (std::vector<std::string>{"M1|Ch1.M1_a|0|0|255|10|222|1", "M1|Ch1.M1_b|0|0|255|20|99|1",
                                      "M2|Ch1.M2_a|0|0|255|1|2|2"}));

  // Re-keyed by another program: also not written over.
  store.change("Ch1.M1_b", "machine_type", Value("M3"));
  // The row now sits under M3, while A still holds it as loaded under M1. The 98 must not arrive,
  // so the dump below expects the 99 of the earlier save.
  presets.presetTabelle[2].Max = 98;
  // Reports pile up over the calls of a test; without clearing, the count below would include the
  // refusal of row 1.
  a.rec.reports.clear();
  // Names one variable instead of "alle", so that row 1, which is still stale at A, is not tried
  // and the single report belongs to Ch1.M1_b.
  presets.INI_Datenbank_Schreiben(kDatei, "Ch1.M1_b");
  ASSERT_EQ(descriptions(a, "INI_Datenbank_Schreiben").size(), 1u);
  EXPECT_EQ(store.dump()[1], "M3|Ch1.M1_b|0|0|255|20|99|1");

  // Once A has loaded again, its change goes in.
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 1);
  // Loading replaces A's refused 199 with B's 222 and gives the row a new starting point, which is
  // why the same change to 199 is accepted this time. Only one M1 row is left to load, as Ch1.M1_b
  // is now under M3.
  EXPECT_EQ(presets.presetTabelle[1].Max, 222);
  presets.presetTabelle[1].Max = 199;
  a.rec.reports.clear();
  presets.INI_Datenbank_Schreiben(kDatei, "alle");
  EXPECT_TRUE(a.rec.reports.empty());
  EXPECT_EQ(store.dump()[0], "M1|Ch1.M1_a|0|0|255|10|199|1");
}

// Uses a server of its own, because halting the shared one would cut off other tests. The first
// load has to happen while the server is up: it leaves the copy that the load during the outage
// reads.
TEST(PlantStation, WhileTheServerIsDownTheLastCopyIsUsedAndSavingIsRefused) {
  auto server = PgServer::startOwn();
  TempTree tree;
  std::filesystem::create_directories(tree.path("state"));
  const std::string db = server->createDatabase();
  {
    auto c = PgConnection::connect(server->conninfo(db));
    ASSERT_TRUE(c) << c.error().text();
    ASSERT_TRUE(initPlantSchema(**c));
    for (const auto& r : kRows)
      must((*c)->command(
          "INSERT INTO preset_defs (machine_type, var_name, offset_or_bitno, abs_min, abs_max, "
          "min, max, pass) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
          {r.machine_type, r.var_name, r.offset_or_bitno, r.abs_min, r.abs_max, r.Min, r.Max,
           r.Pass}));
  }
  TestHost t(tree.root.string());
  std::vector<std::string> headers;
  // The listener holds a reference to headers, which is declared first and so outlives the
  // subscription.
  Subscription heard =
      t.host.onPlantStatus.listen([&](const PlantStatus& s) { headers.push_back(s.headerText()); });
  // The state folder was created above. What the station reads while the server is halted has to
  // come from there or from its own memory, as the kDatei name leads to no rows of its own.
  t.host.usePlantDatabase(server->conninfo(db), tree.path("state"));
  PresetDatabase& presets = modul().presets;
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 2);
  // A station that has been online from the start sends no status, so each header counted later
  // comes from a change.
  EXPECT_TRUE(headers.empty());

  server->halt();
  // The load still returns 2 with the server halted, so a caller cannot tell an outage by the
  // count; the status header is what shows it.
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 2);
  EXPECT_EQ(presets.presetTabelle[2].var_name, "Ch1.M1_b");
  ASSERT_EQ(headers.size(), 1u);
  // "presets from " is 13 characters long, so finding the second part at 18 leaves exactly five
  // characters between the two.
  EXPECT_TRUE(headers[0].rfind("presets from ", 0) == 0 &&
              headers[0].find(", plant database offline") == 18)
      << headers[0];
  // An outage covered by the copy is shown in the header only and is not reported as an error of
  // the load.
  EXPECT_TRUE(t.rec.reports.empty());

  // 1 differs from the stored 200, so the load after the resume would reveal a refused change that
  // had reached the server after all.
  presets.presetTabelle[1].Max = 1;
  presets.INI_Datenbank_Schreiben(kDatei, "alle");
  const auto d = descriptions(t, "INI_Datenbank_Schreiben");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("Saving refused: the plant database is offline"), std::string::npos) << d[0];
  // The refusal appears twice: as a report under the procedure, checked above, and as one message.
  // Position 0 below means the message must begin with the given words.
  ASSERT_EQ(t.rec.messages.size(), 1u);
  EXPECT_EQ(
      t.rec.messages[0].find("Limits not saved: the plant database is offline (presets from "), 0u)
      << t.rec.messages[0];

  server->resume();
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 2);
  // Coming back sends a second status whose header text is empty, which takes the offline notice
  // away. It is brought about by the load; the resume alone is not waited for.
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[1], "");
  // The refused change was not queued: the server holds what it held.
  EXPECT_EQ(presets.presetTabelle[1].Max, 200);
  // 201 is neither the server's 200 nor the refused 1. The load after the save is needed because
  // the table in memory holds 201 whether or not the save worked.
  presets.presetTabelle[1].Max = 201;
  t.rec.reports.clear();
  presets.INI_Datenbank_Schreiben(kDatei, "alle");
  EXPECT_TRUE(t.rec.reports.empty());
  ASSERT_EQ(presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 2);
  EXPECT_EQ(presets.presetTabelle[1].Max, 201);
}

// A station's journal sent to the plant on its worker, as the runtime hears of it.
struct JournalStation {
  // Listens before the journal is opened and the plant database is set, so that the first upload's
  // report cannot be missed.
  JournalStation(const std::string& root, const std::string& journal, const std::string& conninfo)
      : t(root) {
    heard = t.host.onPlantJournal.listen([this](const PlantJournalReport& r) {
      // sent adds up over the reports, while offline and problem hold only what the latest report
      // said. Tests therefore wait for a total, such as 5 after uploads of 2, 1 and 2 rows.
      sent += r.sent;
      offline = r.offline;
      problem = r.problem;
    });
    EXPECT_TRUE(t.host.openWriteJournal(journal));
    t.host.usePlantDatabase(conninfo, "");
  }
  // Runs the runtime until `done` holds; the worker needs no activation.
  bool until(const std::function<bool()>& done) {
    // Gives up after 20 seconds and returns whether the condition held. The fields are read
    // without a lock, so the reports have to arrive on the thread that runs the dispatcher.
    return t.host.dispatcher().runUntil(done, std::chrono::seconds(20));
  }
  // Declared before heard, so the subscription is destroyed before the host it listens to.
  TestHost t;
  Subscription heard;
  int sent = 0;
  std::string offline, problem;
};

// The values written equal the row numbers, so a row that is lost, doubled or out of order shows
// up in the list read back from the server.
TEST(PlantStation, TheJournalGoesToTheServerPromptlyInOrderEachRowOnceAcrossADownServer) {
  auto server = PgServer::startOwn();
  TempTree tree;
  std::filesystem::create_directories(tree.path("state"));
  const std::string db = server->createDatabase();
  auto admin = PgConnection::connect(server->conninfo(db));
  ASSERT_TRUE(admin) << admin.error().text();
  ASSERT_TRUE(initPlantSchema(**admin));
  const std::string journal = tree.path("state/journal.db");
  auto writer = WriteJournal::open(journal, Clock::real());
  ASSERT_TRUE(writer) << writer.error().text();
  // Appends through a WriteJournal of the test's own on the same file the station opens, so the
  // station has to find new rows in the file itself. The fields are time, machine, variable,
  // value, password level and result.
  auto write = [&](const std::string& value) {
    ASSERT_TRUE((*writer)->append({(*writer)->now().value(), "M1", "Ch1.M1_a", value, "3", "OK"}));
  };
  // Ordered by the server's id and not by station_seq, so the list shows the order of arrival.
  // Each entry is number:value, for example "3:3".
  auto onServer = [&] {
    std::vector<std::string> out;
    for (const auto& r :
         must((*admin)->query("SELECT station_seq, value FROM journal ORDER BY id")).rows)
      out.push_back(r[0].toString() + ":" + r[1].toString());
    return out;
  };

  write("1");
  write("2");
  {
    JournalStation a(tree.root.string(), journal, server->conninfo(db));
    // Both rows were in the file before the station existed, so starting it has to send what it
    // finds there.
    ASSERT_TRUE(a.until([&] { return a.sent == 2; }));
    EXPECT_EQ(onServer(), (std::vector<std::string>{"1:1", "2:2"}));
    // Written while the station runs: sent without any load of presets.
    write("3");
    ASSERT_TRUE(a.until([&] { return a.sent == 3; }));

    // Down: the rows stay in the station's file and go once it is back.
    admin->reset();
    // The admin connection has just been dropped and is made again only after the resume, so
    // onServer must not be called in between.
    server->halt();
    write("4");
    // Waits until an upload has failed, so that row 5 is written while the station already knows
    // the server is away and row 4 is still unsent.
    ASSERT_TRUE(a.until([&] { return !a.offline.empty(); }));
    write("5");
    server->resume();
    // The total goes from 3 to 5: rows 4 and 5, written during the outage, are sent with no
    // further call by the test.
    ASSERT_TRUE(a.until([&] { return a.sent == 5; }));
    // An outage is told in offline; problem is kept for rows the server does not accept.
    EXPECT_EQ(a.problem, "");
  }
  admin = PgConnection::connect(server->conninfo(db));
  ASSERT_TRUE(admin) << admin.error().text();
  // A restarted station sends what is missing, once, in order.
  write("6");
  // A new station object counts from 0, so a total of 1 means that only row 6 was sent and the
  // first five were recognised as already there.
  JournalStation b(tree.root.string(), journal, server->conninfo(db));
  ASSERT_TRUE(b.until([&] { return b.sent == 1; }));
  EXPECT_EQ(onServer(), (std::vector<std::string>{"1:1", "2:2", "3:3", "4:4", "5:5", "6:6"}));
  // Sent again by hand: nothing doubles.
  auto again = uploadJournal(**admin, journal);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->sent, 0);
  // Rows the server already holds are neither an error nor a problem; the upload finds nothing
  // left to send.
  EXPECT_EQ(again->problem, "");
  // With each row's hash of the station's chain, checked by the server.
  EXPECT_EQ(must((*admin)->query(
                     "SELECT count(*) FROM journal WHERE hash LIKE '2:%' AND length(hash) = 66"))
                .rows[0][0],
            Value::integer(6));

  // A row in the plant that is not the station's: told at the station.
  must((*admin)->execute("SET session_replication_role = replica"));
  // With session_replication_role set to replica, PostgreSQL skips ordinary triggers in this
  // session, so a row with the hash 'f' can be put in. The station name is copied from row 6 and
  // the number is 7, the one the station's next row will take.
  must(
      (*admin)->command("INSERT INTO journal (station, station_seq, time, hash) "
                        "SELECT station, 7, 't', 'f' FROM journal WHERE station_seq = 6"));
  // This row gets number 7 as well, but its content differs from what the server holds there. The
  // upload must tell this as a problem and not take the row as already sent.
  write("7");
  ASSERT_TRUE(b.until([&] { return !b.problem.empty(); }));
  EXPECT_NE(b.problem.find("(a foreign row)"), std::string::npos) << b.problem;
  // The host keeps the problem as well as reporting it, so it can be asked for later.
  EXPECT_EQ(b.t.host.plantJournalProblem(), b.problem);
}

// A station's trends sent on their worker while the recorder goes on
// writing: samples of the time the server is down stay in the state
// database and arrive once it is back, in order, each once.
TEST(PlantStation, TrendsWrittenWhileTheServerIsDownArriveOnceItIsBackEachOnce) {
  auto server = PgServer::startOwn();
  const std::string db = server->createDatabase();
  // The connection is a temporary and closes at the end of the statement, so none of the test's
  // own is open when the server is halted.
  ASSERT_TRUE(initPlantSchema(*must(PgConnection::connect(server->conninfo(db)))));
  TempTree tree;
  const std::string state = tree.path("state.db");
  auto store = TrendStore::open(state);
  ASSERT_TRUE(store) << store.error().text();
  // Starts 60 seconds in the past. The 13 samples are 0.1 seconds apart and span under 2 seconds,
  // so their times stay behind the real clock.
  WallMicros t = Clock::real().wallNow() - 60'000'000;
  int written = 0;
  // t and written go on across calls, so values run 1, 2, 3 and so on without gaps. The time given
  // to append is one step after the last sample.
  auto write = [&](int n) {
    std::vector<TrendStore::Row> rows;
    for (int i = 0; i < n; ++i, t += 100'000)
      rows.push_back({"Ch1.M1_a", {t, static_cast<double>(++written), true}});
    ASSERT_TRUE((*store)->append(rows, t));
  };
  // The reports come from the uploader's own thread here, with no dispatcher between, so the
  // fields need the mutex and the condition variable.
  struct Heard {
    std::mutex m;
    std::condition_variable cv;
    int sent = 0;
    std::string offline, problem;
    // The condition is checked with the mutex held, so it may read the fields but must not lock
    // again. After 20 seconds the result is whatever the condition says then.
    bool until(const std::function<bool()>& done) {
      std::unique_lock lock(m);
      return cv.wait_for(lock, std::chrono::seconds(20), done);
    }
  } heard;
  auto report = [&heard](const PlantUploadReport& r) {
    {
      std::lock_guard lock(heard.m);
      heard.sent += r.sent;
      heard.offline = r.offline;
      heard.problem = r.problem;
    }
    // Notifies after the lock is released, so the woken test thread can take the mutex at once.
    heard.cv.notify_all();
  };
  // Connects anew on each call, as a connection from before the halt would be dead. Count,
  // distinct count and values come back as one string; a doubled sample would make the two counts
  // differ.
  auto onServer = [&] {
    auto c = PgConnection::connect(server->conninfo(db));
    return must(
               (*c)->query("SELECT concat_ws(' ', count(*), count(DISTINCT station_seq), "
                           "string_agg(value::TEXT, ',' ORDER BY station_seq)) FROM trend_samples"))
        .rows.at(0)
        .at(0)
        .toString();
  };
  auto upload =
      startTrendUploader(server->conninfo(db), state, report, std::chrono::milliseconds(50));
  write(3);
  ASSERT_TRUE(heard.until([&] { return heard.sent == 3; }));

  server->halt();
  write(4);
  // The outage has to be noticed before the next five samples are written, so that some are stored
  // before the failure is known and some after it.
  ASSERT_TRUE(heard.until([&] { return !heard.offline.empty(); }));
  write(5);
  server->resume();
  // 3 before the halt, 4 and 5 during it make 12. The test for exactly 12 would time out if
  // samples were sent twice and the total jumped past it.
  ASSERT_TRUE(heard.until([&] { return heard.sent == 12 && heard.offline.empty(); }));
  EXPECT_EQ(heard.problem, "");
  // Ends the first uploader before the next sample is written, so that this sample is left for the
  // second one.
  upload.reset();

  // A station started anew sends only what is new.
  write(1);
  upload = startTrendUploader(server->conninfo(db), state, report, std::chrono::milliseconds(50));
  // heard is shared by both uploaders, so the total goes on from 12. If the new one began from the
  // first sample, it would add 13 at once and not 1.
  ASSERT_TRUE(heard.until([&] { return heard.sent == 13; }));
  upload.reset();
  std::string values;
  for (int i = 1; i <= written; ++i) values += (i > 1 ? "," : "") + std::to_string(i);
  // written is 13 by now, so the string expected is "13 13 1,2,3" and so on up to 13.
  EXPECT_EQ(onServer(), "13 13 " + values);
}

// Rows not sent before the journal rotated are in the renamed file: they go
// with the next upload, in order, and a file sent whole is not sent again.
// An older station's rows (no hash, then the older chain) and the rows the
// station chains now after them, the first over a seal of the older ones:
// the server follows each by its rule and refuses what does not link.
TEST(PlantStation, TheServerFollowsAnOlderChainIntoTheNewOne) {
  auto server = PgServer::startOwn();
  TempTree tree;
  const std::string db = server->createDatabase();
  auto admin = PgConnection::connect(server->conninfo(db));
  ASSERT_TRUE(admin) << admin.error().text();
  ASSERT_TRUE(initPlantSchema(**admin));
  const std::string journal = tree.path("journal.db");
  // Opens and closes the journal on each call. The file is then free to be altered between calls,
  // and the second call has to link its rows to what the file holds by then.
  auto write = [&](int from, int to) {
    auto w = WriteJournal::open(journal, Clock::real());
    ASSERT_TRUE(w) << w.error().text();
    for (int i = from; i <= to; ++i)
      ASSERT_TRUE(
          (*w)->append({(*w)->now().value(), "M1", "Ch1.M1_a", std::to_string(i), "3", "OK"}));
  };
  write(1, 3);
  {
    auto rows = (*WriteJournal::openToRead(journal))->rows().value();
    auto file = SqliteFile::open(journal);
    ASSERT_TRUE(file);
    // The table's trigger refuses updates, so it has to go before the hashes can be replaced.
    must((*file)->execute("DROP TRIGGER operator_writes_no_update"));
    std::string previous;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Row 1 gets an empty hash, row 2 a link made from that empty hash and its own entry, and
      // row 3 a link made from row 2's.
      const std::string h = i == 0 ? std::string() : testing::olderLink(previous, rows[i].entry);
      must((*file)->run("UPDATE operator_writes SET hash = ?1 WHERE id = ?2",
                        {SqliteFile::Cell(h), SqliteFile::Cell(rows[i].id)}));
      previous = h;
    }
  }
  auto sent = uploadJournal(**admin, journal);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(sent->problem, "");
  EXPECT_EQ(sent->sent, 3);
  write(4, 5);
  // No broken row is found in the station's file either, so the chain across both rules holds at
  // the station before the server judges it.
  ASSERT_TRUE((*WriteJournal::openToRead(journal))->verify().value() == std::nullopt);
  sent = uploadJournal(**admin, journal);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(sent->problem, "");
  // Only rows 4 and 5 are left. The server has to accept row 4 although the hash before it was
  // made by the older rule.
  EXPECT_EQ(sent->sent, 2);

  // A row of the older rule after the new ones, and one whose link breaks.
  for (const char* hash : {"0000000000000000000000000000000000000000000000000000000000000000",
                           "2:0000000000000000000000000000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(hash);
    const std::string forged = tree.path("forged.db");
    // Each round starts from a fresh copy of the journal with its five good rows, so the forged
    // row can take id 6 both times and the journal itself stays as it was.
    std::filesystem::copy_file(journal, forged, std::filesystem::copy_options::overwrite_existing);
    {
      auto file = SqliteFile::open(forged);
      ASSERT_TRUE(file);
      must((*file)->run(
          "INSERT INTO operator_writes (id, time, machine, variable, value, password_level, "
          "result, hash) VALUES (6, 't', 'M1', 'Ch1.M1_a', '6', '3', 'OK', ?1)",
          {SqliteFile::Cell(std::string(hash))}));
    }
    auto refused = uploadJournal(**admin, forged);
    // The upload call itself succeeds; a refused row is told in problem, not as an error.
    ASSERT_TRUE(refused) << refused.error().text();
    EXPECT_NE(refused->problem.find("broken link"), std::string::npos) << refused->problem;
  }
}

TEST(PlantStation, RowsOfARotatedJournalFileGoToTheServerToo) {
  auto server = PgServer::startOwn();
  TempTree tree;
  const std::string db = server->createDatabase();
  auto admin = PgConnection::connect(server->conninfo(db));
  ASSERT_TRUE(admin) << admin.error().text();
  ASSERT_TRUE(initPlantSchema(**admin));
  const std::string journal = tree.path("journal.db");
  WriteJournal::Options small;
  // 24 KiB is small enough for 120 rows to need more than one file. The rotated files must still
  // be there at the upload, hence the high keep.
  small.maxBytes = 24 * 1024;
  small.keep = 100;
  auto writer = WriteJournal::open(journal, Clock::real(), small);
  ASSERT_TRUE(writer) << writer.error().text();
  for (int i = 1; i <= 120; ++i)
    ASSERT_TRUE((*writer)->append(
        {(*writer)->now().value(), "M1", "Ch1.M1_a", std::to_string(i), "3", "OK"}));
  // Without a rotation the rest would pass without testing anything about renamed files.
  ASSERT_GE(WriteJournal::series(journal).size(), 2u);
  auto sent = uploadJournal(**admin, journal);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(sent->problem, "");
  EXPECT_EQ(sent->sent, 120);
  ASSERT_TRUE((*writer)->append({(*writer)->now().value(), "M1", "Ch1.M1_a", "121", "3", "OK"}));
  auto more = uploadJournal(**admin, journal);
  ASSERT_TRUE(more) << more.error().text();
  EXPECT_EQ(more->problem, "");
  // The writer is still open and adds one row. If files already sent were sent again, the count
  // would be above 1.
  EXPECT_EQ(more->sent, 1);
  const auto rows =
      must((*admin)->query("SELECT station_seq, value FROM journal ORDER BY station_seq")).rows;
  // 120 rows and the one added later. Numbers run on across the files, so index 0 holds "1" and
  // index 120 holds "121".
  ASSERT_EQ(rows.size(), 121u);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i][1].toString(), std::to_string(i + 1));
}

// what labels the case in a failure, and said is the part of the error message that only this
// cause should give.
struct ConnectCase {
  const char* what;
  std::string conninfo;
  const char* said;
};

TEST(PlantStation, AWrongPasswordAndAnUnreachableServerAreToldApart) {
  PgServer& server = PgServer::shared();
  TempTree tree;
  // One line of a libpq password file: host, port, database, user and password, with * for any
  // database.
  tree.write("wrong-pass", "127.0.0.1:" + std::to_string(server.port()) +
                               ":*:morvantis_admin:not-the-password\n");
  // libpq ignores a password file that group or others may read. The first case would then fail
  // for a missing password and not for a wrong one.
  std::filesystem::permissions(
      tree.path("wrong-pass"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace);
  const std::string host = "host=127.0.0.1 user=morvantis_admin dbname=postgres ";
  const ConnectCase cases[] = {
      {"wrong password",
       host + "port=" + std::to_string(server.port()) + " passfile=" + tree.path("wrong-pass"),
       "refused the password of user 'morvantis_admin' (wrong password)"},
      {"no password", host + "port=" + std::to_string(server.port()) + " passfile=/nonexistent",
       "asks for a password and none was found"},
      {"nobody listening", host + "port=1", "cannot be reached within 3 s"},
      {"no such database",
       "host=127.0.0.1 user=morvantis_admin dbname=nothere port=" + std::to_string(server.port()) +
           " passfile=" + server.folder() + "/pgpass",
       "has no database 'nothere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = PgConnection::connect(c.conninfo);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.said), std::string::npos) << r.error().message;
    // Whatever the cause, the message also names the server, so a station's report tells which one
    // was tried.
    EXPECT_NE(r.error().message.find("PostgreSQL server 127.0.0.1:"), std::string::npos)
        << r.error().message;
  }

  // The station's load reports it under the procedure, naming the server.
  TestHost t(tree.root.string());
  t.host.usePlantDatabase(cases[0].conninfo, "");
  // A refused login gives 0 rows and one report under the load's name, with no message to the
  // operator.
  EXPECT_EQ(modul().presets.INI_Datenbank_Einlesen(kDatei, "M1", "alle"), 0);
  const auto d = descriptions(t, "INI_Datenbank_Einlesen");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("wrong password"), std::string::npos) << d[0];
  EXPECT_TRUE(t.rec.messages.empty());
}

TEST(PlantStation, TheSchemaIsMadeOnceAndANewerOneIsLeftAlone) {
  PgDatabaseForTest db;
  auto c = PgConnection::connect(db.conninfo());
  ASSERT_TRUE(c) << c.error().text();
  auto& conn = **c;
  // A database without the schema reads as version 0, which is a value and not an error.
  EXPECT_EQ(*plantSchemaVersion(conn), 0);
  // The second round meets a finished schema and has to succeed without changing its version.
  for (int i = 0; i < 2; ++i) {
    auto made = initPlantSchema(conn);
    ASSERT_TRUE(made) << made.error().text();
  }
  EXPECT_EQ(*plantSchemaVersion(conn), kPlantSchemaVersion);
  // Stands in for a schema made by a later program. initPlantSchema must refuse it and name both
  // sides, not take it down to its own version.
  must(conn.command("INSERT INTO morvantis_schema (version) VALUES ($1)", {Value::whole(99)}));
  auto refused = initPlantSchema(conn);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("holds schema version 99, newer than this program's"),
            std::string::npos)
      << refused.error().message;
  // The journal keeps its append-only rule on the server too.
  must(
      conn.command("INSERT INTO journal (station, station_seq, time) VALUES (current_user, 1, "
                   "'2026-01-01T00:00:00')"));
  // The refusal holds even for the login that made the schema, as these commands use the same
  // connection.
  for (const char* sql : {"UPDATE journal SET result = 'x'", "DELETE FROM journal"}) {
    auto done = conn.command(sql);
    ASSERT_FALSE(done) << sql << " went through";
    EXPECT_NE(done.error().message.find("append-only"), std::string::npos) << done.error().text();
  }
}

// A station's engine signs in as it is made, so that its first load does not
// wait for it, and its loads go through that one connection.
TEST(PlantStation, TheEngineConnectsAsItIsMadeAndLoadsThroughThatConnection) {
  PgDatabaseForTest db;
  auto admin = must(PgConnection::connect(db.conninfo()));
  ASSERT_TRUE(initPlantSchema(*admin));
  // Counts the sessions on this database other than the one asking. The filter on the database
  // keeps other tests' connections to the same server out of the number.
  const auto others = [&] {
    return must(admin->query("SELECT count(*)::INTEGER FROM pg_stat_activity WHERE datname = "
                             "current_database() AND pid <> pg_backend_pid()"))
        .rows[0][0]
        .toInt32();
  };
  ASSERT_EQ(others(), 0);
  PlantOptions o(Clock::real());
  o.conninfo = db.conninfo();
  auto engine = makePostgresqlEngine(std::move(o));
  // No load asked for yet.
  for (int i = 0; i < 1000 && others() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above waits up to 10 seconds, 1000 rounds of 10 ms, for the connection to appear with
  // no load requested. Exactly one is expected.
  EXPECT_EQ(others(), 1);
  auto database = engine->OpenDatabase("");
  auto rs = database->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
  EXPECT_TRUE(rs->EOF_());
  database->Close();
  // Still 1 after a load and a Close: the load opened no second connection, and closing the
  // database does not end the engine's.
  EXPECT_EQ(others(), 1);
}

// Roles belong to the whole server: on a new server, databases set up at the
// same moment must not trip over each other making the station role.
TEST(PlantStation, DatabasesOfANewServerAreSetUpAtTheSameMomentWithoutFailing) {
  // A server of its own is needed: on the shared one the station role may exist already, and then
  // no two setups would compete to make it.
  constexpr int kDatabases = 6;
  auto server = PgServer::startOwn();
  std::vector<std::string> names;
  std::vector<std::unique_ptr<PgConnection>> conns;
  for (int i = 0; i < kDatabases; ++i) {
    names.push_back(server->createDatabase());
    auto c = PgConnection::connect(server->conninfo(names.back()));
    ASSERT_TRUE(c) << c.error().text();
    conns.push_back(std::move(*c));
  }
  // The latch lets go only when all six threads have arrived, so the setups start together. The
  // connections are made beforehand, so their cost does not spread the starts.
  std::latch go(kDatabases);
  // One slot for each thread, so no lock is needed; the slots are read only after the threads are
  // joined.
  std::vector<std::string> errors(kDatabases);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDatabases; ++i)
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      auto made = initPlantSchema(*conns[i]);
      if (!made) errors[i] = made.error().text();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kDatabases; ++i) {
    EXPECT_EQ(errors[i], "") << "database " << names[i];
    EXPECT_EQ(*plantSchemaVersion(*conns[i]), kPlantSchemaVersion);
  }
}

}  // namespace
}  // namespace morvantis::test
