// N simulated stations, each a thread with its own connection or file, doing
// what stations do: an activation load every few seconds, a save now and
// then, audit rows at 10 per second. Prints p50/p99 of load and save and the
// server's CPU, for the plant database and for local SQLite files.
//
//   morvantis_plant_bench CONNINFO SERVER_DATA_DIR WORK_DIR SECONDS N...
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"
#include "plant/postgresql/postgresql_engine.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/guarded.h"
#include "station/sodium/sodium.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/support/must.h"

namespace {

using namespace morvantis;
using Clock = std::chrono::steady_clock;

// With kRowsPerMachine this makes a table of 50 x 20 = 1000 rows; a load walks them all and a save
// touches the 20 of one machine.
constexpr int kMachines = 50;
constexpr int kRowsPerMachine = 20;
constexpr auto kActivationEvery = std::chrono::seconds(2);
constexpr int kSaveEveryActivations = 3;
constexpr auto kAuditEvery = std::chrono::milliseconds(100);
constexpr const char* kQuery = "SELECT PRESET_DEFS.* FROM PRESET_DEFS";

// The order is that of presetRow's values. The PostgreSQL insert in runPlant spells out its own
// list in the same order, so a column added here must be added in all three places and in the
// CREATE TABLE of runSqlite.
const std::vector<std::string> kColumns = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};

std::vector<Value> presetRow(int m, int v) {
  return {Value("M" + std::to_string(m)),
          Value("Ch1.v" + std::to_string(v)),
          Value::integer(0),
          Value::number(0),
          Value::number(1000),
          Value::number(10),
          Value::number(900),
          Value::integer(1)};
}

// CPU seconds of the server: the postmaster and its children.
double serverCpu(const std::string& dataDir) {
  // The first line of postmaster.pid is the process id of the postmaster.
  std::ifstream pidFile(dataDir + "/postmaster.pid");
  long postmaster = 0;
  pidFile >> postmaster;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Entries of /proc that are processes have names made of digits alone; this also keeps
    // std::stol below from throwing.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    // A process may end between the directory listing and this read; it is then passed over.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last ')'. Skipping two characters lands on the state, the third
    // field.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    const long pid = std::stol(name);
    // PostgreSQL's backends are direct children of the postmaster, so one level of parentage is
    // enough.
    if (pid != postmaster && ppid != postmaster) continue;
    std::string skip;
    // State and parent pid were fields 3 and 4; the nine skipped here are 5 to 13, which leaves
    // utime and stime, 14 and 15, as the next two.
    for (int i = 0; i < 9; ++i) rest >> skip;  // pgrp .. cmajflt
    unsigned long utime = 0, stime = 0;
    rest >> utime >> stime;
    // The times are in clock ticks: at 100 ticks a second, 250 ticks add 2.5 s.
    total += static_cast<double>(utime + stime) / tick;
  }
  return total;
}

