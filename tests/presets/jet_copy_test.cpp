// from-jet on real Jet files (tests/data/jet, see the README there): every
// table and column type compared with what mdb-export prints of the same
// file, the PRESET_DEFS mapping as the panel's engine opens it, all or
// nothing, and the Jet file never written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "platform/database.h"
#include "storage/jet/jet_file.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/presets/tool_process.h"
#include "tests/support/must.h"
#include "tools/presets/jet_copy.h"
#include "tools/presets/numbers.h"

namespace morvantis::testing {
namespace {

namespace fs = std::filesystem;
using Cell = SqliteFile::Cell;

// Each test gets a new folder with its own copies of both Jet files, so even a tool that wrote to
// its source would leave the shared fixtures as they are. Targets and the files of the programs
// run go there too, and TearDown removes the lot.
class FromJet : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "morvantis-jet-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // tmpl is the real folder name only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    for (const char* name : {"jet3-types.mdb", "jet4-numeric.mdb"})
      fs::copy_file(std::string(MORVANTIS_JET_DATA) + "/" + name, dir_ + "/" + name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun tool(std::vector<std::string> args) {
    args.insert(args.begin(), MORVANTIS_PRESETS_TOOL);
    return runProgram(args, dir_ + "/run");
  }
  std::string jet(const char* name) const { return dir_ + "/" + name; }

  // mdb-export's rows of a table: fields split at '|', Null as "~".
  std::vector<std::vector<std::string>> mdbExport(const std::string& file,
                                                  const std::string& table) {
    // Without header and quoting, an output line is a row and a bar is a field boundary, which
    // holds only while no text in the fixtures has a bar or a line break. The time format is the
    // one the copy stores, so dates compare as plain text.
    const ToolRun r = runProgram({"/usr/bin/mdb-export", "-H", "-Q", "-d", "|", "-0", "~", "-T",
                                  "%Y-%m-%dT%H:%M:%S", file, table},
                                 dir_ + "/mdb");
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      // The loop takes the fields that end at a bar and the push after it takes the rest: a||b
      // gives a, an empty field and b, and a line that ends in a bar still gets its empty last
      // field.
      for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
        fields.push_back(line.substr(from, bar - from));
      fields.push_back(line.substr(from));
      rows.push_back(std::move(fields));
    }
    return rows;
  }

  std::string dir_;
};

// Whether a stored cell is the value mdb-export printed for a column of
// that Jet type (it prints Booleans as 0/1, Jet keeps True as -1).
void expectSame(const Cell& cell, const std::string& printed, jet::JetType type) {
  using jet::JetType;
  // A Boolean skips the Null test: whatever is printed other than 1, the Null mark included, is
  // expected as a stored 0.
  if (printed == "~" && type != JetType::Boolean) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cell));
    return;
  }
  switch (type) {
    case JetType::Boolean:
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(cell));
      EXPECT_EQ(std::get<std::int64_t>(cell), printed == "1" ? -1 : 0);
      return;
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(cell)) << printed;
      EXPECT_EQ(presets::wholeText(std::get<std::int64_t>(cell)), printed);
      return;
    case JetType::Numeric:  // the fixtures' Numerics have no decimals
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(cell)) << printed;
      EXPECT_EQ(presets::wholeText(std::get<std::int64_t>(cell)), printed);
      return;
    case JetType::Currency:
    case JetType::Double:
    case JetType::Single: {
      ASSERT_TRUE(std::holds_alternative<double>(cell)) << printed;
      // The printed digits are read back to a double and compared without tolerance, so the copy
      // must hold the very value they stand for.
      auto expected = presets::readReal(printed);
      ASSERT_TRUE(expected.ok()) << printed;
      EXPECT_EQ(std::get<double>(cell), *expected) << printed;
      return;
    }
    // Text, Memo and DateTime arrive here, the last as text such as 1981-12-12T00:00:00.
    default:
      ASSERT_TRUE(std::holds_alternative<std::string>(cell)) << printed;
      EXPECT_EQ(std::get<std::string>(cell), printed);
  }
}

