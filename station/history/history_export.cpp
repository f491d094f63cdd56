/*
 * Renders a history range as CSV rows or as a value change dump. Both writers first give the
 * states at the range's start, then walk one merged, time-ordered list of changes from steps().
 * The dump also remembers what each wire shows, so a changed byte becomes lines for the differing
 * bits alone. Wire identifiers are computed from machine, byte and bit, so the declarations and
 * the later value lines agree without a table.
 */
#include "station/history/history_export.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/wall_time.h"

namespace morvantis {

namespace {

// Bit 0 lands rightmost: value 5 gives 00000101.
std::string bits(std::uint8_t v) {
  std::string s(8, '0');
  for (int b = 0; b < 8; ++b)
    if (v & (1u << b)) s[7 - b] = '1';
  return s;
}

// A change of any byte of the range, in time order across machines.
struct Step {
  WallMicros time;
  std::size_t machine;
  int byte;
  ByteChange change;
};

std::vector<Step> steps(const HistoryRange& range) {
  std::vector<Step> all;
  for (std::size_t m = 0; m < range.machines.size(); ++m)
    for (int b = 0; b < kStatusBytes; ++b)
      for (const ByteChange& c : range.machines[m].changes[b]) all.push_back({c.time, m, b, c});
  // Stable, so changes with equal times keep their machine, byte and recorded order; the later of
  // two changes to a byte at one instant is still written last.
  std::stable_sort(all.begin(), all.end(),
                   [](const Step& a, const Step& b) { return a.time < b.time; });
  return all;
}

// Short identifiers of printable ASCII, as value change dumps use them.
std::string identifier(std::size_t n) {
  // Base 94 with the lowest digit first: 0 gives "!", 93 gives "~", and 94 gives "!" followed by a
  // double quote.
  std::string id;
  do {
    id += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n);
  return id;
}

// Scope and wire names are words without blanks in the file.
std::string word(const std::string& s) {
  std::string w;
  for (char c : s) w += (c == ' ' || c == '\t' || c == '$' || c < ' ') ? '_' : c;
  return w.empty() ? "_" : w;
}

// A missing byte still carries its last received value, which the dump must not show as current.
char bitChar(const std::optional<ByteChange>& c, int bit) {
  if (!c || c->missing) return 'x';
  return (c->value >> bit) & 1 ? '1' : '0';
}

}  // namespace

void writeHistoryCsv(const HistoryRange& range, std::ostream& out) {
  out << "time,machine,byte,value,bits,received\n";
  auto row = [&](WallMicros t, const std::string& machine, int byte, const ByteChange& c) {
    out << formatWallTime(t) << ',' << machine << ',' << byteName(byte) << ',' << int(c.value)
        << ',' << bits(c.value) << ',' << (c.missing ? 0 : 1) << '\n';
  };
  // Start states are stamped with the range's start, not with the earlier time at which they were
  // recorded.
  for (const MachineHistory& m : range.machines)
    for (int b = 0; b < kStatusBytes; ++b)
      if (m.start[b]) row(range.from, m.machine, b, *m.start[b]);
  for (const Step& s : steps(range))
    row(s.time, range.machines[s.machine].machine, s.byte, s.change);
}

void writeHistoryVcd(const HistoryRange& range, std::ostream& out) {
  out << "$date " << formatWallTime(range.from) << " $end\n"
      << "$version Morvantis station history $end\n"
      << "$comment from " << formatWallTime(range.from) << " to " << formatWallTime(range.to)
      << " $end\n"
      << "$timescale 1 us $end\n";
  // Machine 1, byte 2, bit 3 is number (1 * 6 + 2) * 8 + 3 = 67, so no two wires share one.
  auto id = [](std::size_t machine, int byte, int bit) {
    return identifier((machine * kStatusBytes + static_cast<std::size_t>(byte)) * 8 +
                      static_cast<std::size_t>(bit));
  };
  for (std::size_t m = 0; m < range.machines.size(); ++m) {
    out << "$scope module " << word(range.machines[m].machine) << " $end\n";
    for (int b = 0; b < kStatusBytes; ++b) {
      out << "$scope module " << byteName(b) << " $end\n";
      for (int bit = 0; bit < 8; ++bit)
        out << "$var wire 1 " << id(m, b, bit) << " bit" << bit << " $end\n";
      out << "$upscope $end\n";
    }
    out << "$upscope $end\n";
  }
  out << "$enddefinitions $end\n#0\n$dumpvars\n";
  // What each bit shows now, so that only bits that change are written.
  std::vector<std::array<std::optional<ByteChange>, kStatusBytes>> shown(range.machines.size());
  for (std::size_t m = 0; m < range.machines.size(); ++m)
    for (int b = 0; b < kStatusBytes; ++b) {
      shown[m][b] = range.machines[m].start[b];
      for (int bit = 0; bit < 8; ++bit) out << bitChar(shown[m][b], bit) << id(m, b, bit) << '\n';
    }
  out << "$end\n";
  WallMicros written = 0;
  for (const Step& s : steps(range)) {
    const WallMicros at = std::max<WallMicros>(s.time - range.from, 0);
    // Changes in the same microsecond share a single time mark; those at the start fall under the
    // #0 already written.
    if (at != written) {
      out << '#' << at << '\n';
      written = at;
    }
    const std::optional<ByteChange> now = s.change;
    for (int bit = 0; bit < 8; ++bit) {
      const char c = bitChar(now, bit);
      if (c != bitChar(shown[s.machine][s.byte], bit))
        out << c << id(s.machine, s.byte, bit) << '\n';
    }
    shown[s.machine][s.byte] = now;
  }
  // The end of the range, so that a viewer shows the last states to it.
  const WallMicros end = std::max<WallMicros>(range.to - range.from, written);
  if (end != written) out << '#' << end << '\n';
}

}  // namespace morvantis
