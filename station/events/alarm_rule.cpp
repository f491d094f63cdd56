/*
 * Evaluates alarm rules without keeping state: each answer comes from the rule or the arguments
 * alone, and text() returns a reference into the rule or to a static empty string.
 */
#include "station/events/alarm_rule.h"

#include <cmath>

namespace morvantis {

const std::string& AlarmRule::text(const std::string& language) const {
  static const std::string none;
  for (const auto& [code, t] : texts)
    if (code == language) return t;
  return texts.empty() ? none : texts.front().second;
}

std::string AlarmRule::source() const {
  return bit ? var + " bit " + std::to_string(*bit) : var;
}

bool AlarmRule::activeIn(const Value& value) const {
  if (!value.isNumeric()) return false;
  const double d = value.toDouble();
  // NaN and infinity count as off; converting them to an integer is undefined.
  if (!std::isfinite(d)) return false;
  const auto whole = static_cast<long long>(d);
  return bit ? ((whole >> *bit) & 1) != 0 : whole != 0;
}

std::string machineOfVar(const std::string& var, const std::vector<std::string>& machines) {
  for (const std::string& m : machines)
    if (var.rfind("Ch1." + m + "_", 0) == 0) return m;
  return {};
}

}  // namespace morvantis
