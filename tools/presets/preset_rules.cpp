/*
 * Looks for the first contradiction in a preset's limits and returns the column at fault with a
 * message, or nullopt when they agree. The order of the pairs is tested before the single values,
 * and a limit that is not set takes part in no test. Equal limits pass.
 */
#include "tools/presets/preset_rules.h"

#include "tools/presets/numbers.h"

namespace morvantis::presets {

std::optional<LimitProblem> limitProblem(const PresetLimits& r) {
  const auto n = [](double v) { return realText(v); };
  if (r.absMin && r.absMax && *r.absMin > *r.absMax)
    return LimitProblem{"abs_min", "expected abs_min <= abs_max, found abs_min " + n(*r.absMin) +
                                       " above abs_max " + n(*r.absMax)};
  if (r.min && r.max && *r.min > *r.max)
    return LimitProblem{"Min",
                        "expected Min <= Max, found Min " + n(*r.min) + " above Max " + n(*r.max)};
  // Each value is held against both absolute limits, so a lone Min above abs_max is found without
  // a Max: abs_max 100 and Min 120 reports Min.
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
    return LimitProblem{"Pass", "expected Pass from " + wholeText(kPassMin) + " to " +
                                    wholeText(kPassMax) + ", found " + wholeText(*r.pass)};
  return std::nullopt;
}

}  // namespace morvantis::presets