struct Samples {
  // A station's first load apart: it may pay for what later loads reuse.
  std::vector<double> first, load, save;
  long audit = 0, failures = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One station's work until `end`; `audit` appends one journal row.
void station(int id, DatabaseEngine& engine, const std::function<void(long)>& audit,
             Clock::time_point start, Clock::time_point end, Samples& out) {
  // Beyond 50 stations the machines repeat: station 50 works on M0 as station 0 does. In the plant
  // database the two then save the same rows.
  const std::string machine = "M" + std::to_string(id % kMachines);
  // Stations do not start in step.
  auto nextActivation = start + std::chrono::milliseconds(37 * id % 2000);
  // Both offsets wrap within one period. Station 3 has its first audit row due after 39 ms and its
  // first activation after 111 ms.
  auto nextAudit = start + std::chrono::milliseconds(13 * id % 100);
  int activations = 0;
  long seq = 0;
  // Places of this machine's rows as the latest load found them. The save positions a new
  // recordset of the same query by them, so both must use kQuery.
  std::vector<Bookmark> mine;
  while (true) {
    const auto next = std::min(nextActivation, nextAudit);
    // Checked before sleeping, so no work due at or after `end` is begun; work begun earlier may
    // still run past it.
    if (next >= end) break;
    std::this_thread::sleep_until(next);
    try {
      // When both are due at once the audit row goes first.
      if (nextAudit <= nextActivation) {
        audit(++seq);
        ++out.audit;
        // Counted from the due time and not from now, so after a slow load the overdue rows follow
        // without a pause and the rate is made up.
        nextAudit += kAuditEvery;
        continue;
      }
      // Moved on before the work, so a load or save that throws is not repeated at once but waits
      // for the next period.
      nextActivation += kActivationEvery;
      // The load's time covers opening the database, the walk over the rows and the close.
      const auto t0 = Clock::now();
      {
        auto db = engine.OpenDatabase("");
        auto rs = db->OpenRecordset(kQuery);
        mine.clear();
        for (; !rs->EOF_(); rs->MoveNext())
          if (rs->field("machine_type").toString() == machine) mine.push_back(rs->bookmark());
        db->Close();
      }
      (activations == 0 ? out.first : out.load).push_back(ms(Clock::now() - t0));
      // Counted after a load that succeeded, so a failed first load leaves `first` to the next
      // one. Loads 3, 6, 9 and so on fall through to the save, which therefore has bookmarks from
      // the load just done.
      if (++activations % kSaveEveryActivations != 0) continue;
      const auto t1 = Clock::now();
      auto db = engine.OpenDatabase("");
      // The machine's 20 updates share one transaction, so the save pays for one commit.
      db->BeginTrans();
      auto rs = db->OpenRecordset(kQuery);
      for (Bookmark b : mine) {
        rs->moveToBookmark(b);
        rs->Edit();
        // The value differs from this station's previous save, so each row really changes: 903
        // after load 3, 906 after load 6. It stays within 900 to 949, below the abs_max of 1000.
        rs->setField("Max", Value::number(900 + activations % 50));
        rs->Update();
      }
      db->CommitTrans();
      db->Close();
      // Includes reopening the database and the query. A save that throws leaves no sample, only a
      // failure.
      out.save.push_back(ms(Clock::now() - t1));
    } catch (const Failure& f) {
      // Only a station's first failure is printed; later ones are just counted, and the loop goes
      // on.
      if (++out.failures == 1) std::cerr << "station " << id << ": " << f.description << "\n";
    }
  }
}

// The stations' samples as one.
Samples merged(const std::vector<Samples>& samples) {
  Samples all;
  for (const auto& s : samples) {
    all.first.insert(all.first.end(), s.first.begin(), s.first.end());
    all.load.insert(all.load.end(), s.load.begin(), s.load.end());
    all.save.insert(all.save.end(), s.save.begin(), s.save.end());
    all.audit += s.audit;
    all.failures += s.failures;
  }
  return all;
}

// `cpu` stays 0 for SQLite, where there is no server, and `seconds` is the length asked for, not a
// measured one.
struct Outcome {
  Samples all;
  double cpu = 0, seconds = 0;
};

// Drops the public schema with everything in it, so CONNINFO must name a database kept for this
// bench. Each station count thus starts from the same 1000 rows and an empty journal.
Outcome runPlant(const std::string& conninfo, const std::string& dataDir, int n, int seconds) {
  {
    auto c = PgConnection::connect(conninfo);
    if (!c) throw std::runtime_error(c.error().text());
    must((*c)->execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
    if (auto r = initPlantSchema(**c); !r) throw std::runtime_error(r.error().text());
    // One transaction for the 1000 inserts, so the setup does not pay for a commit per row.
    must((*c)->begin());
    for (int m = 0; m < kMachines; ++m)
      for (int v = 0; v < kRowsPerMachine; ++v)
        must((*c)->command(
            "INSERT INTO preset_defs (machine_type, var_name, offset_or_bitno, abs_min, abs_max, "
            "min, max, pass) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
            presetRow(m, v)));
    must((*c)->commit());
  }
  // Sized before the threads start and not resized after, so each thread's reference to its slot
  // stays valid. A station writes to its own slot alone, and the slots are read after the join, so
  // no lock is needed.
  std::vector<Samples> samples(static_cast<std::size_t>(n));
  std::vector<std::unique_ptr<DatabaseEngine>> engines;
  std::vector<std::unique_ptr<PgConnection>> journals;
  for (int i = 0; i < n; ++i) {
    PlantOptions o(morvantis::Clock::real());
    o.conninfo = conninfo;
    engines.push_back(makePostgresqlEngine(std::move(o)));
    auto j = PgConnection::connect(conninfo);
    if (!j) throw std::runtime_error(j.error().text());
    journals.push_back(std::move(j).value());
  }
  // Taken after the seeding and the journal connections, so their cost stays out of the
  // difference.
  const double cpu0 = serverCpu(dataDir);
  // The 200 ms let the threads be created before the first work is due.
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      PgConnection& j = *journals[static_cast<std::size_t>(i)];
      // Under the login's own key, chained as a station's journal chains its
      // rows, so that the server checks each link as it does a station's.
      const std::string name = must(j.query("SELECT current_user::TEXT")).rows[0][0].toString() +
                               ":bench" + std::to_string(n) + "-" + std::to_string(i);
      // Hash of the last stored row; empty before the first.
      std::string link;
      station(
          i, *engines[static_cast<std::size_t>(i)],
          [&](long seq) {
            const std::string time = "2027-01-01T00:00:00." + std::to_string(seq) + "Z";
            // The previous hash, then each field as length:text; so that no two splits of the same
            // characters look alike: M1 becomes 2:M1; and an empty field 0:;. The constants here
            // must match those in the INSERT below, or the hash no longer belongs to the row.
            std::string bytes = link;
            for (const std::string& f :
                 {time, std::string("M1"), std::string("Ch1.v1"), std::string("1"),
                  std::string("3"), std::string("OK"), std::string("write"), std::string(),
                  std::string(), std::string(), std::string()})
              bytes += std::to_string(f.size()) + ":" + f + ";";
            const std::string next = sodium::sha256Hex(bytes);
            // Counted as a station counts a failure of its own.
            orFailure(j.command("INSERT INTO journal (station, station_seq, time, machine, "
                                "variable, value, password_level, result, hash) VALUES ($1, $2, "
                                "$3, 'M1', 'Ch1.v1', '1', '3', 'OK', $4)",
                                {Value(name), Value::number(static_cast<double>(seq)), Value(time),
                                 Value(next)}),
                      "PostgreSQL");
            // Reached only when the insert succeeded, so a refused row does not become a link of
            // the chain.
            link = next;
          },
          start, end, samples[static_cast<std::size_t>(i)]);
    });
  for (auto& t : threads) t.join();
  Outcome o;
  // Read while the journal connections are still open: a backend that has ended is gone from
  // /proc, and its time would be missing.
  o.cpu = serverCpu(dataDir) - cpu0;
  o.seconds = seconds;
  o.all = merged(samples);
  return o;
}

