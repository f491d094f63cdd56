#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "station/alarms/alarm_journal.h"

namespace morvantis {

// The figures a plant's alarm philosophy asks for, from the alarms' record
// over [from, to).
struct AlarmReport {
  struct Options {
    int floodPer10Min = 10;    // a ten-minute period with more is in flood
    int chatterPerMinute = 2;  // a rule activating more often a minute chatters
  };
  struct RuleCount {
    int rule = 0;
    std::string source;
    int count = 0;
  };
  struct Standing {
    int rule = 0;
    std::string source;
    double hours = 0;
  };

  std::int64_t from = 0, to = 0;  // microseconds since 1970 UTC
  int periods = 0;                // of ten minutes
  int activations = 0;
  double averagePer10Min = 0;
  int peakPer10Min = 0;
  double floodShare = 0;                        // of the periods, 0..1
  std::vector<RuleCount> top;                   // the ten most frequent
  std::vector<RuleCount> chattering;            // with their most activations in a minute
  std::vector<Standing> standing;               // active longer than 24 h
  int shelvings = 0, outOfServices = 0;         // in the range
  int shelvedAtEnd = 0, outOfServiceAtEnd = 0;  // at its end
  int byPriority[5] = {0, 0, 0, 0, 0};          // [1..4]
  double high = 0, medium = 0, low = 0;         // shares: 1-2, 3, 4
  int acknowledged = 0;
  std::optional<double> ackMedianSeconds, ackP90Seconds;

  // `rows` oldest first; an empty range (from == to) takes the rows' own.
  static AlarmReport of(const std::vector<AlarmRecord>& rows, std::int64_t from, std::int64_t to,
                        Options options);
  void writeText(std::ostream& out) const;
  void writeCsv(std::ostream& out) const;
};

}  // namespace morvantis
