// The journal's costs on the machine's disk:
//  - a row appended (one synced commit), without and with its anchor line
//    (one more write and fdatasync; the anchor here is a plain file, the
//    attribute costs nothing on writing);
//  - the chain of a full file (15,000 rows) checked with its anchor;
//  - the quick check of a state database of 8 and 64 MiB of history, as each
//    of events, history and users runs it on opening.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "station/audit/journal_anchor.h"
#include "station/audit/journal_chain.h"
#include "station/audit/write_journal.h"
#include "station/history/history_store.h"
#include "station/state_check.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {
namespace {

struct Folder : bench::TempFolder {
  Folder() : TempFolder("journal-bench") {}
};

WriteJournal::Entry entry(int i) {
  WriteJournal::Entry e{"2026-12-24T10:00:00.000Z", "1", "Ch1.M1_T_status<.mM1_st_ein_soll_1>",
                        std::to_string(i),          "3", "OK"};
  e.station = "line-1";
  e.user = "anna";
  e.field = "mM1_st_ein_soll_1";
  e.oldValue = std::to_string(i - 1);
  return e;
}

void appendRow(benchmark::State& state, bool anchored) {
  Folder folder;
  WriteJournal::Options o;
  if (anchored) {
    o.anchor = folder.path + "/journal.anchor";
    ::close(::open(o.anchor.c_str(), O_CREAT | O_WRONLY, 0640));
  }
  auto j = WriteJournal::open(folder.path + "/journal.db", Clock::real(), o);
  if (!j) {
    state.SkipWithError(j.error().text().c_str());
    return;
  }
  int i = 0;
  for (auto _ : state)
    if (!(*j)->append(entry(++i))) state.SkipWithError("append failed");
}
BENCHMARK_CAPTURE(appendRow, without_anchor, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(appendRow, with_anchor, true)->UseRealTime()->Unit(benchmark::kMillisecond);

void verifyFile(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/journal.db";
  const std::string anchor = folder.path + "/journal.anchor";
  ::close(::open(anchor.c_str(), O_CREAT | O_WRONLY, 0640));
  {
    auto j = WriteJournal::open(file, Clock::real(), {anchor, 0, 16});
    for (int i = 1; i <= 15000; ++i) (void)(*j)->append(entry(i));
  }
  for (auto _ : state) {
    auto j = WriteJournal::openToRead(file);
    auto f = (*j)->chainFile();
    auto lines = JournalAnchor::read(anchor);
    auto report = JournalChain::check({*f}, &*lines);
    if (report.broken || report.rows != 15000) state.SkipWithError("the chain does not hold");
  }
}
BENCHMARK(verifyFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void quickCheckState(benchmark::State& state) {
  Folder folder;
  const std::string db = folder.path + "/state.db";
  {
    HistoryBounds bounds;
    bounds.fileBytes = std::int64_t{1} << 40;
    auto store = HistoryStore::open(db, bounds);
    std::vector<HistoryStore::Row> rows;
    const std::int64_t wanted = state.range(0) * (1 << 20) / HistoryStore::kRowBytes;
    for (std::int64_t i = 0; i < wanted; ++i) {
      rows.push_back({"M1",
                      static_cast<int>(i % 6),
                      {1'800'000'000'000'000 + i * 1000, std::uint8_t(i), false}});
      if (rows.size() == 100000) {
        (void)(*store)->append(rows, 1'800'000'000'000'000 + i * 1000);
        rows.clear();
      }
    }
    (void)(*store)->append(rows, 1'800'000'000'000'000 + wanted * 1000);
  }
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(db)) / (1 << 20);
  for (auto _ : state) {
    // As a file just written: a file checked before and left alone since is
    // not read again in one process.
    ::utimensat(AT_FDCWD, db.c_str(), nullptr, 0);
    auto f = SqliteFile::open(db);
    if (!quickCheck(**f)) state.SkipWithError("damaged");
  }
}
BENCHMARK(quickCheckState)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morvantis

BENCHMARK_MAIN();
