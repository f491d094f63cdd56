/*
 * Builds throw-away folder trees and SQLite preset files for the persistence tests, and turns what
 * the code under test left behind into plain values that are easy to compare. makePresets writes
 * rows into a new file, and dump reads them back as text through openFile, both using the one
 * column list. Setup problems in the tree or in opening a file are thrown as exceptions, so a test
 * stops there and does not go on with half a fixture.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/sqlite/sqlite_engine.h"
#include "test_host.h"
#include "tests/support/must.h"

namespace morvantis::test {

// A fresh installation tree in a temporary folder, with a host over it.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvantis-XXXXXX").string();
    // mkdtemp overwrites the six X's in place with a unique ending, so it needs a writable buffer,
    // and pattern holds the real folder name only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    root = pattern;
    std::filesystem::create_directories(root / "Morvantis");
  }
  ~TempTree() {
    std::error_code ec;
    // Owner rights are put back before the removal, because a folder without write or search
    // rights would keep its contents from being deleted.
    for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root, ec);
  }

  std::string path(const std::string& rel) const { return (root / rel).string(); }

  void write(const std::string& rel, const std::string& bytes) const {
    // Binary mode keeps CR, LF and NUL bytes as given, and trunc replaces an earlier file. The
    // folder must already exist, since a stream creates none.
    std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::filesystem::path root;
};

// One row of PRESET_DEFS; Null where a test needs one.
struct PresetRow {
  Value machine_type, var_name, offset_or_bitno, abs_min, abs_max, Min, Max, Pass;
};

// offset stands last so that it can be left out, although it is the third member of PresetRow; the
// initializer puts it back in place.
inline PresetRow row(const std::string& machine, const std::string& name, double lo, double hi,
                     double min, double max, int pass, int offset = 0) {
  return {Value(machine),    Value(name),        Value::number(offset), Value::number(lo),
          Value::number(hi), Value::number(min), Value::number(max),    Value::number(pass)};
}

// makePresets lists its values by hand in this order, so a change here has to be made there too.
// It is also the order of the fields in a dumped line.
inline const std::vector<std::string> kColumns = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};

inline std::unique_ptr<SqliteFile> openFile(const std::string& path) {
  auto opened = SqliteFile::open(path);
  if (!opened) throw std::runtime_error(opened.error().text());
  return std::move(*opened);
}

// A preset database as the presets tool makes it, or, with `plainRowid`,
// one without a key column of its own and with a column the panel ignores.
inline void makePresets(const std::string& path, const std::vector<PresetRow>& rows,
                        bool plainRowid = false) {
  auto made = SqliteFile::create(path);
  if (!made) throw std::runtime_error(made.error().text());
  must((*made)->execute(
      plainRowid ? "CREATE TABLE PRESET_DEFS (note TEXT, machine_type TEXT, var_name TEXT, "
                   "offset_or_bitno INTEGER, abs_min REAL, abs_max REAL, Min REAL, "
                   "Max REAL, Pass INTEGER)"
                 : "CREATE TABLE PRESET_DEFS (id INTEGER PRIMARY KEY, machine_type TEXT, "
                   "var_name TEXT, offset_or_bitno INTEGER, abs_min REAL, abs_max REAL, "
                   "Min REAL, Max REAL, Pass INTEGER)"));
  // One transaction around the inserts spares SQLite a commit per row, which counts when a test
  // stores 1003 of them.
  must((*made)->begin());
  for (const auto& r : rows)
    must((*made)->insert("PRESET_DEFS", kColumns,
                         {r.machine_type, r.var_name, r.offset_or_bitno, r.abs_min, r.abs_max,
                          r.Min, r.Max, r.Pass}));
  must((*made)->commit());
}

// The rows as text, one per row: "M1|name|0|lo|hi|min|max|pass".
inline std::vector<std::string> dump(const std::string& path) {
  auto f = openFile(path);
  std::vector<std::string> out;
  for (const auto& r : must(f->rows("PRESET_DEFS", kColumns))) {
    std::string s;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
      const Value& v = r.values[i];
      // Null is printed as the word NULL, so a text column holding that word would look the same.
      s += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : v.toString());
    }
    out.push_back(s);
  }
  return out;
}

// Reports made under one procedure's name.
inline std::vector<Report> reportsOf(const Recorder& rec, const std::string& prozedur) {
  std::vector<Report> out;
  // The marker is part of the compared ending, so a longer name does not match by its tail:
  // "###XOpenIni" does not end in "###OpenIni".
  const std::string ende = "###" + prozedur;
  for (const auto& r : rec.reports)
    if (r.text.size() >= ende.size() &&
        r.text.compare(r.text.size() - ende.size(), ende.size(), ende) == 0)
      out.push_back(r);
  return out;
}

}  // namespace morvantis::test
