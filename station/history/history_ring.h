#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "station/history/byte_change.h"
#include "station/history/history_bounds.h"
#include "station/history/history_range.h"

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
  const Changes& changes(int machine, int byte) const { return tracks_[machine][byte].changes; }
  // The byte's state at `t`; none when nothing is known of it then.
  const ByteChange* at(int machine, int byte, WallMicros t) const;
  // The first change after `t` (binary search); end() for none.
  Changes::const_iterator after(int machine, int byte, WallMicros t) const;
  MachineHistory range(int machine, WallMicros from, WallMicros to) const;
  // What changed among changes()[from, to) against the change before each:
  // bits 0..7 the value's bits, kMissingToggled the not-received state. In
  // time of the blocks of 64 it keeps, not of the changes, so that a
  // drawing of a day merges what falls into one pixel at little cost.
  static constexpr std::uint16_t kMissingToggled = 0x100;
  std::uint16_t toggled(int machine, int byte, std::size_t from, std::size_t to) const;

  std::size_t size() const { return size_; }
  // Changes dropped for the bounds so far.
  std::uint64_t dropped() const { return dropped_; }
  static constexpr std::size_t kChangeBytes = sizeof(ByteChange);

 private:
  void bound(WallMicros now);

  HistoryBounds bounds_;
  std::size_t maxChanges_;
  std::vector<std::string> names_;
  struct Track {
    Changes changes;
    // OR of the toggles of each block of 64 changes counted from the first
    // ever appended; blocks[0] is block number firstBlock.
    std::deque<std::uint16_t> blocks;
    std::uint64_t base = 0;  // the count of changes()[0] since the first
    std::uint64_t firstBlock = 0;
    void popFront();
  };
  static constexpr std::uint64_t kBlock = 64;
  static std::uint16_t toggle(const ByteChange& before, const ByteChange& after);
  std::vector<std::array<Track, kStatusBytes>> tracks_;
  std::size_t size_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace morvantis