// Each station gets a preset file and a journal file of its own, so unlike in runPlant the
// stations share no database.
Outcome runSqlite(const std::string& work, int n, int seconds) {
  std::vector<Samples> samples(static_cast<std::size_t>(n));
  std::vector<std::unique_ptr<DatabaseEngine>> engines;
  std::vector<std::unique_ptr<SqliteFile>> journals;
  // Clears the whole directory. main passes a subdirectory of WORK_DIR, so other things kept there
  // survive.
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (int i = 0; i < n; ++i) {
    const std::string file = work + "/station" + std::to_string(i) + ".mdb";
    auto made = SqliteFile::create(file);
    if (!made) throw std::runtime_error(made.error().text());
    must((*made)->execute(
        "CREATE TABLE PRESET_DEFS (id INTEGER PRIMARY KEY, machine_type TEXT, var_name TEXT, "
        "offset_or_bitno INTEGER, abs_min REAL, abs_max REAL, Min REAL, Max REAL, Pass INTEGER)"));
    must((*made)->begin());
    for (int m = 0; m < kMachines; ++m)
      for (int v = 0; v < kRowsPerMachine; ++v)
        must((*made)->insert("PRESET_DEFS", kColumns, presetRow(m, v)));
    must((*made)->commit());
    engines.push_back(makeSqliteEngine(file));
    auto j = SqliteFile::create(work + "/journal" + std::to_string(i) + ".db");
    if (!j) throw std::runtime_error(j.error().text());
    // A plain journal without the hash chain. Its key is the station's own row number, which
    // starts at 1 in a fresh file.
    must((*j)->execute(
        "CREATE TABLE journal (seq INTEGER PRIMARY KEY, time TEXT, machine TEXT, variable TEXT, "
        "value TEXT, password_level TEXT, result TEXT)"));
    journals.push_back(std::move(j).value());
  }
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      SqliteFile& j = *journals[static_cast<std::size_t>(i)];
      station(
          i, *engines[static_cast<std::size_t>(i)],
          [&](long seq) {
            orFailure(j.insert("journal",
                               {"seq", "time", "machine", "variable", "value", "password_level",
                                "result"},
                               {Value::number(static_cast<double>(seq)), Value("now"), Value("M1"),
                                Value("Ch1.v1"), Value("1"), Value("3"), Value("OK")}),
                      "SQLite");
          },
          start, end, samples[static_cast<std::size_t>(i)]);
    });
  for (auto& t : threads) t.join();
  Outcome o;
  o.seconds = seconds;
  o.all = merged(samples);
  return o;
}

