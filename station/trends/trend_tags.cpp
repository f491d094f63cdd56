/*
 * Builds the list of tags to record. Machine tags go in first with the settings' deadband and
 * interval; the project's rules follow in order, so a rule overrides those values, and a later
 * rule an earlier one.
 */
#include "station/trends/trend_tags.h"

#include <algorithm>

#include "panel/names.h"

namespace morvantis {

std::vector<TrendTag> trendTags(const TrendSettings& settings,
                                const std::vector<TrendMachine>& machines,
                                const std::vector<std::string>& known) {
  std::vector<TrendTag> out;
  auto add = [&](const std::string& name) -> TrendTag& {
    // A listed name is reused, so each tag stays single. The returned reference holds only until
    // the next add, as push_back may move the elements.
    for (TrendTag& t : out)
      if (t.name == name) return t;
    TrendTag t;
    t.name = name;
    t.deadband = settings.deadband;
    t.interval = settings.interval;
    out.push_back(std::move(t));
    return out.back();
  };
  for (const TrendMachine& m : machines) {
    if (settings.setValues)
      for (int k = 1; k <= 6; ++k) add(names::sollwert(m.designation, k));
    if (settings.cams)
      for (int c = 1; c <= m.cams; ++c)
        add(names::kurvStell(m.designation, static_cast<std::int16_t>(c)));
  }
  for (const TrendTagRule& rule : settings.tags) {
    std::vector<std::string> matched;
    // A plain name is taken even if `known` lacks it; a pattern yields only names from `known`.
    if (rule.tag.find_first_of("*?") == std::string::npos)
      matched.push_back(rule.tag);
    else
      std::copy_if(known.begin(), known.end(), std::back_inserter(matched),
                   [&](const std::string& n) { return trendPatternMatches(rule.tag, n); });
    for (const std::string& n : matched) {
      TrendTag& t = add(n);
      t.unit = rule.unit;
      t.deadband = rule.deadband;
      t.interval = rule.interval;
      t.low = rule.low;
      t.high = rule.high;
    }
  }
  return out;
}

}  // namespace morvantis
