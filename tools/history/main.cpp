// morvantis-history: exports a station's recorded bit history as CSV or VCD,
// and its trends as CSV.
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "station/history/history_export.h"
#include "station/history/history_store.h"
#include "station/trends/trend_export.h"

namespace {

using namespace morvantis;

// Exports a time range of a station's database to a file or to standard output. The arguments
// decide between two paths: with --tag the trend store is opened and later written as CSV,
// otherwise the history store yields a selected range that is written as CSV or VCD. The database
// is opened and the request checked against it before the output file is touched. Errors and
// warnings go to standard error, so exported data on standard output stays unmixed.
constexpr const char* kUsage =
    "usage: morvantis-history STATE_DB [--machine M] --from T --to T (--csv FILE | --vcd FILE)\n"
    "       morvantis-history STATE_DB --tag NAME[,NAME...] --from T --to T --csv FILE\n"
    "  T: 2026-12-24T10:30[:00[.000000]] with Z or +HH:MM (else local time), now, or -N{s,m,h,d}\n"
    "  FILE - writes to standard output\n";

int failed(const Error& e) {
  std::cerr << "morvantis-history: " << e.text() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string database, machine, from, to, csv, vcd;
  std::vector<std::string> tags;
  auto value = [](std::string& into) {
    return [&into](const std::vector<std::string>& v) -> Result<void> {
      // Keeps empty free to mean not given, which the checks after parse rely on.
      if (v[0].empty()) return Error::of("a value expected, not an empty word");
      into = v[0];
      return {};
    };
  };
  CommandLine cli("morvantis-history", kUsage);
  cli.option({"--machine", {"M"}, "only this machine's bytes", value(machine), true});
  cli.option({"--tag",
              {"NAME[,NAME...]"},
              "the trends of these tags, exactly as recorded (CSV only)",
              [&tags](const std::vector<std::string>& v) -> Result<void> {
                // A list that trendTagList refuses returns its error from here, and tags stays as
                // it was.
                tags = MORVANTIS_TRY(trendTagList(v[0]));
                return {};
              },
              true});
  cli.option({"--from", {"T"}, "the range's start", value(from), true});
  cli.option({"--to", {"T"}, "the range's end", value(to), true});
  cli.option({"--csv", {"FILE"}, "write CSV", value(csv), true});
  cli.option({"--vcd", {"FILE"}, "write VCD (a waveform viewer's file)", value(vcd), true});
  cli.operand({"STATE_DB", value(database), false});
  if (auto done = cli.parse(argc, argv)) return *done;
  auto usage = [&](const std::string& why) { return cli.mistake(why); };
  if (database.empty()) return usage("the state database is needed");
  if (from.empty() || to.empty()) return usage("--from and --to are needed");
  // Equal means both given or both left out; either way there is not exactly one output.
  if (csv.empty() == vcd.empty()) return usage("one of --csv FILE and --vcd FILE is needed");
  if (!tags.empty() && !vcd.empty()) return usage("--tag writes CSV only, not --vcd");
  if (!tags.empty() && !machine.empty()) return usage("--tag or --machine, not both");

  // One reading serves both ends, so relative times such as -2h and -1h are exactly an hour apart.
  const WallMicros now = Clock::real().wallNow();
  auto begin = parseWallTime(from, now);
  if (!begin) return usage("--from: " + begin.error().message);
  auto end = parseWallTime(to, now);
  if (!end) return usage("--to: " + end.error().message);
  if (*end <= *begin) return usage("--to must come after --from");

  // Just one of the two gets filled. A non-null trends picks the trend writer below; otherwise
  // range holds a value and may be dereferenced.
  std::unique_ptr<TrendStore> trends;
  std::optional<HistoryRange> range;
  if (!tags.empty()) {
    auto store = TrendStore::openToRead(database);
    if (!store) return failed(store.error());
    // The store moves out of this block because writeTrendCsv still reads from it. The history
    // store below ends with its block, and only the selected range lives on.
    trends = std::move(*store);
    if (auto known = trends->knows(tags); !known) return failed(known.error());
  } else {
    auto store = HistoryStore::openToRead(database);
    if (!store) return failed(store.error());
    auto selected = (*store)->select(machine, *begin, *end);
    if (!selected) return failed(selected.error());
    range = std::move(*selected);
    // Damaged rows are a warning only: the export goes on and can still return 0.
    if (const auto damaged = (*store)->damagedRows())
      std::cerr << "morvantis-history: " << database << ": " << damaged
                << " rows hold a time outside 1970..9999 (damaged) and are left out\n";
  }

  const std::string& target = csv.empty() ? vcd : csv;
  std::ofstream file;
  if (target != "-") {
    // Opening with trunc empties an existing file, so it waits until the database has opened and
    // the tags or the range were accepted. A mistyped tag thus leaves an earlier export intact.
    file.open(target, std::ios::binary | std::ios::trunc);
    if (!file) return failed(Error::in(target, "cannot be written"));
  }
  std::ostream& out = target == "-" ? std::cout : file;
  if (trends) {
    if (auto written = writeTrendCsv(*trends, tags, *begin, *end, out); !written)
      return failed(written.error());
  } else if (csv.empty()) {
    writeHistoryVcd(*range, out);
  } else {
    writeHistoryCsv(*range, out);
  }
  // Buffered data reaches the file only here; tested before the flush, a full disk could go
  // unnoticed.
  out.flush();
  if (!out) return failed(Error::in(target, "could not be written whole"));
  return 0;
}
