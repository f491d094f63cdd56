#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "hostkit/history/byte_change.h"
#include "hostkit/history/history_bounds.h"
#include "hostkit/history/history_range.h"

namespace morvantis {

// The recent history in memory, per machine and status byte, oldest first:
// what the timeline draws from. Bounded by age and by memory; a byte's state
// at the age limit stays known (its last change before it is kept).
class HistoryRing {
 public:
  using Changes = std::deque<ByteChange>;

  explicit HistoryRing(const HistoryBounds& bounds);

  // The machine's index, added when new.
  int machine(const std::string& designation);
  // -1 for a machine the ring does not know.
  int find(const std::string& designation) const;
  const std::vector<std::string>& machines() const { return names_; }

  // A change no older than the byte's last one.
  void append(int machine, int byte, const ByteChange& change);
  const Changes& changes(int machine, int byte) const { return bytes_[machine][byte]; }
  // The byte's state at `t`; none when nothing is known of it then.
  const ByteChange* at(int machine, int byte, WallMicros t) const;
  // The first change after `t` (binary search); end() for none.
  Changes::const_iterator after(int machine, int byte, WallMicros t) const;
  MachineHistory range(int machine, WallMicros from, WallMicros to) const;

  std::size_t size() const { return size_; }
  // Changes dropped for the bounds so far.
  std::uint64_t dropped() const { return dropped_; }
  static constexpr std::size_t kChangeBytes = sizeof(ByteChange);

 private:
  void bound(WallMicros now);

  HistoryBounds bounds_;
  std::size_t maxChanges_;
  std::vector<std::string> names_;
  std::vector<std::array<Changes, kStatusBytes>> bytes_;
  std::size_t size_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace morvantis
