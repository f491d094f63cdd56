// The bit history: what a simulated PLC set at known times, as the ring, the
// state database and both exports tell it afterwards; the bounds; the times.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "panel/names.h"
#include "persistence/persistence_fixture.h"
#include "platform/wall_time.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "runtime/dispatcher.h"
#include "station/history/history_export.h"
#include "station/history/history_recorder.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/history_readers.h"
#include "tests/support/manual_clock.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

using namespace std::chrono_literals;
using morvantis::testing::ManualClock;

// 2026-12-24T12:00:00Z
const auto kNoon = std::chrono::sys_days(std::chrono::year(2026) / 12 / 24) + 12h;
const WallMicros kNoonMicros =
    std::chrono::duration_cast<std::chrono::microseconds>(kNoon.time_since_epoch()).count();

std::optional<ByteChange> ringAt(const HistoryRing& ring, int m, int b, WallMicros t) {
  const ByteChange* c = ring.at(m, b, t);
  return c ? std::optional(*c) : std::nullopt;
}

// A simulated line of two machines that cycles only when told, on a clock
// the test moves; what its PLC held after each cycle is noted with the time.
struct Line {
  struct Seen {
    WallMicros time;
    std::array<std::array<ByteChange, kStatusBytes>, 2> bytes;
  };

  explicit Line() {
    SimulatedPlcConfig config;
    config.machines = {{"M1"}, {"M2"}};
    config.pace = 0ms;
    config.linkDropEvery = 7;
    plc = std::make_shared<SimulatedPlc>(config, dispatcher);
    store.attach(plc);
  }
  ~Line() { plc->stop(); }

  std::unique_ptr<HistoryRecorder> record(std::unique_ptr<HistoryStore> file) {
    HistoryRecorder::Config c;
    clock.setWallAtZero(
        std::chrono::duration_cast<std::chrono::microseconds>(wallStart.time_since_epoch())
            .count());
    c.flushEvery = 1s;
    auto r = HistoryRecorder::start(store, {"M1", "M2"}, clock, c, std::move(file));
    EXPECT_TRUE(r) << r.error().text();
    return std::move(*r);
  }
  void start() { static_cast<PlcChannel&>(*plc).start(store); }

  // One PLC cycle 100 ms after the last; `down`: machine 2's link is down.
  void cycle(bool down = false) {
    clock.advance(100ms);
    plc->setLinkDown(1, down);
    plc->step();
    dispatcher.runPending();
    Seen s;
    s.time = std::chrono::duration_cast<std::chrono::microseconds>(wallStart.time_since_epoch())
                 .count() +
             std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch())
                 .count();
    for (int m = 0; m < 2; ++m)
      for (int b = 0; b < kStatusBytes; ++b) {
        const std::string bez = m == 0 ? "M1" : "M2";
        const Value v =
            plc->plcValue(names::status(bez, kanalOf(b), names::Glied::Ist, byteNumberOf(b)));
        const Value k =
            plc->plcValue(names::status(bez, kanalOf(b), names::Glied::Kon, byteNumberOf(b)));
        s.bytes[m][b] = {s.time, static_cast<std::uint8_t>(v.toInt32()), k.toBool()};
      }
    seen.push_back(s);
  }

  std::chrono::system_clock::time_point wallStart = kNoon + 2s;
  ManualClock clock;
  Dispatcher dispatcher{clock};
  VariableStore store;
  std::shared_ptr<SimulatedPlc> plc;
  std::vector<Seen> seen;
};

// A byte's state at `t` from a range's start and changes.
std::optional<ByteChange> stateAt(const MachineHistory& h, int byte, WallMicros t) {
  std::optional<ByteChange> s = h.start[byte];
  for (const ByteChange& c : h.changes[byte])
    if (c.time <= t) s = c;
  return s;
}

void expectSame(const std::optional<ByteChange>& got, const ByteChange& want,
                const std::string& where) {
  ASSERT_TRUE(got) << where;
  EXPECT_EQ(got->missing, want.missing) << where;
  if (!want.missing) {
    EXPECT_EQ(int(got->value), int(want.value)) << where;
  }
}

std::string where(const Line::Seen& s, int m, int b) {
  return formatWallTime(s.time) + " M" + std::to_string(m + 1) + " " + byteName(b);
}

