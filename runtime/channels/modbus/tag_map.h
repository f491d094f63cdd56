#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis::modbus {

// The four Modbus data tables.
enum class Table { Holding, Input, Coil, Discrete };
// How a tag's registers or bits become a runtime value.
enum class TagType { UInt8, UInt16, Int16, Bool, Int32, UInt32, Float32, Float64 };
// Registers one element of a type takes.
int registersOf(TagType t);
const char* typeName(TagType t);

// How a value of several registers lies in them: which word comes first,
// and whether each word's two bytes are swapped (devices differ).
struct WordLayout {
  bool lowWordFirst = false;
  bool lowByteFirst = false;
  bool operator==(const WordLayout&) const = default;
};

// How writes go out, as the device wants them.
struct WriteStyle {
  int registerFunction = 6;  // one register by 6 or 16
  int coilFunction = 5;      // one coil by 5 or 15
  bool readBack = false;     // read what was written back and compare
  bool operator==(const WriteStyle&) const = default;
};

// A serial line that one or several PLCs (unit ids) share, for Modbus RTU.
struct SerialLine {
  std::string device;
  int baud = 19200;
  char parity = 'E';  // 'N', 'E' or 'O'
  int dataBits = 8;
  int stopBits = 1;
  bool rs485 = false;  // the port is switched into RS-485 mode
  bool operator==(const SerialLine&) const = default;
  // Seconds one character takes on the line, start and parity bits included.
  double characterSeconds() const;
  // The silence that ends a frame (3.5 characters, 1750 us above 19200 baud).
  double frameGapSeconds() const;
};

inline bool isRegisterTable(Table t) {
  return t == Table::Holding || t == Table::Input;
}
inline bool isWritable(Table t) {
  return t == Table::Holding || t == Table::Coil;
}
const char* tableName(Table t);

struct PlcConfig {
  std::string name;
  std::string host;  // empty for a PLC on a serial line
  int port = 502;
  std::optional<SerialLine> rtu;
  int unit = 1;
  int pollMs = 100;
  int timeoutMs = 1000;
  int reconnectMaxMs = 2000;  // the longest pause between two connection attempts
  WordLayout layout;          // the tags' unless they say otherwise
  WriteStyle writes;          // the tags' unless they say otherwise
  int addressBase = 0;        // 1: the tags' addresses count from 1, as the device's manual does

  // "HOST:PORT", or the serial device and unit.
  std::string address() const;
};

struct TagConfig {
  std::string var;
  // A tag with a Modbus address.
  std::size_t plc = 0;
  Table table = Table::Holding;
  std::uint16_t address = 0;
  TagType type = TagType::UInt16;
  int count = 0;  // 0: one value; otherwise an array of `count` elements
  WordLayout layout;
  WriteStyle writes;
  // A quality tag instead: True while the tag with this index is not received.
  std::optional<std::size_t> qualityOf;

  // Values the tag holds, and registers or bits they occupy.
  int elements() const { return count == 0 ? 1 : count; }
  int width() const { return elements() * registersOf(type); }
};

// The PLCs of a channel and the runtime variables mapped to their data.
struct TagMap {
  std::string file;
  std::vector<PlcConfig> plcs;
  std::vector<TagConfig> tags;
};

// Reads and checks a tag map file; a fault comes back with its file, line
// and column and what was expected there.
Result<TagMap> readTagMap(const std::string& path);
// Checks a tag map given as text; `file` names it in errors.
Result<TagMap> parseTagMap(const std::string& text, const std::string& file);

}  // namespace morvantis::modbus
