#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morvantis {

// What the panel relies on in a row of PRESET_DEFS, checked by the presets
// tool before it stores a row and by the tools that check a tree. A missing
// value (NULL) is not checked: stored files may leave columns empty.
struct PresetLimits {
  std::optional<double> absMin, absMax, min, max;
  std::optional<std::int64_t> pass;
};

// The first rule the row breaks, as "expected ..., found ...", naming the
// column it is told at; nothing for a sound row.
struct LimitProblem {
  std::string column;
  std::string message;
};
std::optional<LimitProblem> limitProblem(const PresetLimits& row);

// What the panel tells rows apart by: the machine type as written (none:
// not a text) and the variable without regard to ASCII case. Rows with the
// same pair are one to the panel, which takes the last of them.
using PresetPair = std::pair<std::optional<std::string>, std::string>;
PresetPair presetPair(std::optional<std::string> machine, std::string_view variable);

inline constexpr std::int64_t kPassMin = 0;
inline constexpr std::int64_t kPassMax = 5;

}  // namespace morvantis
