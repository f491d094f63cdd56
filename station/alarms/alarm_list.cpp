/*
 * Builds one page of the alarm list: filters all rules, clamps the page number to what exists,
 * then orders just that page's slice.
 */
#include "station/alarms/alarm_list.h"

#include <algorithm>

namespace morvantis {

bool AlarmList::Filter::matches(const AlarmEngine& engine, std::size_t rule) const {
  const AlarmState s = engine.state(rule);
  // Without a wanted state, normal alarms are left out; asking for Normal lists them.
  if (state ? s != *state : s == AlarmState::Normal) return false;
  if (priority && engine.rules()[rule].priority != *priority) return false;
  if (machine && engine.machine(rule) != *machine) return false;
  if (shelved && (s == AlarmState::Shelved) != *shelved) return false;
  return true;
}

AlarmList AlarmList::of(const AlarmEngine& engine, const Filter& filter, std::size_t page,
                        std::size_t pageSize) {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < engine.rules().size(); ++i)
    if (filter.matches(engine, i)) all.push_back(i);
  AlarmList out;
  out.total = all.size();
  pageSize = std::max<std::size_t>(pageSize, 1);
  // Rounded up: 21 rows at 10 a page make 3 pages. An empty list still has one, so `pages - 1`
  // cannot wrap around.
  out.pages = std::max<std::size_t>(1, (all.size() + pageSize - 1) / pageSize);
  out.page = std::min(page, out.pages - 1);
  const auto first = out.page * pageSize;
  const auto last = std::min(all.size(), first + pageSize);
  auto before = [&](std::size_t a, std::size_t b) {
    const int pa = engine.rules()[a].priority, pb = engine.rules()[b].priority;
    if (pa != pb) return pa < pb;
    const auto& ta = engine.status(a).activatedAt;
    const auto& tb = engine.status(b).activatedAt;
    // Newest first; an empty time compares below any other, so it comes last within its priority.
    if (ta != tb) return ta > tb;
    // The index breaks ties, so equal rows keep their place from page to page.
    return a < b;
  };
  // Only the page's rows are put in order.
  if (first < all.size()) {
    // Moves the rows of earlier pages in front of `first`, unsorted, so the sort below can leave
    // them out.
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(first), all.end(),
                     before);
    std::partial_sort(all.begin() + static_cast<std::ptrdiff_t>(first),
                      all.begin() + static_cast<std::ptrdiff_t>(last), all.end(), before);
    out.rules.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                     all.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return out;
}

}  // namespace morvantis
