// The station's event list: fed where the host hears what happened, kept in
// a real SQLite file across restarts, bounded, acknowledged; alarm rules
// raised and cleared on a clock the test moves.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "panel/morvantis.h"
#include "persistence/persistence_fixture.h"
#include "project/project.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/alarms/alarm_engine.h"
#include "station/alarms/alarm_events.h"
#include "station/alarms/alarm_inputs.h"
#include "station/events/event_log.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

using namespace std::chrono_literals;
using Kind = Event::Kind;

// 2026-12-24T12:00:00Z: a fixed wall time, so that stamps are known; the
// manual clocks read it at zero.
constexpr WallMicros kNoon = 1'798'113'600'000'000;
// Takes any finer or coarser chrono literal down to the microsecond count that event times use, so
// 2s becomes 2'000'000.
constexpr WallMicros micros(std::chrono::microseconds d) {
  return d.count();
}

// Unwraps the result, or fails the test with the error text and returns null. It cannot stop the
// caller, so callers that go on to use the log assert on it.
std::unique_ptr<EventLog> opened(Result<std::unique_ptr<EventLog>> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  return r ? std::move(*r) : nullptr;
}

// A host with its write journal and event log in a temporary tree, and a panel for machine M1 on
// top. The host and the log share the manual clock, so entry times can be computed from the
// advances.
class Events : public ::testing::Test {
 protected:
  // Both files are opened before a test acts; what the host does earlier would not be listed. The
  // store values describe a line with M1 as its one machine and as the current one, which is where
  // entries get their machine from.
  Events() : t(tree.root.string(), clock), panel(t.host) {
    panel.ocxName = "Morvantis";
    panel.maschinenBez = "M1";
    EXPECT_TRUE(t.host.openWriteJournal(tree.path("journal.db")));
    EXPECT_TRUE(t.host.openEventLog(db(), {}));
    t.host.store().set(names::kAktuelleMaschine, Value::integer(1));
    t.host.store().set(names::kPasswort, Value::integer(3));
    t.host.store().set(names::kMaschinenanzahl, Value::integer(1));
    t.host.store().set(names::maschinenbez(1), Value("M1"));
  }
  std::string db() const { return tree.path("state/state.db"); }
  // Each kind's entries, newest first.
  std::vector<const Event*> of(EventLog& log, Kind k) { return log.newestFirst({k, {}}); }

  // The order of these members matters: t is built from tree and clock, and panel from t, and they
  // are destroyed in reverse.
  TempTree tree;
  testing::ManualClock clock{kNoon};
  TestHost t;
  Morvantis panel;
};

