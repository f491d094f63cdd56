#include "tools/presets/commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "hostkit/sqlite/sqlite_engine.h"
#include "tools/presets/csv.h"

namespace morvantis::presets {

namespace {

// The columns the panel reads and writes, in the order the tool creates them.
const std::vector<std::string> kPresetColumns = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};

constexpr const char* kCreateTable =
    "CREATE TABLE PRESET_DEFS ("
    "id INTEGER PRIMARY KEY, "
    "machine_type TEXT, var_name TEXT, offset_or_bitno INTEGER, "
    "abs_min REAL, abs_max REAL, Min REAL, Max REAL, Pass INTEGER)";

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

enum class Kind { Integer, Real, Text };

// The column's kind by SQLite's rules for a declared type.
Kind kindOf(const std::string& declared) {
  const std::string t = upper(declared);
  if (t.find("INT") != std::string::npos) return Kind::Integer;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return Kind::Text;
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
      t.find("DOUB") != std::string::npos || t.find("NUM") != std::string::npos ||
      t.find("DEC") != std::string::npos)
    return Kind::Real;
  return Kind::Text;
}

std::unique_ptr<SqliteFile> openFile(const std::string& db) {
  auto opened = SqliteFile::open(db);
  if (opened.failure) throw ToolError(opened.failure->description);
  return std::move(opened.file);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be read");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError(path + ": cannot be read");
  return s;
}

// The text form of a column value in the CSV: numbers in the standard form,
// a missing value as nothing, an empty text as "". A whole number too large
// for 32 bits arrives as a double; its column still wants all its digits.
std::string exportText(const Value& v, Kind kind) {
  if (v.isNull()) return "";
  if (v.isString()) {
    const std::string t = v.toString();
    return csvField(t, t.empty());
  }
  if (v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Single) {
    const double d = v.toDouble();
    if (kind == Kind::Integer && d == std::trunc(d) && std::fabs(d) < 9.2e18)
      return std::to_string(static_cast<long long>(d));
    return numberText(d);
  }
  return csvField(v.toString());
}

// One cell of the list: line breaks shown, so each row stays one line.
std::string listText(const Value& v) {
  if (v.isNull()) return "(null)";
  if (v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Single)
    return numberText(v.toDouble());
  std::string out;
  for (char c : v.toString()) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  return out;
}

Value importValue(const CsvField& f, Kind kind, const std::string& where) {
  if (f.text.empty()) return kind == Kind::Text && f.quoted ? Value(std::string()) : Value::null();
  const char* b = f.text.data();
  const char* e = b + f.text.size();
  switch (kind) {
    case Kind::Integer: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(b, e, v);
      if (ec != std::errc() || end != e)
        throw ToolError(where + ": expected a whole number, found '" + f.text + "'");
      return Value::whole(v);
    }
    case Kind::Real: {
      double v = 0;
      auto [end, ec] = std::from_chars(b, e, v);
      if (ec != std::errc() || end != e || !std::isfinite(v))
        throw ToolError(where + ": expected a number, found '" + f.text + "'");
      return Value::number(v);
    }
    case Kind::Text:
      break;
  }
  return Value(f.text);
}

}  // namespace

void createDatabase(const std::string& db) {
  auto made = SqliteFile::create(db);
  if (made.failure) throw ToolError(made.failure->description);
  try {
    made.file->execute(kCreateTable);
  } catch (const Failure& f) {
    made.file.reset();
    std::remove(db.c_str());
    throw ToolError(f.description);
  }
}

