#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace morvantis::jet {

// The column types of a Jet database file (Access 97 to 2003).
enum class JetType {
  Boolean,
  Byte,
  Integer,  // 16 bits
  Long,     // 32 bits
  Currency,
  Single,
  Double,
  DateTime,
  Binary,
  Text,
  Ole,
  Memo,
  ReplicationId,
  Numeric,
  Other,
};

struct JetColumn {
  std::string name;
  JetType type = JetType::Other;
  int code = 0;                  // Jet's own type code, for a message about an Other
  int precision = 0, scale = 0;  // Numeric only
};

// Values as the file holds them, so that nothing is rounded on the way.
struct Currency {
  std::int64_t tenThousandths = 0;  // Jet stores 4 decimals as a 64-bit whole number
  bool operator==(const Currency&) const = default;
};
struct DateTime {
  double days = 0;  // since 1899-12-30, the time as the fraction
  bool operator==(const DateTime&) const = default;
};
struct Decimal {
  std::string text;  // a Numeric's exact decimal text
  bool operator==(const Decimal&) const = default;
};
struct Guid {
  std::string text;  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  bool operator==(const Guid&) const = default;
};
struct Bytes {
  std::string bytes;
  bool operator==(const Bytes&) const = default;
};
// monostate is Null; Byte, Integer and Long are whole numbers; Text and
// Memo are UTF-8.
using JetValue = std::variant<std::monostate, bool, std::int64_t, float, double, Currency, DateTime,
                              std::string, Decimal, Guid, Bytes>;

struct JetTable {
  std::string name;
  std::vector<JetColumn> columns;
  std::vector<std::vector<JetValue>> rows;  // in the file's order
};

// A Jet database file, opened read-only: this is the only code that calls
// libmdb, and every problem it meets leaves as an Error naming the file.
class JetFile {
 public:
  static Result<std::unique_ptr<JetFile>> open(const std::string& path);
  ~JetFile();
  JetFile(const JetFile&) = delete;
  JetFile& operator=(const JetFile&) = delete;

  const std::string& path() const { return path_; }
  // The user tables, in the catalogue's order (no system tables).
  Result<std::vector<std::string>> userTables() const;
  // A whole table by its name (compared without regard to ASCII case),
  // every row or an Error.
  Result<JetTable> read(const std::string& table) const;

 private:
  struct Handle;
  JetFile(std::string path, std::unique_ptr<Handle> h);
  std::string path_;
  std::unique_ptr<Handle> h_;
};

}  // namespace morvantis::jet