// Produces seven entries of six kinds by the ways the host itself uses, then checks them twice: in
// the running log and in one opened anew from the same file.
TEST_F(Events, EachKindAppearsOnceSurvivesARestartAndKeepsWhoAcknowledged) {
  // A report of the panel, a message box, a write taken and one refused,
  // a limit stored, a sign-in, a PLC link lost and back.
  double code = 53;
  std::string description = "Datei fehlt", source = "Morvantis";
  // The part after "###" becomes the entry's source, Werteanzeigen, and the code is put behind the
  // text as "(53)".
  t.host.createErrorService()->ErrMessage(code, description, source, "a ### Werteanzeigen", true);
  clock.advance(1s);
  t.host.messageBox("Bild fehlt: x.bmp", "Morvantis");
  // Setpoint 4 is made to refuse writes; setpoint 3 still takes them.
  t.faults->failWrites(names::sollwert("M1", 4), true);
  auto access = t.host.createVariableAccess();
  // The old value must be known in the store for the entry to read "7 → 20".
  t.host.store().set(names::sollwert("M1", 3), Value::integer(7));
  access->VariableSchreiben(names::sollwert("M1", 3), Value::integer(20));
  EXPECT_ANY_THROW(access->VariableSchreiben(names::sollwert("M1", 4), Value::integer(30)));
  std::vector<PresetRow> presets;
  for (int k = 1; k <= 6; ++k)
    presets.push_back(row("M1", names::sollwert("M1", k), 0, 255, 0, 255, 1));
  // The limits are read from this database by IniLesen(), so it has to exist before that call. All
  // six setpoints start with 0 to 255.
  makePresets(tree.path("Morvantis/Morvantis.mdb"), presets);
  panel.IniLesen();
  panel.aktuellesSoll = 4;
  panel.IniEingabe().setMin(10);
  // The maximum and the pass stay as the preset has them, so the minimum is the one difference,
  // and the entry reads "Min: 0 → 10".
  panel.IniEingabe().setMax(255);
  panel.IniEingabe().setPass(1);
  panel.IniEingabe_EingabeFertig();
  WriteJournal::Entry signIn;
  signIn.action = WriteJournal::kSignIn;
  signIn.user = "anna";
  signIn.result = "OK";
  // The sign-in is appended to the write journal only; the event log gets its entry from there.
  EXPECT_TRUE(t.host.journal()->append(signIn));

  SimulatedPlcConfig config;
  SimulatedMachine m1;
  m1.designation = "M1";
  config.machines = {m1};
  config.pace = 0ms;
  // The simulated line must not lose its link by itself, as one link entry is expected: the one
  // caused below.
  config.linkDropEvery = 0;
  auto plc = std::make_shared<SimulatedPlc>(config, t.host.dispatcher());
  t.host.connect(plc);
  clock.advance(1s);
  plc->setLinkDown(0, true);
  // The link change reaches the host through the dispatcher, so nothing is listed until the
  // pending work has run.
  t.host.dispatcher().runPending();
  // A lost link is a condition that lasts. Its return closes the same entry instead of adding a
  // second one.
  EXPECT_TRUE(t.host.events()->ongoing(JournalEvents::linkCondition("M1")));
  clock.advance(5s);
  plc->setLinkDown(0, false);
  t.host.dispatcher().runPending();
  t.host.disconnect();

  // count is the number of entries of the kind; the other columns describe the newest of them. For
  // writes that is the refused one, setpoint 4.
  struct Case {
    Kind kind;
    std::size_t count;
    std::string machine, source, text;
    bool alarm;
  };
  const Case cases[] = {
      {Kind::Report, 1, "M1", "Werteanzeigen", "Datei fehlt (53)", true},
      {Kind::Message, 1, "M1", "Morvantis", "Bild fehlt: x.bmp", false},
      {Kind::Write, 2, "M1", "mM1_st_aus_soll_2", "", true},
      {Kind::Limit, 1, "M1", names::sollwert("M1", 4), "Min: 0 \u2192 10", false},
      {Kind::SignIn, 1, "", "anna", "sign-in", false},
      {Kind::Link, 1, "M1", "", "", true},
  };
  // The first pass also acknowledges, so the second finds that acknowledgement in the file.
  // Swapping the passes would change the counts expected below.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run ? "after a restart" : "as it happened");
    // The host's own log stays open; this is a second one on the same file.
    std::unique_ptr<EventLog> again = run ? opened(EventLog::open(db(), clock)) : nullptr;
    EventLog& log = run ? *again : *t.host.events();
    // One each of report, message, limit, sign-in and link, and two writes.
    EXPECT_EQ(log.events().size(), 7u);
    for (const Case& c : cases) {
      SCOPED_TRACE(Event::word(c.kind));
      const auto found = of(log, c.kind);
      ASSERT_EQ(found.size(), c.count);
      const Event& e = *found.front();
      EXPECT_EQ(e.machine, c.machine);
      EXPECT_EQ(e.alarm, c.alarm);
      // The source of a link entry is left open by this test.
      if (c.kind != Kind::Link) {
        EXPECT_EQ(e.source, c.source);
      }
      if (!c.text.empty()) {
        EXPECT_NE(e.text.find(c.text), std::string::npos) << e.text;
      }
    }
    // The refused write is the alarm, the one taken is not; it shows old and new.
    EXPECT_FALSE(of(log, Kind::Write)[1]->alarm);
    EXPECT_EQ(of(log, Kind::Write)[1]->text, "7 \u2192 20");
    EXPECT_EQ(of(log, Kind::Report)[0]->time, kNoon);
    const Event& link = *of(log, Kind::Link)[0];
    // The clock moved 1 s after the report and 1 s before the loss, so the link went at 2 s; 5 s
    // more give the return at 7 s.
    EXPECT_EQ(link.time, kNoon + micros(2s));
    ASSERT_TRUE(link.until);
    EXPECT_EQ(*link.until, kNoon + micros(7s));
    // Report, refused write and link lost wait for acknowledging.
    EXPECT_EQ(log.unacknowledgedAlarms(), run ? 2 : 3);
    if (run == 0) {
      clock.advance(1min);
      ASSERT_TRUE(log.acknowledge({of(log, Kind::Report)[0]->id}, "anna"));
      // Acknowledged again later by another: the first stays on record.
      clock.advance(1min);
      // Acknowledging again succeeds, although it changes nothing on record.
      ASSERT_TRUE(log.acknowledge({of(log, Kind::Report)[0]->id}, "ben"));
    }
    const Event& report = *of(log, Kind::Report)[0];
    ASSERT_TRUE(report.acknowledged());
    EXPECT_EQ(report.ackedBy, "anna");
    // Anna came one minute after the 7 s already passed; Ben's try came a minute later still.
    EXPECT_EQ(*report.ackedAt, kNoon + micros(7s + 1min));
  }
}

