#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace morvantis {

// A bit of a status byte, or the byte while not zero.
struct AlarmBit {
  std::string var;
  std::optional<int> bit;
};

// A project's alarm: a status bit that is an alarm while set, or a byte
// (no bit) that is one while not zero; its text in the project's languages,
// how important it is and when it counts.
struct AlarmRule {
  std::string var;
  std::optional<int> bit;
  std::vector<std::pair<std::string, std::string>> texts;  // language code, text
  int priority = 3;                                        // 1 most urgent .. 4 least
  std::chrono::milliseconds onDelay{0};                    // set this long before it is an alarm
  std::chrono::milliseconds offDelay{0};                   // clear this long before it has returned
  bool latching = false;                                   // stays until reset, also once returned
  std::string group{};                                     // empty: the machine of `var`
  bool trip = false;                                       // its group marks a first-out
  // Suppressed by design while this bit is clear (a machine not running).
  std::optional<AlarmBit> onlyWhile{};

  // The text in `language`, else the first one given.
  const std::string& text(const std::string& language) const;
  // What the station's records name as its source: "VAR bit N" or "VAR".
  std::string source() const;
  // Whether `value` turns the alarm on; a value that is no number does not.
  bool activeIn(const Value& value) const;
};

// The machine whose variable `var` is ("Ch1.M1_..." is M1's); empty: none.
std::string machineOfVar(const std::string& var, const std::vector<std::string>& machines);

}  // namespace morvantis
