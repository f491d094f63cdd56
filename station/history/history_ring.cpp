#include "station/history/history_ring.h"

#include <algorithm>

namespace morvantis {

HistoryRing::HistoryRing(const HistoryBounds& bounds)
    : bounds_(bounds),
      maxChanges_(static_cast<std::size_t>(std::max<std::int64_t>(bounds.memoryBytes, 0)) /
                  kChangeBytes) {}

int HistoryRing::machine(const std::string& designation) {
  if (int i = find(designation); i >= 0) return i;
  names_.push_back(designation);
  tracks_.emplace_back();
  return static_cast<int>(names_.size() - 1);
}

int HistoryRing::find(const std::string& designation) const {
  auto it = std::find(names_.begin(), names_.end(), designation);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

std::uint16_t HistoryRing::toggle(const ByteChange& before, const ByteChange& after) {
  return static_cast<std::uint16_t>((before.value ^ after.value) |
                                    (before.missing != after.missing ? kMissingToggled : 0));
}

void HistoryRing::append(int machine, int byte, const ByteChange& change) {
  Track& t = tracks_[machine][byte];
  const std::uint64_t n = t.base + t.changes.size();
  const std::uint16_t mask = t.changes.empty() ? 0 : toggle(t.changes.back(), change);
  if (t.blocks.empty()) t.firstBlock = n / kBlock;
  if (n / kBlock >= t.firstBlock + t.blocks.size()) t.blocks.push_back(0);
  t.blocks.back() |= mask;
  t.changes.push_back(change);
  ++size_;
  bound(change.time);
}

void HistoryRing::Track::popFront() {
  changes.pop_front();
  ++base;
  if (!blocks.empty() && base / kBlock > firstBlock) {
    blocks.pop_front();
    ++firstBlock;
  }
}

std::uint16_t HistoryRing::toggled(int machine, int byte, std::size_t from, std::size_t to) const {
  const Track& t = tracks_[machine][byte];
  std::uint16_t mask = 0;
  auto one = [&](std::size_t i) { mask |= toggle(t.changes[i - 1], t.changes[i]); };
  // The first change kept has nothing before it to differ from.
  std::size_t i = std::max<std::size_t>(from, 1);
  // Single changes up to a block's start, whole blocks, single changes after.
  while (i < to && (t.base + i) % kBlock != 0) one(i++);
  while (i + kBlock <= to) {
    mask |= t.blocks[(t.base + i) / kBlock - t.firstBlock];
    i += kBlock;
  }
  while (i < to) one(i++);
  return mask;
}

void HistoryRing::bound(WallMicros now) {
  const WallMicros limit = now - std::chrono::microseconds(bounds_.age).count();
  // By age: a change goes once the next one of its byte is at or before the
  // limit, so that the state at the limit stays known.
  for (auto& machine : tracks_)
    for (auto& track : machine)
      while (track.changes.size() > 1 && track.changes[1].time <= limit) {
        track.popFront();
        --size_;
        ++dropped_;
      }
  // By size: the oldest change of all that is not its byte's last.
  while (size_ > maxChanges_) {
    Track* oldest = nullptr;
    for (auto& machine : tracks_)
      for (auto& track : machine)
        if (track.changes.size() > 1 &&
            (!oldest || track.changes.front().time < oldest->changes.front().time))
          oldest = &track;
    if (!oldest) break;
    oldest->popFront();
    --size_;
    ++dropped_;
  }
}

HistoryRing::Changes::const_iterator HistoryRing::after(int machine, int byte, WallMicros t) const {
  const Changes& c = tracks_[machine][byte].changes;
  return std::upper_bound(c.begin(), c.end(), t,
                          [](WallMicros v, const ByteChange& x) { return v < x.time; });
}

const ByteChange* HistoryRing::at(int machine, int byte, WallMicros t) const {
  auto it = after(machine, byte, t);
  if (it == tracks_[machine][byte].changes.begin()) return nullptr;
  return &*std::prev(it);
}

MachineHistory HistoryRing::range(int machine, WallMicros from, WallMicros to) const {
  MachineHistory h;
  h.machine = names_[machine];
  for (int b = 0; b < kStatusBytes; ++b) {
    // The state at `from` is the last change before it; one at `from` itself
    // is a change of the range.
    const Changes& c = tracks_[machine][b].changes;
    auto first = std::lower_bound(c.begin(), c.end(), from,
                                  [](const ByteChange& x, WallMicros v) { return x.time < v; });
    if (first != c.begin()) h.start[b] = *std::prev(first);
    for (auto it = first; it != c.end() && it->time < to; ++it) h.changes[b].push_back(*it);
  }
  return h;
}

}  // namespace morvantis