// A write's journal row and its event row carry one time, the host's clock's,
// in memory and as both files store it.
TEST_F(Events, AWritesJournalRowAndEventRowCarryTheSameTime) {
  // Makes the second case a refused write, so a failure is shown to get the same time in both
  // places as a success.
  t.faults->failWrites(names::sollwert("M1", 4), true);
  auto access = t.host.createVariableAccess();
  struct Case {
    int setpoint;
    std::chrono::milliseconds after;  // since the case before
    const char* time;
  };
  // The times add up: 1.250 s, then 2.001 s more make 3.251 s, then a minute more. The odd
  // milliseconds would show a stamp that was rounded or taken from another clock.
  const Case cases[] = {{3, 1250ms, "2026-12-24T12:00:01.250Z"},
                        {4, 2001ms, "2026-12-24T12:00:03.251Z"},  // refused by the PLC
                        {3, 1min, "2026-12-24T12:01:03.251Z"}};
  for (const Case& c : cases) {
    clock.advance(c.after);
    // The refusal of the second case is expected here and swallowed, because the rows it leaves
    // are what is compared.
    try {
      access->VariableSchreiben(names::sollwert("M1", c.setpoint), Value::integer(20));
    } catch (const Failure&) {
    }
  }
  // Event rows wait in memory, so the clock has to pass the writing interval and tick() has to run
  // before the file is read.
  clock.advance(EventLog::kWriteEvery);
  ASSERT_TRUE(t.host.events()->tick());
  const auto journal = t.host.journal()->rows();
  ASSERT_TRUE(journal) << journal.error().text();
  auto stored = SqliteFile::open(db());
  ASSERT_TRUE(stored) << stored.error().text();
  const auto eventRows = must((*stored)->rows("events", {"time"}));
  const std::vector<const Event*> events = of(*t.host.events(), Kind::Write);
  ASSERT_EQ(journal->size(), std::size(cases));
  ASSERT_EQ(events.size(), std::size(cases));
  ASSERT_EQ(eventRows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].time);
    EXPECT_EQ((*journal)[i].entry.time, cases[i].time);
    // The list comes newest first and the journal and the file oldest first, so the index is
    // turned round: case 0 is events[2].
    EXPECT_EQ(formatWallTime(events[std::size(cases) - 1 - i]->time, 3), cases[i].time);
    EXPECT_EQ(eventRows[i].values[0].toString(), cases[i].time);
  }
}