// Each file is copied once with --all and then read by two other routes: JetFile gives the column
// names and types, mdb-export the values. Since mdb-export is a separate reader, a misread value
// in JetFile cannot hide by being the same on both sides.
TEST_F(FromJet, CopiesEveryTableAndColumnTypeAsMdbExportReadsThem) {
  std::set<jet::JetType> typesSeen;
  for (const char* name : {"jet3-types.mdb", "jet4-numeric.mdb"}) {
    SCOPED_TRACE(name);
    const std::string target = dir_ + "/" + name + ".sqlite";
    const ToolRun r = tool({"from-jet", jet(name), "--db", "sqlite:" + target, "--all"});
    ASSERT_EQ(r.code, 0) << r.err;

    auto file = jet::JetFile::open(jet(name));
    ASSERT_TRUE(file.ok());
    auto opened = SqliteFile::open(target);
    ASSERT_TRUE(opened.ok());
    const auto tables = (*file)->userTables();
    ASSERT_TRUE(tables.ok());
    for (const auto& table : *tables) {
      SCOPED_TRACE(table);
      const auto source = (*file)->read(table);
      ASSERT_TRUE(source.ok()) << source.error().text();
      const auto printed = mdbExport(jet(name), table);
      // The tool reports a line per table, for instance Table1: 2 rows, and the count must be that
      // of mdb-export.
      EXPECT_NE(r.out.find(table + ": " + std::to_string(printed.size()) + " rows\n"),
                std::string::npos)
          << r.out;
      std::vector<std::string> names;
      for (const auto& c : source->columns) names.push_back(c.name);
      const auto rows = must((*opened)->cellRows(table, names));
      // Fatal, as the loop below indexes both lists with the same i; the field count is checked
      // the same way before the cells.
      ASSERT_EQ(rows.size(), printed.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row order matters beyond this comparison, since the panel's bookmarks are expected
        // to count 1, 2 and on in the same order.
        EXPECT_EQ(rows[i].rowid, static_cast<std::int64_t>(i + 1));  // in the file's order
        ASSERT_EQ(printed[i].size(), names.size());
        for (std::size_t c = 0; c < names.size(); ++c) {
          SCOPED_TRACE(names[c]);
          expectSame(rows[i].cells[c], printed[i][c], source->columns[c].type);
          typesSeen.insert(source->columns[c].type);
        }
      }
    }
  }
  // What the two files hold between them.
  using jet::JetType;
  // Keeps the comparison from passing emptily: a fixture that lost a column type would fail here.
  // Single is not in the list; its storing is checked by value in JetValues.
  for (auto t :
       {JetType::Text, JetType::Byte, JetType::Integer, JetType::Long, JetType::Double,
        JetType::DateTime, JetType::Currency, JetType::Boolean, JetType::Memo, JetType::Numeric})
    EXPECT_TRUE(typesSeen.count(t)) << static_cast<int>(t);
}