TEST(History, RecordsWhatThePlcSetAndExportsTheSameChanges) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  Line line;
  auto recorder = line.record(must(HistoryStore::open(db)));
  line.start();
  for (int i = 0; i < 40; ++i) line.cycle(i >= 20 && i < 25);
  const WallMicros from = line.seen.front().time, to = line.seen.back().time + 1;

  // Batched: what waited less than a second is not in the file yet.
  EXPECT_GT(recorder->waiting(), 0u);
  ASSERT_TRUE(recorder->flush());
  EXPECT_EQ(recorder->waiting(), 0u);

  auto reader = must(HistoryStore::openToRead(db));
  const HistoryRange stored = must(reader->select("", from, to));
  ASSERT_EQ(stored.machines.size(), 2u);
  std::ostringstream vcdText, csvText;
  writeHistoryVcd(stored, vcdText);
  writeHistoryCsv(stored, csvText);
  const auto vcd = morvantis::testing::readVcd(vcdText.str());
  const auto csv = morvantis::testing::readCsv(csvText.str());
  EXPECT_EQ(vcd.timescale, "1 us");
  EXPECT_EQ(vcd.wires.size(), 2u * kStatusBytes * 8);
  EXPECT_EQ(vcd.end, to - from);

  for (const auto& s : line.seen)
    for (int m = 0; m < 2; ++m)
      for (int b = 0; b < kStatusBytes; ++b) {
        const ByteChange& want = s.bytes[m][b];
        const std::string w = where(s, m, b);
        expectSame(ringAt(recorder->ring(), m, b, s.time), want, "ring " + w);
        expectSame(stateAt(stored.machines[m], b, s.time), want, "file " + w);
        for (int bit = 0; bit < 8; ++bit) {
          const char expected = want.missing ? 'x' : ((want.value >> bit) & 1 ? '1' : '0');
          EXPECT_EQ(
              vcd.at("M" + std::to_string(m + 1) + "." + byteName(b) + ".bit" + std::to_string(bit),
                     s.time - from),
              expected)
              << "vcd " << w << " bit " << bit;
        }
        const auto& rows = csv.at("M" + std::to_string(m + 1) + "." + byteName(b));
        const morvantis::testing::CsvRow* at = nullptr;
        for (const auto& r : rows)
          if (r.time <= s.time) at = &r;
        ASSERT_TRUE(at) << "csv " << w;
        EXPECT_EQ(at->received, !want.missing) << "csv " << w;
        if (!want.missing) {
          EXPECT_EQ(at->value, want.value) << "csv " << w;
        }
      }
  // Machine 2's outage is in the history as not received.
  EXPECT_TRUE(line.seen[22].bytes[1][0].missing);
}

TEST(History, ARestartedStationGoesOnFromTheFileWithTheStopNotReceived) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  WallMicros stoppedAt = 0;
  std::uint8_t last = 0;
  {
    Line line;
    auto recorder = line.record(must(HistoryStore::open(db)));
    line.start();
    for (int i = 0; i < 5; ++i) line.cycle();
    line.clock.advance(50ms);
    stoppedAt = recorder->now();
    last = line.seen.back().bytes[0][4].value;
  }
  Line again;
  again.wallStart = kNoon + 60s;
  auto recorder = again.record(must(HistoryStore::open(db)));
  // This run records, and writes some of it, before the timeline first asks
  // for the ring: the earlier run's changes come before this run's, each once.
  again.start();
  for (int i = 0; i < 15; ++i) again.cycle();
  ASSERT_TRUE(recorder->flush());
  const auto& changes = recorder->ring().changes(0, 4);
  for (std::size_t k = 1; k < changes.size(); ++k) {
    EXPECT_LE(changes[k - 1].time, changes[k].time) << k;
    EXPECT_FALSE(changes[k - 1].time == changes[k].time &&
                 changes[k - 1].value == changes[k].value &&
                 changes[k - 1].missing == changes[k].missing)
        << "twice at " << k;
  }
  for (const auto& s : again.seen)
    expectSame(ringAt(recorder->ring(), 0, 4, s.time), s.bytes[0][4], where(s, 0, 4));
  const ByteChange* before = recorder->ring().at(0, 4, stoppedAt - 1);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->missing);
  EXPECT_EQ(before->value, last);
  const ByteChange* stopped = recorder->ring().at(0, 4, stoppedAt);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->missing);
}