// What the operator did once is one entry: the writes of one transfer the
// PLC refused are one alarm naming each field, a value written unchanged is
// none, the same message asked for again is counted on its entry; a write
// refused later, or another message, is an entry of its own.
TEST_F(Events, OneTransferRefusedIsOneAlarmAndARepeatedMessageIsCounted) {
  auto access = t.host.createVariableAccess();
  // Setpoints 1 and 2 refuse, and 3 is left to take its write.
  for (int k : {1, 2}) t.faults->failWrites(names::sollwert("M1", k), true);
  t.host.store().set(names::sollwert("M1", 3), Value::integer(7));
  for (int k : {1, 2})
    EXPECT_ANY_THROW(access->VariableSchreiben(names::sollwert("M1", k), Value::integer(30)));
  // The store already holds 7, so this write changes nothing and gives no entry.
  access->VariableSchreiben(names::sollwert("M1", 3), Value::integer(7));
  for (int i = 0; i < 3; ++i) t.host.messageBox("Picture 'x.gif' can not be loaded !", "");
  t.host.messageBox("another", "");
  // The pause ends the first transfer. Without it the next refusal would join the entry of the
  // first two.
  clock.advance(5s);
  EXPECT_ANY_THROW(access->VariableSchreiben(names::sollwert("M1", 1), Value::integer(31)));

  EventLog& log = *t.host.events();
  const auto writes = of(log, Kind::Write);
  ASSERT_EQ(writes.size(), 2u);
  // Newest first, so index 1 is the earlier entry; the two refused fields are joined into its
  // source.
  EXPECT_EQ(writes[1]->source, "mM1_st_ein_soll_1, mM1_st_ein_soll_2");
  EXPECT_TRUE(writes[1]->alarm);
  EXPECT_EQ(writes[0]->source, "mM1_st_ein_soll_1");
  const auto messages = of(log, Kind::Message);
  ASSERT_EQ(messages.size(), 2u);
  // The count covers the first showing too: three calls give 3×.
  EXPECT_EQ(messages[1]->text, "Picture 'x.gif' can not be loaded !  (3\u00d7)");
  EXPECT_EQ(messages[0]->text, "another");
  // The two refused transfers; messages do not ask to be acknowledged.
  EXPECT_EQ(log.unacknowledgedAlarms(), 2);
}

// The cases run one after another on the same file, so each starts with what the one before kept.
TEST(EventBound, TheOldestGoFirstAndTheirNumberIsKept) {
  TempTree tree;
  testing::ManualClock clock{kNoon};
  const std::string db = tree.path("state.db");
  struct Case {
    std::size_t capacity;
    int added;
    std::vector<std::string> kept;  // oldest first
    std::int64_t dropped;
  };
  // In the last case a bound of 2 on a list holding 3, 4 and 5 drops 3, and adding 6 drops 4,
  // which makes 4 dropped since the file was new.
  const Case cases[] = {{3, 2, {"1", "2"}, 0},
                        {3, 3, {"3", "4", "5"}, 2},  // two more: 1 and 2 go
                        {2, 1, {"5", "6"}, 4}};      // a smaller bound on reopening
  // Counts on across the cases, so a text tells which entry it was.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity * 100 + static_cast<std::size_t>(c.added));
    auto log = opened(EventLog::open(db, clock, {c.capacity}));
    ASSERT_TRUE(log);
    for (int i = 0; i < c.added; ++i) {
      Event e;
      e.text = std::to_string(++n);
      ASSERT_TRUE(log->add(e));
    }
    // The first pass looks at the log that took the entries, the second at one read back from the
    // file.
    for (int reopened = 0; reopened < 2; ++reopened) {
      std::vector<std::string> texts;
      for (const Event& e : log->events()) texts.push_back(e.text);
      EXPECT_EQ(texts, c.kept);
      EXPECT_EQ(log->dropped(), c.dropped);
      log.reset();  // it writes what waits as it closes
      // A wider bound than before, so entries are not missing just because the reopened log cut
      // them off again. It also shows that the number dropped is stored.
      log = opened(EventLog::open(db, clock, {c.capacity + 10}));
    }
  }
}

