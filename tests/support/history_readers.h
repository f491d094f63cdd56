/*
 * Turns exported text into maps that tests can query, and throws on input it does not expect, so a
 * malformed export fails a test instead of being read halfway. readVcd goes through a dump word by
 * word in two phases: the definitions link short identifiers to full wire names, then each value
 * change is filed under its wire with the current time. Vcd::at then looks values up in that
 * result. readCsv works on its own, line by line, and groups rows by machine and byte.
 */
#pragma once

// Small readers of the history's exports, for tests: what a waveform viewer
// or a spreadsheet makes of the file, bit by bit and byte by byte.
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/wall_time.h"

namespace morvantis::testing {

// A value change dump: every wire by its full name ("M1.Eingang_1.bit3") with
// its values over time (microseconds from the start), in file order.
struct Vcd {
  std::string timescale;
  std::map<std::string, std::vector<std::pair<std::int64_t, char>>> wires;
  // The last time mark, even if no value change follows it.
  std::int64_t end = 0;

  // The wire's value at `t`: its last change at or before it.
  char at(const std::string& wire, std::int64_t t) const {
    // '?' means no change up to `t`, unlike 'x', which is a value from the file. For changes (0,
    // '0') and (5, '1'), time 4 gives '0' and time 5 gives '1'. The last match wins because
    // readVcd stores times in rising order. An unknown wire name makes wires.at throw.
    char v = '?';
    for (const auto& [when, c] : wires.at(wire))
      if (when <= t) v = c;
    return v;
  }
};

inline Vcd readVcd(const std::string& text) {
  Vcd vcd;
  std::istringstream in(text);
  std::vector<std::string> scope;
  std::map<std::string, std::string> byId;
  std::string word;
  bool definitions = true;
  std::int64_t now = 0;
  // Tells "no time mark yet" from time 0, so that a first "#0" is accepted although now is already
  // 0.
  bool timed = false;
  while (in >> word) {
    if (definitions) {
      if (word == "$timescale") {
        std::string w;
        while (in >> w && w != "$end") vcd.timescale += (vcd.timescale.empty() ? "" : " ") + w;
      } else if (word == "$scope") {
        std::string kind, name, end;
        in >> kind >> name >> end;
        if (end != "$end") throw std::runtime_error("$scope without $end");
        scope.push_back(name);
      } else if (word == "$upscope") {
        in >> word;
        if (scope.empty()) throw std::runtime_error("$upscope outside a scope");
        scope.pop_back();
      } else if (word == "$var") {
        std::string type, width, id, name, end;
        in >> type >> width >> id >> name >> end;
        // Only one-bit wires are taken, as the value changes below are read as a single character.
        if (type != "wire" || width != "1" || end != "$end")
          throw std::runtime_error("unexpected $var " + type + " " + width);
        std::string full;
        // Scopes M1 and Eingang_1 with the name bit3 give "M1.Eingang_1.bit3".
        for (const auto& s : scope) full += s + ".";
        if (!byId.emplace(id, full + name).second) throw std::runtime_error("identifier twice");
        // Creates the entry, so a wire without any change is still listed.
        vcd.wires[full + name];
      } else if (word == "$enddefinitions") {
        in >> word;
        if (!scope.empty()) throw std::runtime_error("scope left open");
        definitions = false;
      } else if (word[0] == '$') {
        // Skips other sections up to their $end. If the text stops inside one, the check after the
        // main loop reports it.
        while (in >> word && word != "$end") {
        }
      } else {
        throw std::runtime_error("unexpected " + word + " among the definitions");
      }
      continue;
    }
    // Only the markers are dropped; the values between them are read like any other change.
    if (word == "$dumpvars" || word == "$end") continue;
    if (word[0] == '#') {
      const std::int64_t t = std::stoll(word.substr(1));
      // Two equal time marks are refused too.
      if (timed && t <= now) throw std::runtime_error("time does not increase: " + word);
      now = t;
      timed = true;
      vcd.end = t;
      continue;
    }
    // Value and identifier form one word: "1!" sets the wire with identifier "!" to 1.
    const char v = word[0];
    if (v != '0' && v != '1' && v != 'x') throw std::runtime_error("bad value change " + word);
    if (!timed) throw std::runtime_error("value change before the first time");
    auto it = byId.find(word.substr(1));
    if (it == byId.end()) throw std::runtime_error("unknown identifier in " + word);
    vcd.wires[it->second].emplace_back(now, v);
  }
  if (definitions) throw std::runtime_error("no $enddefinitions");
  return vcd;
}

// The CSV export: per "machine.byte" its rows (time, value, received).
struct CsvRow {
  WallMicros time;
  int value;
  std::string bits;
  bool received;
};

inline std::map<std::string, std::vector<CsvRow>> readCsv(const std::string& text) {
  std::map<std::string, std::vector<CsvRow>> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  // The field numbers used below depend on exactly this order of columns.
  if (line != "time,machine,byte,value,bits,received") throw std::runtime_error("head " + line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream cells(line);
    std::string c;
    while (std::getline(cells, c, ',')) f.push_back(c);
    // Every comma splits, as quotes have no meaning here. An empty last field yields no cell, so
    // such a row has 5 fields and is refused.
    if (f.size() != 6) throw std::runtime_error("row of " + std::to_string(f.size()) + " fields");
    auto t = parseWallTime(f[0], 0);
    if (!t) throw std::runtime_error(t.error().message);
    // Rows keep the file's order within their key. Anything but "1" in the last field reads as not
    // received.
    out[f[1] + "." + f[2]].push_back({*t, std::stoi(f[3]), f[4], f[5] == "1"});
  }
  return out;
}

}  // namespace morvantis::testing
