// morvantis-alarms: the figures of a station's alarms over a range of time.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/wall_time.h"
#include "station/alarms/alarm_journal.h"
#include "station/alarms/alarm_report.h"

namespace {

using namespace morvantis;

// Turns the command line into a time range and two thresholds, reads that range of the alarm
// journal and prints its report as text or CSV. The option callbacks fill main's variables while
// cli.parse runs, so the checks on them come after it. Bad arguments leave through cli.mistake, a
// journal that cannot be read through failed, with status 1.
constexpr const char* kUsage =
    "usage: morvantis-alarms report STATE_DB [--from T] [--to T] [--csv] [--flood N] "
    "[--chatter N]\n"
    "  T: 2026-12-24T10:30[:00[.000000]] with Z or +HH:MM (else local time), now, or -N{s,m,h,d}\n"
    "  without --from and --to: the whole record\n";

int failed(const Error& e) {
  std::cerr << "morvantis-alarms: " << e.text() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command, database, from, to;
  bool csv = false;
  AlarmReport::Options options;
  auto value = [](std::string& into) {
    return [&into](const std::vector<std::string>& v) -> Result<void> {
      // Empty words are refused here, so an empty string further down means the option or operand
      // was not given.
      if (v[0].empty()) return Error::of("a value expected, not an empty word");
      into = v[0];
      return {};
    };
  };
  auto count = [](int& into) {
    return [&into](const std::vector<std::string>& v) -> Result<void> {
      try {
        std::size_t used = 0;
        // stoi stops at the first character that is no digit, so used must reach the end: 10x
        // gives 10 with used 2 of 3 and is refused. Its exceptions for no number or one too large
        // end in the same error, and into keeps its default.
        const int n = std::stoi(v[0], &used);
        if (used == v[0].size() && n >= 1) {
          into = n;
          return {};
        }
      } catch (const std::exception&) {
      }
      return Error::of("a whole number from 1 expected");
    };
  };
  CommandLine cli("morvantis-alarms", kUsage);
  cli.option({"--from", {"T"}, "the range's start", value(from), true});
  cli.option({"--to", {"T"}, "the range's end", value(to), true});
  cli.flag("--csv", "write CSV", csv);
  cli.option({"--flood",
              {"N"},
              "a 10-minute period with more alarms is in flood (10)",
              count(options.floodPer10Min),
              true});
  cli.option({"--chatter",
              {"N"},
              "a rule with more activations a minute chatters (2)",
              count(options.chatterPerMinute),
              true});
  cli.operand({"report", value(command), false});
  cli.operand({"STATE_DB", value(database), false});
  if (auto done = cli.parse(argc, argv)) return *done;
  auto usage = [&](const std::string& why) { return cli.mistake(why); };
  if (command != "report") return usage("the command is report");
  if (database.empty()) return usage("the state database is needed");

  // Read once, so that -8h and -2h lie exactly six hours apart.
  const WallMicros now = Clock::real().wallNow();
  WallMicros begin = 0, end = 0;
  if (!from.empty()) {
    auto t = parseWallTime(from, now);
    if (!t) return usage("--from: " + t.error().message);
    begin = *t;
  }
  if (!to.empty()) {
    auto t = parseWallTime(to, now);
    if (!t) return usage("--to: " + t.error().message);
    end = *t;
  } else if (!from.empty()) {
    end = now;
  }
  if (!to.empty() && from.empty()) return usage("--to needs --from");
  if ((!from.empty() || !to.empty()) && end <= begin) return usage("--to must come after --from");

  // Without a range begin and end stay 0 for the report, while the journal is read from INT64_MIN
  // to INT64_MAX.
  auto rows = AlarmJournal::read(database, from.empty() ? INT64_MIN : begin,
                                 to.empty() && from.empty() ? INT64_MAX : end);
  if (!rows) return failed(rows.error());
  const AlarmReport report = AlarmReport::of(*rows, begin, end, options);
  if (csv)
    report.writeCsv(std::cout);
  else
    report.writeText(std::cout);
  // Flushed before the test, so that output a full disk refuses shows in the exit status.
  std::cout.flush();
  return std::cout ? 0 : 1;
}