// The target is a SQLite file in spite of its ending, since the sqlite: prefix names the engine.
// It is opened through the panel's own engine to show that a table copied under another name
// serves as its recordset.
TEST_F(FromJet, ATableCopiedAsPresetDefsIsWhatThePanelOpensWithItsBookmarks) {
  const std::string target = dir_ + "/Morvantis.mdb";
  const ToolRun r = tool({"from-jet", jet("jet3-types.mdb"), "--db", "sqlite:" + target, "--table",
                          "Table1", "--as", "PRESET_DEFS"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "PRESET_DEFS: 2 rows (from Table1)\n");
  auto engine = makeSqliteEngine();
  auto db = engine->OpenDatabase(target);
  auto rs = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
  std::vector<std::string> seen;
  for (Bookmark expected = 1; !rs->EOF_(); ++expected, rs->MoveNext()) {
    EXPECT_EQ(rs->bookmark(), expected);
    seen.push_back(rs->field("A").toString() + " " + rs->field("I").toString() + " " +
                   rs->field("H").toString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a 0 0", "abcdefg -1 3.5"}));
  // The loop left the recordset past its last row, so this also shows that a bookmark leads back
  // from there.
  rs->moveToBookmark(2);
  EXPECT_EQ(rs->field("E").toString(), "333333333");
}

// The Jet file is measured before the first run and again after two refused copies and a
// successful one. Comparing the modification time to the nanosecond as well as the bytes catches a
// rewrite with equal content.
TEST_F(FromJet, AllOrNothingAndTheJetFileIsNeverWritten) {
  const std::string original = jet("jet3-types.mdb");
  const std::string bytes = slurp(original);
  struct stat before {};
  ASSERT_EQ(::stat(original.c_str(), &before), 0);

  // A target that already has one of the tables gets none of them.
  const std::string target = dir_ + "/target.sqlite";
  {
    // The inner block ends this handle before the tool opens the same file.
    auto made = SqliteFile::create(target);
    ASSERT_TRUE(made.ok());
    // Table3 is listed after Table1 and Table2, so a tool that noticed the clash only on reaching
    // it would already have copied two tables.
    must((*made)->execute("CREATE TABLE Table3 (a INTEGER)"));
  }
  ToolRun r = tool({"from-jet", original, "--db", "sqlite:" + target, "--all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("already has a table Table3; nothing copied"), std::string::npos) << r.err;
  {
    auto opened = SqliteFile::open(target);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(must((*opened)->tables()), std::vector<std::string>{"Table3"});
  }

  // Nothing to copy: no file is left behind.
  const std::string fresh = dir_ + "/fresh.sqlite";
  // With neither --table nor --all the tool looks for PRESET_DEFS, which this file does not hold.
  r = tool({"from-jet", original, "--db", "sqlite:" + fresh});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("has no table PRESET_DEFS (tables found: Table1, Table2, Table3, Table4"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(fresh));

  ASSERT_EQ(tool({"from-jet", original, "--db", "sqlite:" + fresh, "--all"}).code, 0);
  struct stat after {};
  ASSERT_EQ(::stat(original.c_str(), &after), 0);
  EXPECT_EQ(slurp(original), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A file that is no Jet database is named as such.
  r = tool({"from-jet", fresh, "--db", "sqlite:" + dir_ + "/other.sqlite", "--all"});
  // The source here is the SQLite file made by the successful copy above, so it exists and has
  // content but is no Jet file.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fresh.sqlite: is not a Jet database file"), std::string::npos) << r.err;
}

// How each Jet value is stored, including what the fixtures do not hold.
TEST(JetValues, AreStoredExactlyOrRefused) {
  // Currency counts ten-thousandths, so 35000 is 3.5. A date counts days from 1899-12-30 with the
  // time as its fraction, and the fraction counts forward even before that day: -1.25 is one day
  // back and a quarter day on, 1899-12-29 at 06:00.
  const struct {
    const char* name;
    jet::JetValue value;
    // An empty optional stands for a refusal, while an optional holding a default Cell stands for
    // a stored Null; the first case is the latter.
    std::optional<Cell> stored;  // nullopt: refused
  } cases[] = {
      {"null", std::monostate{}, Cell()},
      {"true", true, Cell(std::int64_t{-1})},
      {"false", false, Cell(std::int64_t{0})},
      {"long", std::int64_t{-2147483648LL}, Cell(std::int64_t{-2147483648LL})},
      {"single keeps its own value", 0.1f, Cell(static_cast<double>(0.1f))},
      {"single NaN", std::nanf(""), std::nullopt},
      {"double", 444.555, Cell(444.555)},
      {"currency", jet::Currency{35000}, Cell(3.5)},
      {"negative currency", jet::Currency{-1}, Cell(-0.0001)},
      {"currency beyond a double", jet::Currency{INT64_MIN}, std::nullopt},
      {"date", jet::DateTime{29932}, Cell(std::string("1981-12-12T00:00:00"))},
      {"date and time", jet::DateTime{0.75}, Cell(std::string("1899-12-30T18:00:00"))},
      {"before 1899-12-30", jet::DateTime{-1.25}, Cell(std::string("1899-12-29T06:00:00"))},
      {"milliseconds", jet::DateTime{0.5 + 0.25 / 86400},
       Cell(std::string("1899-12-30T12:00:00.250"))},
      {"date outside Jet's years", jet::DateTime{1e12}, std::nullopt},
      {"text", std::string("Übersicht"), Cell(std::string("Übersicht"))},
      {"numeric whole", jet::Decimal{"-12"}, Cell(std::int64_t{-12})},
      {"numeric with decimals", jet::Decimal{"1.25"}, Cell(1.25)},
      {"numeric beyond 64 bits", jet::Decimal{"123456789012345678901234567"}, std::nullopt},
      {"numeric a double rounds", jet::Decimal{"0.12345678901234567890"}, std::nullopt},
      {"replication id", jet::Guid{"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
       Cell(std::string("{01234567-89AB-CDEF-0123-456789ABCDEF}"))},
      {"binary", jet::Bytes{std::string("\0\1", 2)},
       Cell(SqliteFile::Blob{std::string("\0\1", 2)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cell = presets::jetCell(c.value);
    // Fatal, so that neither the cell nor the expected value is read below unless both exist. A
    // value a double cannot hold, such as 0.12345678901234567890, must be refused and not rounded.
    ASSERT_EQ(cell.ok(), c.stored.has_value()) << (cell.ok() ? "" : cell.error().text());
    if (cell.ok()) {
      EXPECT_EQ(*cell, *c.stored);
    }
  }
}

}  // namespace
}  // namespace morvantis::testing
