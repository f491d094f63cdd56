// morvantis-history: exports a station's recorded bit history as CSV or VCD.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "station/history/history_export.h"
#include "station/history/history_store.h"
#include "station/history/wall_time.h"

namespace {

using namespace morvantis;

constexpr const char* kUsage =
    "usage: morvantis-history STATE_DB [--machine M] --from T --to T (--csv FILE | --vcd FILE)\n"
    "  T: 2026-12-24T10:30[:00[.000000]] with Z or +HH:MM (else local time), now, or -N{s,m,h,d}\n"
    "  FILE - writes to standard output\n";

int usage(const std::string& why) {
  std::cerr << "morvantis-history: " << why << "\n" << kUsage;
  return 2;
}

int failed(const Error& e) {
  std::cerr << "morvantis-history: " << e.text() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string database, machine, from, to, csv, vcd;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* option = a == "--machine" ? &machine
                          : a == "--from"  ? &from
                          : a == "--to"    ? &to
                          : a == "--csv"   ? &csv
                          : a == "--vcd"   ? &vcd
                                           : nullptr;
    if (option) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage(a + " needs a value");
      if (!option->empty()) return usage(a + " given twice");
      *option = args[++i];
    } else if (a.rfind("--", 0) == 0 || !database.empty()) {
      return usage("unknown option or extra argument " + a);
    } else {
      database = a;
    }
  }
  if (database.empty()) return usage("the state database is needed");
  if (from.empty() || to.empty()) return usage("--from and --to are needed");
  if (csv.empty() == vcd.empty()) return usage("one of --csv FILE and --vcd FILE is needed");

  const WallMicros now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  auto begin = parseWallTime(from, now);
  if (!begin) return usage("--from: " + begin.error().message);
  auto end = parseWallTime(to, now);
  if (!end) return usage("--to: " + end.error().message);
  if (*end <= *begin) return usage("--to must come after --from");

  auto store = HistoryStore::openToRead(database);
  if (!store) return failed(store.error());
  auto range = (*store)->select(machine, *begin, *end);
  if (!range) return failed(range.error());

  const std::string& target = csv.empty() ? vcd : csv;
  std::ofstream file;
  if (target != "-") {
    file.open(target, std::ios::binary | std::ios::trunc);
    if (!file) return failed(Error::in(target, "cannot be written"));
  }
  std::ostream& out = target == "-" ? std::cout : file;
  if (csv.empty())
    writeHistoryVcd(*range, out);
  else
    writeHistoryCsv(*range, out);
  out.flush();
  if (!out) return failed(Error::in(target, "could not be written whole"));
  return 0;
}
