/*
 * Holds the rules for a single preset row: the key that identifies it and the consistency of its
 * limits. The checks run in a fixed order and the first one broken is returned, so a row with
 * several problems shows one at a time.
 */
#include "files/check/preset_rules.h"

#include "platform/value.h"

namespace morvantis {

// Only the variable is folded to upper case; the machine keeps its spelling, so pairs differ when
// its case does.
PresetPair presetPair(std::optional<std::string> machine, std::string_view variable) {
  return {std::move(machine), upperAscii(variable)};
}

std::optional<LimitProblem> limitProblem(const PresetLimits& r) {
  const auto n = [](double v) { return numberText(v); };
  if (r.absMin && r.absMax && *r.absMin > *r.absMax)
    return LimitProblem{"abs_min", "expected abs_min <= abs_max, found abs_min " + n(*r.absMin) +
                                       " above abs_max " + n(*r.absMax)};
  if (r.min && r.max && *r.min > *r.max)
    return LimitProblem{"Min",
                        "expected Min <= Max, found Min " + n(*r.min) + " above Max " + n(*r.max)};
  // Absent limits are skipped and equality is allowed. With abs_min 0, abs_max 100, Min 20 and Max
  // 120, Min passes and Max is reported as above 100.
  for (const auto& [column, v] : {std::pair{"Min", r.min}, std::pair{"Max", r.max}}) {
    if (!v) continue;
    if (r.absMin && *v < *r.absMin)
      return LimitProblem{column, std::string("expected ") + column + " >= abs_min " +
                                      n(*r.absMin) + ", found " + n(*v)};
    if (r.absMax && *v > *r.absMax)
      return LimitProblem{column, std::string("expected ") + column + " <= abs_max " +
                                      n(*r.absMax) + ", found " + n(*v)};
  }
  if (r.pass && (*r.pass < kPassMin || *r.pass > kPassMax))
    return LimitProblem{"Pass", "expected Pass from " + std::to_string(kPassMin) + " to " +
                                    std::to_string(kPassMax) + ", found " +
                                    std::to_string(*r.pass)};
  return std::nullopt;
}

}  // namespace morvantis
