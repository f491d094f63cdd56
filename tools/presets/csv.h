#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace morvantis::presets {

// CSV as RFC 4180 has it: fields separated by commas, a field in double
// quotes may hold commas, quotes (doubled) and line breaks. Records end at
// CR LF or LF. Empty lines are skipped; a leading UTF-8 byte-order mark too.
struct CsvField {
  std::string text;
  bool quoted = false;  // tells an empty text ("") from a missing value
};

struct CsvRecord {
  int line = 0;  // the line the record begins on, from 1
  std::vector<CsvField> fields;
};

// A malformed file; the message names the file, the line and what was expected.
struct CsvError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<CsvRecord> parseCsv(const std::string& content, const std::string& fileName);

// One field as written: quoted when it holds a comma, a quote or a line
// break, or when `quote` asks for it.
std::string csvField(const std::string& text, bool quote = false);

}  // namespace morvantis::presets