// A failed write must not lose entries: they stay in memory, the caller gets the error, and a
// later flush() writes them.
TEST(EventBound, AnEntryTheFileCannotTakeStaysListedAndTheErrorNamesTheFile) {
  TempTree tree;
  testing::ManualClock clock{kNoon};
  const std::string db = tree.path("state.db");
  auto log = opened(EventLog::open(db, clock));
  ASSERT_TRUE(log);
  // The file refuses new rows, as a full disk would.
  auto other = SqliteFile::open(db);
  ASSERT_TRUE(other);
  // Inserts are refused by a trigger set over a second connection, so the log meets an ordinary
  // SQLite error while the file stays readable.
  must((*other)->execute(
      "CREATE TRIGGER full BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
  Event e;
  e.text = "while locked";
  ASSERT_TRUE(log->add(e));  // it waits for the file
  clock.advance(EventLog::kWriteEvery);
  // The interval has passed, so this add tries to write what waits and reports the failure. The
  // entry is in the list all the same, as the size of 2 below shows.
  auto added = log->add(e);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find(db), std::string::npos) << added.error().text();
  ASSERT_EQ(log->events().size(), 2u);
  // False means that the file did not take it. The entry counts as acknowledged in the list at
  // once, and the name waits with the rest.
  const auto acknowledged = log->acknowledge({log->events().back().id}, "anna");
  EXPECT_FALSE(acknowledged);
  EXPECT_TRUE(log->events().back().acknowledged());
  // The file takes rows again: what waited is written, nothing lost.
  must((*other)->execute("DROP TRIGGER full"));
  ASSERT_TRUE(log->flush());
  const auto rows = must((*other)->rows("events", {"text", "acked_by"}));
  ASSERT_EQ(rows.size(), 2u);
  // The second row already carries the acknowledgement made while the file refused rows.
  EXPECT_EQ(rows[1].values[1].toString(), "anna");
}

// Changes wait for the file up to a second and go in together; the earlier
// entries of a full list join once read, the header's count known before.
TEST(EventWrites, ChangesWaitASecondAndEarlierEntriesJoinOnceRead) {
  TempTree tree;
  testing::ManualClock clock{kNoon};
  const std::string db = tree.path("state.db");
  // Opens the file anew for each count, so it sees what is really stored and not what the log
  // holds in memory.
  const auto stored = [&] {
    auto file = SqliteFile::open(db);
    return file ? must((*file)->rows("events", {"text", "until"})).size() : 0u;
  };
  {
    // A bound of 3 with four entries added lets the last steps also show how dropping reaches the
    // file.
    auto log = opened(EventLog::open(db, clock, {3}));
    ASSERT_TRUE(log);
    struct Step {
      std::chrono::milliseconds after;
      const char* what;  // "add", "end" or "tick"
      std::size_t rows;  // in the file afterwards
    };
    // The first change starts the second: at 999 ms nothing is stored, at 1000 ms entry 1 goes in
    // together with its end. Then an add at once waits, and the next, 1 s later, writes both,
    // giving 3 rows. Entry 4 pushes 1 out of the list, and when it is written one row comes and
    // one goes, so 3 remain.
    const Step steps[] = {{0ms, "add", 0}, {400ms, "end", 0}, {599ms, "tick", 0}, {1ms, "tick", 1},
                          {0ms, "add", 1}, {1s, "add", 3},    {0ms, "add", 3},    {1s, "tick", 3}};
    int n = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE(n);
      clock.advance(s.after);
      const std::string what = s.what;
      if (what == "add") {
        Event e;
        e.alarm = true;
        e.kind = Kind::Alarm;
        e.text = std::to_string(++n);
        // Conditions are named "c1", "c2" and so on; the end step refers to the first of them.
        ASSERT_TRUE(log->begin("c" + e.text, e));
      } else if (what == "end") {
        ASSERT_TRUE(log->end("c1"));
      } else {
        ASSERT_TRUE(log->tick());
      }
      EXPECT_EQ(stored(), s.rows);
    }
    EXPECT_EQ(log->dropped(), 1);
  }
  // The reader posts from its thread.
  std::mutex mutex;
  // Collects what the log posts instead of running it, so the test decides when the earlier
  // entries join. The mutex is needed because the posting comes from the reader's thread.
  std::vector<std::function<void()>> posted;
  const auto waiting = [&] {
    std::lock_guard lock(mutex);
    return posted.size();
  };
  // With a function to post through, opening does not wait for the stored entries; they are handed
  // over later as a piece of work.
  auto log = opened(EventLog::open(db, clock, {3}, [&](std::function<void()> f) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(f));
  }));
  ASSERT_TRUE(log);
  int heard = 0;
  auto listening = log->onChanged.listen([&] { ++heard; });
  // Entries 2, 3 and 4 are still unacknowledged. Their number is known although the entries have
  // not joined yet.
  EXPECT_EQ(log->unacknowledgedAlarms(), 3);
  Event e;
  e.text = "new";
  // Added before the earlier entries have joined, so the joining has to put them in front of it
  // and not behind.
  ASSERT_TRUE(log->add(e));
  // Gives the reader up to 500 * 10 ms = 5 s of real time, as the manual clock does not move its
  // thread.
  for (int i = 0; i < 500 && waiting() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(waiting(), 1u);
  // Forgets what the add raised, so the next check counts the joining alone.
  heard = 0;
  // Runs the joining on the test's thread. Four entries meet a bound of 3, so 2 goes: the second
  // dropped, and the unacknowledged ones fall from 3 to 2, since "new" is no alarm.
  posted[0]();
  EXPECT_EQ(heard, 1);
  std::vector<std::string> texts;
  for (const Event& kept : log->events()) texts.push_back(kept.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"3", "4", "new"}));
  EXPECT_EQ(log->unacknowledgedAlarms(), 2);
  EXPECT_EQ(log->dropped(), 2);
}

