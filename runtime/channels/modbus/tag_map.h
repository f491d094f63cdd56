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
enum class TagType { UInt8, UInt16, Int16, Bool };

inline bool isRegisterTable(Table t) {
  return t == Table::Holding || t == Table::Input;
}
inline bool isWritable(Table t) {
  return t == Table::Holding || t == Table::Coil;
}
const char* tableName(Table t);

struct PlcConfig {
  std::string name;
  std::string host;
  int port = 502;
  int unit = 1;
  int pollMs = 100;
  int timeoutMs = 1000;
  int reconnectMaxMs = 2000;  // the longest pause between two connection attempts
};

struct TagConfig {
  std::string var;
  // A tag with a Modbus address.
  std::size_t plc = 0;
  Table table = Table::Holding;
  std::uint16_t address = 0;
  TagType type = TagType::UInt16;
  int count = 0;  // 0: one value; otherwise an array of `count` elements
  // A quality tag instead: True while the tag with this index is not received.
  std::optional<std::size_t> qualityOf;

  // Registers or bits the tag occupies.
  int width() const { return count == 0 ? 1 : count; }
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
