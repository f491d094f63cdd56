/*
 * Sorts tag indices by table and address and sweeps them once, growing the open read request while
 * the next tag touches it and the limit allows. Slots are filled under each tag's original index,
 * so the sorting stays invisible to the caller.
 */
#include "runtime/channels/modbus/poll_plan.h"

#include <algorithm>
#include <numeric>

namespace morvantis::modbus {

PollPlan planPolls(const std::vector<const TagConfig*>& tags) {
  PollPlan plan;
  plan.slots.resize(tags.size());
  std::vector<std::size_t> order(tags.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TagConfig& x = *tags[a];
    const TagConfig& y = *tags[b];
    if (x.table != y.table) return x.table < y.table;
    if (x.address != y.address) return x.address < y.address;
    return x.width() > y.width();
  });

  ReadRequest* open = nullptr;
  for (std::size_t i : order) {
    const TagConfig& t = *tags[i];
    long start = t.address, end = t.address + t.width();
    long limit = isRegisterTable(t.table) ? kMaxReadRegisters : kMaxReadBits;
    // A request for 100 to 109 takes a tag at 110, while one at 111 would leave a gap and opens a
    // new request.
    bool joins = open && open->table == t.table && start <= open->address + open->count &&
                 std::max<long>(open->address + open->count, end) - open->address <= limit;
    if (joins) {
      open->count = static_cast<std::uint16_t>(std::max<long>(open->address + open->count, end) -
                                               open->address);
    } else {
      plan.requests.push_back({t.table, t.address, static_cast<std::uint16_t>(t.width())});
      // Taken anew because push_back may move the requests.
      open = &plan.requests.back();
    }
    plan.slots[i] = {plan.requests.size() - 1, static_cast<std::size_t>(start - open->address)};
  }
  return plan;
}

}  // namespace morvantis::modbus