// Follows a value from the store through AlarmInputs into the engine and from there, as state
// changes, into the event list. Each step moves the clock first, so an entry carries the time of
// the value that caused it.
TEST(Alarms, EachStateChangeOfARuleIsAnEntryAtItsTime) {
  TempTree tree;
  testing::ManualClock clock{kNoon};
  auto log = opened(EventLog::open(tree.path("state.db"), clock));
  ASSERT_TRUE(log);
  VariableStore store;
  const std::string bitVar = "Ch1.M2_T_status<.mM2_st_ein_ist_2>";
  const std::string byteVar = "Ch1.M1_T_status<.mM1_st_mer_ist_1>";
  // An empty value stands for a variable not received yet.
  store.set(bitVar, Value());
  store.set(byteVar, Value::integer(0));
  // The first rule watches bit 4, the value 0x10. The second has no bit and is on for a value
  // other than zero, as 5 shows.
  std::vector<AlarmRule> rules = {
      {bitVar, 4, {{"en", "Motor overload"}, {"de", "Motor \u00fcberlastet"}}},
      {byteVar, std::nullopt, {{"en", "Flags set"}}}};
  AlarmEngine engine(rules, {"M1", "M2"}, {}, clock);
  AlarmInputs inputs(store, engine, clock, {});
  // German is asked for. The second rule has no German text, and its English one is used.
  const auto words = AlarmEvents::plain("de");
  // takeChanges() hands over what has happened since the last call, so a step without a change
  // adds no entry.
  auto record = [&] { ASSERT_TRUE(AlarmEvents::add(*log, engine, engine.takeChanges(), words)); };
  // An alarm that has returned but waits for its acknowledgement is not active.
  auto anyActive = [&] { return alarmActive(engine.state(0)) || alarmActive(engine.state(1)); };

  struct Step {
    std::chrono::seconds after;
    const std::string* var;
    Value value;
    bool active;  // any rule on afterwards
  };
  // The delays add up to 1, 2, 3, 4, 7, 8, 10 and 11 s. Eight steps give five entries: 0x0F lacks
  // bit 4, 0x30 still has it, and the empty value leaves the state alone.
  const Step steps[] = {
      {1s, &bitVar, Value::integer(0x0F), false},  // other bits only
      {1s, &bitVar, Value::integer(0x10), true},   // raised at 2 s
      {1s, &bitVar, Value::integer(0x30), true},   // still on: no second entry
      {1s, &bitVar, Value(), true},                // not received: unchanged
      {3s, &bitVar, Value::integer(0x20), false},  // returned at 7 s
      {1s, &byteVar, Value::integer(5), true},     // raised at 8 s
      {2s, &byteVar, Value::integer(0), false},    // returned at 10 s
      {1s, &bitVar, Value::integer(0x10), true},   // raised again at 11 s
  };
  for (const Step& s : steps) {
    clock.advance(s.after);
    store.set(*s.var, s.value);
    record();
    EXPECT_EQ(anyActive(), s.active);
  }
  struct Expected {
    std::string machine, text;
    std::chrono::seconds at;
  };
  const Expected expected[] = {
      {"M2", "Motor \u00fcberlastet: unacknowledged (activated)", 2s},
      {"M2", "Motor \u00fcberlastet: returned unacknowledged (returned)", 7s},
      {"M1", "Flags set: unacknowledged (activated)", 8s},
      {"M1", "Flags set: returned unacknowledged (returned)", 10s},
      {"M2", "Motor \u00fcberlastet: unacknowledged (activated)", 11s}};
  ASSERT_EQ(log->events().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Event& e = log->events()[i];
    EXPECT_EQ(e.kind, Kind::Alarm);
    // A record: the engine, not the list, asks for the acknowledgement.
    EXPECT_FALSE(e.alarm);
    EXPECT_EQ(e.machine, expected[i].machine);
    EXPECT_EQ(e.text, expected[i].text);
    // Rule 0 is the one on M2, so the machine is enough to find the rule.
    EXPECT_EQ(e.source, rules[e.machine == "M2" ? 0 : 1].source());
    EXPECT_EQ(e.time, kNoon + micros(expected[i].at));
  }
  // Who acknowledged is in the entry.
  ASSERT_TRUE(engine.acknowledge(0, "anna"));
  record();
  EXPECT_EQ(log->events().back().text, "Motor \u00fcberlastet: acknowledged (anna: acknowledged)");
}