int importCsv(const std::string& db, const std::string& csv) {
  auto file = openFile(db);
  try {
    const auto tableColumns = file->columns(kTable);
    std::vector<CsvRecord> records;
    try {
      records = parseCsv(readFile(csv), csv);
    } catch (const CsvError& e) {
      throw ToolError(e.what());
    }
    if (records.empty())
      throw ToolError(csv + ":1: expected a header row naming the columns, found an empty file");

    // The header: every name a column of the table, each once.
    const CsvRecord& header = records.front();
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
      const std::string& name = header.fields[c].text;
      const SqliteFile::Column* col = nullptr;
      for (const auto& tc : tableColumns)
        if (upper(tc.name) == upper(name)) col = &tc;
      const std::string where =
          csv + ":" + std::to_string(header.line) + ": column " + std::to_string(c + 1);
      if (!col)
        throw ToolError(where + ": expected a column of " + kTable + ", found '" + name + "'");
      for (const auto& known : names)
        if (known == col->name) throw ToolError(where + ": column '" + name + "' named twice");
      names.push_back(col->name);
      kinds.push_back(kindOf(col->type));
    }
    for (const auto& needed : kPresetColumns) {
      bool present = false;
      for (const auto& n : names) present = present || upper(n) == upper(needed);
      if (!present)
        throw ToolError(csv + ":" + std::to_string(header.line) + ": expected a column '" + needed +
                        "' in the header");
    }

    // Every row is checked before the first is written.
    std::vector<std::vector<Value>> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
      const CsvRecord& rec = records[r];
      const std::string line = csv + ":" + std::to_string(rec.line);
      if (rec.fields.size() != names.size())
        throw ToolError(line + ": expected " + std::to_string(names.size()) + " fields, found " +
                        std::to_string(rec.fields.size()));
      std::vector<Value> values;
      for (std::size_t c = 0; c < names.size(); ++c)
        values.push_back(
            importValue(rec.fields[c], kinds[c],
                        line + ": column " + std::to_string(c + 1) + " (" + names[c] + ")"));
      rows.push_back(std::move(values));
    }

    file->begin();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      try {
        file->insert(kTable, names, rows[r]);
      } catch (const Failure& f) {
        throw ToolError(csv + ":" + std::to_string(records[r + 1].line) + ": " + f.description);
      }
    }
    file->commit();
    return static_cast<int>(rows.size());
  } catch (const Failure& f) {
    throw ToolError(f.description);
  }
}

void exportCsv(const std::string& db, std::ostream& out) {
  auto file = openFile(db);
  try {
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    for (const auto& c : file->columns(kTable))
      if (!c.rowKey) {
        names.push_back(c.name);
        kinds.push_back(kindOf(c.type));
      }
    std::ostringstream text;
    for (std::size_t c = 0; c < names.size(); ++c) text << (c ? "," : "") << csvField(names[c]);
    text << '\n';
    for (const auto& row : file->rows(kTable, names)) {
      for (std::size_t c = 0; c < row.values.size(); ++c)
        text << (c ? "," : "") << exportText(row.values[c], kinds[c]);
      text << '\n';
    }
    out << text.str();
  } catch (const Failure& f) {
    throw ToolError(f.description);
  }
}

void listRows(const std::string& db, const std::string& machine, std::ostream& out) {
  auto file = openFile(db);
  try {
    file->columns(kTable);  // a missing table fails with what the file holds
    std::vector<std::string> heads = {"row"};
    heads.insert(heads.end(), kPresetColumns.begin(), kPresetColumns.end());
    std::vector<std::vector<std::string>> lines = {heads};
    for (const auto& row : file->rows(kTable, kPresetColumns)) {
      if (!machine.empty() && (!row.values[0].isString() || row.values[0].toString() != machine))
        continue;
      std::vector<std::string> cells = {std::to_string(row.rowid)};
      for (const auto& v : row.values) cells.push_back(listText(v));
      lines.push_back(std::move(cells));
    }
    std::vector<std::size_t> width(heads.size(), 0);
    for (const auto& l : lines)
      for (std::size_t c = 0; c < l.size(); ++c) width[c] = std::max(width[c], l[c].size());
    for (const auto& l : lines) {
      std::string s;
      for (std::size_t c = 0; c < l.size(); ++c) {
        s += l[c];
        if (c + 1 < l.size()) s += std::string(width[c] - l[c].size() + 2, ' ');
      }
      out << s << '\n';
    }
  } catch (const Failure& f) {
    throw ToolError(f.description);
  }
}

}  // namespace morvantis::presets