// A byte that changes every second for 100 s and one that changed once, at
// the start: whichever bound comes first drops the oldest changes, never the
// state a byte holds at the bound.
struct BoundCase {
  const char* name;
  std::chrono::seconds age;
  std::int64_t changes;  // how many the size bound allows
  WallMicros firstKept;  // the busy byte's oldest change kept (seconds)
};

const BoundCase kBounds[] = {
    {"age", 10s, 1000, 89},      // the change at 89 s holds at the limit of 90 s
    {"size", 3600s, 21, 80},     // 20 of the busy byte, the quiet byte's one
    {"age first", 10s, 50, 89},  // the age limit keeps fewer
    {"size first", 60s, 11, 90},
};

std::vector<std::pair<int, ByteChange>> busyAndQuiet() {
  std::vector<std::pair<int, ByteChange>> all{{1, {0, 7, false}}};
  for (int s = 0; s < 100; ++s)
    all.push_back({0, {WallMicros(s) * 1'000'000, static_cast<std::uint8_t>(s), false}});
  return all;
}

TEST(History, BoundsDropTheOldestAndKeepEachBytesState) {
  for (const BoundCase& c : kBounds) {
    SCOPED_TRACE(c.name);
    HistoryBounds bounds;
    bounds.age = c.age;
    bounds.memoryBytes = c.changes * static_cast<std::int64_t>(HistoryRing::kChangeBytes);
    bounds.fileBytes = c.changes * HistoryStore::kRowBytes;

    HistoryRing ring(bounds);
    const int m = ring.machine("M1");
    TempTree tree;
    auto file = must(HistoryStore::open(tree.path("state.db"), bounds));
    // Into the file in batches of ten, as the recorder writes them.
    std::vector<HistoryStore::Row> batch;
    for (const auto& [byte, change] : busyAndQuiet()) {
      ring.append(m, byte, change);
      batch.push_back({"M1", byte, change});
      if (batch.size() == 10 || change.time == 99'000'000) {
        ASSERT_TRUE(file->append(batch, change.time));
        batch.clear();
      }
    }
    const auto stored = must(file->range("M1", 0, 1'000'000'000));
    EXPECT_EQ(ring.changes(m, 0).front().time, c.firstKept * 1'000'000);
    ASSERT_FALSE(stored.changes[0].empty());
    EXPECT_EQ(stored.changes[0].front().time, c.firstKept * 1'000'000);
    EXPECT_EQ(ring.changes(m, 0).size(), stored.changes[0].size());
    EXPECT_EQ(ring.changes(m, 0).back().value, 99);
    // The quiet byte still says what it holds.
    ASSERT_EQ(ring.changes(m, 1).size(), 1u);
    EXPECT_EQ(ring.changes(m, 1).front().value, 7);
    ASSERT_EQ(stored.changes[1].size(), 1u);
    EXPECT_EQ(file->rows(), static_cast<std::int64_t>(stored.changes[0].size()) + 1);
    EXPECT_EQ(ring.dropped(), 101 - ring.size());
  }
}

TEST(History, ReadsTimesAsWrittenAndRefusesOthers) {
  const WallMicros now = kNoonMicros;
  struct Case {
    const char* text;
    bool ok;
    WallMicros want;
  };
  const Case cases[] = {
      {"2026-12-24T12:00:00Z", true, kNoonMicros},
      {"2026-12-24T12:00Z", true, kNoonMicros},
      {"2026-12-24 12:00:01.5Z", true, kNoonMicros + 1'500'000},
      {"2026-12-24T13:30:00+01:30", true, kNoonMicros},
      {"2026-12-24T10:00:00-02:00", true, kNoonMicros},
      {"now", true, now},
      {"-90s", true, now - 90'000'000},
      {"-2h", true, now - 7'200'000'000},
      {"-1d", true, now - 86'400'000'000},
      {"2026-12-24T12:00:00.123456Z", true, kNoonMicros + 123'456},
      {"2026-02-30T12:00Z", false, 0},
      {"2026-12-24T24:00Z", false, 0},
      {"2026-12-24", false, 0},
      {"12:00", false, 0},
      {"-5y", false, 0},
      {"-999999999d", false, 0},  // would be beyond 64 bits
      {"-s", false, 0},
      {"2026-12-24T12:00:00ZZ", false, 0},
      {"yesterday", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    auto t = parseWallTime(c.text, now);
    EXPECT_EQ(t.ok(), c.ok) << c.text;
    if (t && c.ok) {
      EXPECT_EQ(*t, c.want) << c.text;
    }
    if (!t) {
      EXPECT_NE(t.error().message.find(std::string("\"") + c.text + "\""), std::string::npos)
          << t.error().message;
    }
  }
  EXPECT_EQ(formatWallTime(kNoonMicros + 250'000), "2026-12-24T12:00:00.250000Z");
  // A damaged time is shown as what it is, never computed into a calendar.
  for (WallMicros t : {std::numeric_limits<WallMicros>::min(),
                       std::numeric_limits<WallMicros>::max(), kLastWallTime + 1})
    EXPECT_EQ(formatWallTime(t), "no time (" + std::to_string(t) + " us)");
  EXPECT_EQ(formatWallTime(kLastWallTime), "9999-12-31T23:59:59.999999Z");
}

// Rows whose time another program damaged: counted on opening, left out of
// every range and export, the rows around them kept.
TEST(History, RowsOfDamagedTimesAreLeftOutAndCounted) {
  TempTree tree;
  const std::string db = tree.path("state.db");
  {
    auto store = must(HistoryStore::open(db));
    ASSERT_TRUE(store->append({{"M1", 0, {kNoonMicros, 7, false}}}, kNoonMicros));
    EXPECT_EQ(store->damagedRows(), 0);
  }
  {
    auto file = must(SqliteFile::open(db));
    must(file->execute(
        "INSERT INTO history_changes (t, machine, byte, value, missing) "
        "SELECT -9223372036854775800, machine, 0, 9, 0 FROM history_changes LIMIT 1;"
        "INSERT INTO history_changes (t, machine, byte, value, missing) "
        "SELECT 9223372036854775800, machine, 0, 9, 0 FROM history_changes LIMIT 1;"));
  }
  auto store = must(HistoryStore::open(db));
  EXPECT_EQ(store->damagedRows(), 2);
  const auto latest = must(store->latest("M1"));
  ASSERT_TRUE(latest.start[0]);
  EXPECT_EQ(latest.start[0]->time, kNoonMicros);
  const auto all = must(store->select("", std::numeric_limits<WallMicros>::min(),
                                      std::numeric_limits<WallMicros>::max()));
  ASSERT_EQ(all.machines.size(), 1u);
  ASSERT_EQ(all.machines[0].changes[0].size(), 1u);
  EXPECT_EQ(all.machines[0].changes[0][0].value, 7);
  std::ostringstream csv;
  writeHistoryCsv(must(store->select("", 0, kNoonMicros + 1)), csv);
  EXPECT_EQ(csv.str().find("no time"), std::string::npos) << csv.str();
}

// What the timeline draws for a pixel: the toggles of the changes in it,
// read from whole blocks where it can, as the changes one by one tell them,
// also after the oldest have been dropped.
TEST(History, TheRingTellsWhatToggledAsTheChangesOneByOne) {
  HistoryBounds bounds;
  bounds.memoryBytes = 1000 * static_cast<std::int64_t>(HistoryRing::kChangeBytes);
  HistoryRing ring(bounds);
  const int m = ring.machine("M1");
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 2500; ++i) {
    const std::uint32_t r = next();
    // Mostly single bits, now and then not received.
    ring.append(m, 0, {i, static_cast<std::uint8_t>(1u << (r % 8)), (r >> 8) % 16 == 0});
    if (i % 7 == 0) ring.append(m, 1, {i, static_cast<std::uint8_t>(r >> 16), false});
  }
  const auto& changes = ring.changes(m, 0);
  ASSERT_GT(ring.dropped(), 0u);
  for (int k = 0; k < 300; ++k) {
    std::size_t a = next() % changes.size(), b = next() % (changes.size() + 1);
    if (a > b) std::swap(a, b);
    std::uint16_t want = 0;
    for (std::size_t i = std::max<std::size_t>(a, 1); i < b; ++i)
      want |= static_cast<std::uint16_t>(
          (changes[i - 1].value ^ changes[i].value) |
          (changes[i - 1].missing != changes[i].missing ? HistoryRing::kMissingToggled : 0));
    EXPECT_EQ(ring.toggled(m, 0, a, b), want) << a << ".." << b;
  }
}

// A recorder on a state database that refuses rows while a trigger of
// another connection stands in for a full disk.
class RefusingHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setWallAtZero(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::hours(24 * 365 * 57))
            .count());
    recorder_ = must(HistoryRecorder::start(store_, {"M1"}, clock_, HistoryRecorder::Config{},
                                            must(HistoryStore::open(db_))));
    heard_ = recorder_->onStoreState.listen(
        [&](const std::string& problem) { told_.push_back(problem); });
    other_ = must(SqliteFile::open(db_));
    must(
        other_->execute("CREATE TRIGGER refuse BEFORE INSERT ON history_changes "
                        "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END"));
  }
  void takeRowsAgain() { must(other_->execute("DROP TRIGGER refuse")); }
  // Values from..to of the first input byte, 100 ms apart.
  void change(int from, int to) {
    for (int i = from; i <= to; ++i) {
      clock_.advance(std::chrono::milliseconds(100));
      store_.set(input_, Value::integer(static_cast<std::int16_t>(i)));
    }
  }

  TempTree tree_;
  const std::string db_ = tree_.path("state.db");
  testing::ManualClock clock_;
  VariableStore store_;
  std::vector<std::string> told_;
  std::unique_ptr<HistoryRecorder> recorder_;
  Subscription heard_;
  std::unique_ptr<SqliteFile> other_;
  const std::string input_ = names::status("M1", names::Kanal::Eingang, names::Glied::Ist, 1);
};

// A file that refuses the rows: they wait, the outage is told once, and
// they are all written once the file takes rows again; nothing is counted
// as written before that.
TEST_F(RefusingHistory, RowsTheFileRefusesWaitAndGoInWhenItTakesThemAgain) {
  change(1, 30);
  EXPECT_FALSE(recorder_->flush());
  EXPECT_EQ(recorder_->waiting(), 30u + kStatusBytes);  // with the start's "not received"
  EXPECT_EQ(recorder_->store()->rows(), 0);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("disk is full"), std::string::npos) << told_[0];
  EXPECT_NE(recorder_->storeProblem().find(db_), std::string::npos);

  takeRowsAgain();
  clock_.advance(std::chrono::seconds(1));
  store_.set(input_, Value::integer(99));  // the next change finds the file taking rows
  EXPECT_EQ(recorder_->waiting(), 0u);
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_TRUE(told_[1].empty());
  const MachineHistory h = must(recorder_->store()->range("M1", 0, recorder_->now() + 1));
  // The byte's start (not received), 30 values and the last one.
  ASSERT_EQ(h.changes[0].size(), 32u);
  EXPECT_EQ(h.changes[0][1].value, 1);
  EXPECT_EQ(h.changes[0].back().value, 99);
  EXPECT_EQ(recorder_->lost(), 0u);
}

// On its worker the recorder hands each batch over and goes on; how it went
// is told only once the dispatcher runs it, a refused batch waits again
// ahead of what came since, and nothing is lost or reordered.
TEST_F(RefusingHistory, OnItsWorkerARefusedBatchWaitsAheadOfWhatCameSinceAndItsOutcomeIsPosted) {
  Dispatcher dispatcher(clock_);
  recorder_->writeOnWorker([&](std::function<void()> back) { dispatcher.post(std::move(back)); });
  change(1, 15);
  EXPECT_TRUE(recorder_->flush());
  recorder_->drain();
  EXPECT_TRUE(told_.empty());
  change(16, 30);
  dispatcher.runPending();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("disk is full"), std::string::npos) << told_[0];
  EXPECT_EQ(recorder_->waiting(), 30u + kStatusBytes);

  takeRowsAgain();
  EXPECT_TRUE(recorder_->flush());
  recorder_->drain();
  dispatcher.runPending();
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_TRUE(told_[1].empty());
  EXPECT_EQ(recorder_->waiting(), 0u);
  const MachineHistory h = must(recorder_->store()->range("M1", 0, recorder_->now() + 1));
  // The byte's start (not received), then the 30 values in their order.
  ASSERT_EQ(h.changes[0].size(), 31u);
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(h.changes[0][static_cast<std::size_t>(i)].value, i);
  EXPECT_EQ(recorder_->lost(), 0u);
  // The recorder goes before the dispatcher its outcomes were posted to.
  recorder_.reset();
}

}  // namespace
}  // namespace morvantis::test