// Messages begin with file, line and column, so an engineer can go straight to the place. The
// expected positions depend on the exact layout of the text built here.
TEST(Alarms, MistakesInTheProjectsRulesNameFileLineAndWhatWasExpected) {
  TempTree tree;
  tree.write("de.json", "{\"texts\": {}}");
  tree.write("en.json", "{\"texts\": {}}");
  std::filesystem::create_directories(tree.root / "tree");
  const std::string head =
      "{\n  \"tree\": \"tree\",\n"
      "  \"machines\": [ { \"designation\": \"M1\" } ],\n"
      "  \"languages\": { \"de\": \"de.json\", \"en\": \"en.json\" },\n"
      "  \"plc\": { \"simulated\": {} },\n"
      "  \"alarms\": [\n";
  struct Case {
    std::string alarms, error;  // error empty: accepted
  } cases[] = {
      {"{ \"var\": \"Ch1.M1_x\", \"bit\": 3, \"text\": { \"de\": \"T\", \"en\": \"T\" } }", ""},
      {"{ \"var\": \"Ch1.M1_x\", \"text\": { \"en\": \"T\" } }", ""},
      {"{ \"var\": \"Ch1.M1_x\", \"bit\": 8, \"text\": { \"en\": \"T\" } }",
       ":7:26: \"bit\": a whole number from 0 to 7 expected"},
      {"{ \"var\": \"\", \"text\": { \"en\": \"T\" } }", ":7:7: \"var\": a text expected"},
      {"{ \"var\": \"Ch1.M1_x\",\n \"text\": { \"fr\": \"T\" } }",
       ":8:12: \"fr\": a language of the project (\"de\", \"en\") expected"},
      {"{ \"var\": \"Ch1.M1_x\", \"text\": {} }",
       ":7:26: \"text\": an object of language codes and texts expected"},
      {"{ \"var\": \"Ch1.M1_x\", \"bits\": 2, \"text\": { \"en\": \"T\" } }",
       ":7:26: unknown key \"bits\"; did you mean \"bit\"?"},
      {"3", ":7:5: \"alarms\": every alarm is an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarms);
    tree.write("project.json", head + "    " + c.alarms + "\n  ]\n}\n");
    auto p = loadProject(tree.path("project.json"));
    if (c.error.empty()) {
      ASSERT_TRUE(p) << p.error().text();
      ASSERT_EQ(p->alarms.size(), 1u);
      EXPECT_EQ(p->alarms[0].var, "Ch1.M1_x");
      continue;
    }
    ASSERT_FALSE(p);
    // The error starts with a colon because the path of the file is put directly before it.
    EXPECT_NE(p.error().text().find(tree.path("project.json") + c.error), std::string::npos)
        << p.error().text();
  }
}

// Times as the list stores them, and what else a stored row may hold: a
// day or an hour beyond its range carries over, anything not a time is none.
struct TimeCase {
  // The text as a stored row may hold it, well formed or not.
  const char* text;
  std::optional<std::int64_t> ms;  // since the epoch
};

// The carried-over rows are worked out like this: February 2025 has 28 days, so its 30th is two
// days past the end, 2 March.
const TimeCase kTimes[] = {
    {"2026-12-24T17:30:05.123Z", 1798133405123},
    {"1970-01-01T00:00:00.000Z", 0},
    {"2024-02-29T23:59:59.999Z", 1709251199999},
    {"2025-02-30T00:00:00.000Z", 1740873600000},  // 2 March
    {"2026-12-24T24:00:00.000Z", 1798156800000},  // midnight after
    {"2026-13-01T00:00:00.000Z", 1798761600000},  // January of the next year
    {" 2026-12-24T17:30:05.123Z", 1798133405123},
    {"2026-12-24T17:30:05Z", std::nullopt},
    {"2026-12-24T17:30:05.123Zx", std::nullopt},
    {"2026-12-24 17:30:05.123Z", std::nullopt},
    {"", std::nullopt},
};

TEST(EventTimes, ReadAsWrittenAndCarriedOverAsBefore) {
  for (const TimeCase& c : kTimes) {
    const auto t = readWallStamp(c.text);
    // Asserted, so that the values are read just where both sides have one.
    ASSERT_EQ(t.has_value(), c.ms.has_value()) << c.text;
    if (!t) continue;
    // readWallStamp() gives microseconds and the table holds milliseconds.
    EXPECT_EQ(*t / 1000, *c.ms) << c.text;
    if (std::string(c.text) == formatWallTime(*t, 3)) continue;
    // A carried-over time or one with a leading blank is written differently from how it was read.
    // Its normal form must still mean the same instant.
    EXPECT_EQ(readWallStamp(formatWallTime(*t, 3)), t) << c.text;
  }
}

// A journal row's value, when a sign-in carries one, is put in brackets behind the user, and a
// sign-in without it shows the user alone. The acknowledge action gives no event.
TEST(JournalEventsOfRows, RowsFromTheWebNameWhereTheyCameFromAndAnAcknowledgementIsNoEntry) {
  struct Case {
    const char* action;
    std::string value;
    bool entry;
    std::string source;
  };
  const Case cases[] = {
      {WriteJournal::kSignIn, "", true, "anna"},
      {WriteJournal::kSignIn, "web 10.0.0.5", true, "anna (web 10.0.0.5)"},
      {WriteJournal::kFailedSignIn, "web 10.0.0.5", true, "anna (web 10.0.0.5)"},
      {WriteJournal::kAcknowledge, "web 10.0.0.5", false, ""},
  };
  JournalEvents events;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.value);
    WriteJournal::Entry row;
    row.action = c.action;
    row.user = "anna";
    row.value = c.value;
    row.result = "OK";
    const auto e = events.eventOf(row);
    // Asserted before the source is compared, as a row without an event has none.
    ASSERT_EQ(e.has_value(), c.entry);
    if (e) {
      EXPECT_EQ(e->source, c.source);
    }
  }
}

}  // namespace
}  // namespace morvantis::test