// The 1.0 percentile is the maximum. CPU is rounded to a whole percent of one core: 1.27 s over 10
// s prints 13 %, and a server busy on several cores can pass 100.
void print(const char* engine, int n, const Outcome& o, bool server) {
  char line[512];
  std::snprintf(
      line, sizeof line,
      "| %-10s | %4d | %8.2f | %8.2f | %8.2f | %8.2f | %8.2f | %8.2f | %7.0f | %s | %ld |\n",
      engine, n, percentile(o.all.first, 0.5), percentile(o.all.first, 1.0),
      percentile(o.all.load, 0.5), percentile(o.all.load, 0.99), percentile(o.all.save, 0.5),
      percentile(o.all.save, 0.99), static_cast<double>(o.all.audit) / o.seconds,
      server ? (std::to_string(static_cast<int>(100 * o.cpu / o.seconds + 0.5)) + " %").c_str()
             : "-",
      o.all.failures);
  std::cout << line << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: morvantis_plant_bench CONNINFO SERVER_DATA_DIR WORK_DIR SECONDS N...\n";
    return 2;
  }
  const std::string conninfo = argv[1], dataDir = argv[2], work = argv[3];
  const int seconds = std::stoi(argv[4]);
  std::cout << "Each station: load of " << kMachines * kRowsPerMachine << " rows every "
            << kActivationEvery.count() << " s, save of its " << kRowsPerMachine << " rows every "
            << kSaveEveryActivations << " loads, 10 audit rows/s; " << seconds
            << " s per run. Times in ms; server CPU in % of one core.\n\n"
            << "| engine     | stations | first load p50 | first load max | load p50 | load p99 | "
               "save p50 | save p99 | audit/s | server CPU | failures |\n"
            << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // A setup that fails ends the run with code 1; the rows printed before it stand, as print
  // flushes each.
  try {
    for (int i = 5; i < argc; ++i) {
      const int n = std::stoi(argv[i]);
      // The two engines run one after the other with the same count, so they do not compete for
      // the machine.
      print("PostgreSQL", n, runPlant(conninfo, dataDir, n, seconds), true);
      print("SQLite", n, runSqlite(work + "/sqlite", n, seconds), false);
    }
  } catch (const std::exception& e) {
    std::cerr << "morvantis_plant_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
