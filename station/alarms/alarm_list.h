#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "station/alarms/alarm_engine.h"

namespace morvantis {

// What an alarm list shows of an engine: the alarms not normal, filtered,
// the most urgent first and the newest first among equals, a page at a time,
// so that a flood of thousands costs one page's rows to show.
struct AlarmList {
  struct Filter {
    std::optional<AlarmState> state;
    std::optional<int> priority;
    std::optional<std::string> machine;
    std::optional<bool> shelved;  // true: shelved only; false: none shelved
    bool matches(const AlarmEngine& engine, std::size_t rule) const;
  };
  std::vector<std::size_t> rules;  // of this page
  std::size_t total = 0;           // of the filter, on every page
  std::size_t page = 0, pages = 0;

  static AlarmList of(const AlarmEngine& engine, const Filter& filter, std::size_t page,
                      std::size_t pageSize);
};

}  // namespace morvantis
