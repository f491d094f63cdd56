#include "hostkit/history/history_ring.h"

#include <algorithm>

namespace morvantis {

HistoryRing::HistoryRing(const HistoryBounds& bounds)
    : bounds_(bounds),
      maxChanges_(static_cast<std::size_t>(std::max<std::int64_t>(bounds.memoryBytes, 0)) /
                  kChangeBytes) {}

int HistoryRing::machine(const std::string& designation) {
  if (int i = find(designation); i >= 0) return i;
  names_.push_back(designation);
  bytes_.emplace_back();
  return static_cast<int>(names_.size() - 1);
}

int HistoryRing::find(const std::string& designation) const {
  auto it = std::find(names_.begin(), names_.end(), designation);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

void HistoryRing::append(int machine, int byte, const ByteChange& change) {
  bytes_[machine][byte].push_back(change);
  ++size_;
  bound(change.time);
}

void HistoryRing::bound(WallMicros now) {
  const WallMicros limit = now - std::chrono::microseconds(bounds_.age).count();
  // By age: a change goes once the next one of its byte is at or before the
  // limit, so that the state at the limit stays known.
  for (auto& machine : bytes_)
    for (auto& changes : machine)
      while (changes.size() > 1 && changes[1].time <= limit) {
        changes.pop_front();
        --size_;
        ++dropped_;
      }
  // By size: the oldest change of all that is not its byte's last.
  while (size_ > maxChanges_) {
    Changes* oldest = nullptr;
    for (auto& machine : bytes_)
      for (auto& changes : machine)
        if (changes.size() > 1 && (!oldest || changes.front().time < oldest->front().time))
          oldest = &changes;
    if (!oldest) break;
    oldest->pop_front();
    --size_;
    ++dropped_;
  }
}

HistoryRing::Changes::const_iterator HistoryRing::after(int machine, int byte, WallMicros t) const {
  const Changes& c = bytes_[machine][byte];
  return std::upper_bound(c.begin(), c.end(), t,
                          [](WallMicros v, const ByteChange& x) { return v < x.time; });
}

const ByteChange* HistoryRing::at(int machine, int byte, WallMicros t) const {
  auto it = after(machine, byte, t);
  if (it == bytes_[machine][byte].begin()) return nullptr;
  return &*std::prev(it);
}

MachineHistory HistoryRing::range(int machine, WallMicros from, WallMicros to) const {
  MachineHistory h;
  h.machine = names_[machine];
  for (int b = 0; b < kStatusBytes; ++b) {
    // The state at `from` is the last change before it; one at `from` itself
    // is a change of the range.
    auto first = std::lower_bound(bytes_[machine][b].begin(), bytes_[machine][b].end(), from,
                                  [](const ByteChange& x, WallMicros v) { return x.time < v; });
    if (first != bytes_[machine][b].begin()) h.start[b] = *std::prev(first);
    for (auto it = first; it != bytes_[machine][b].end() && it->time < to; ++it)
      h.changes[b].push_back(*it);
  }
  return h;
}

}  // namespace morvantis
