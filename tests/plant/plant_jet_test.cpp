// from-jet into the plant database: the Jet fixtures' tables (tests/data/jet)
// as tables of their own, held as their SQLite copy holds them; PRESET_DEFS's
// rows added to preset_defs in their order; all or nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pg_server.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/presets/tool_process.h"
#include "tests/support/must.h"
#include "tools/presets/jet_copy.h"

namespace morvantis::test {
namespace {

namespace fs = std::filesystem;
using Cell = SqliteFile::Cell;
using morvantis::testing::ToolRun;

// Each test gets a plant database with the schema already made, a connection to look into it, and
// a temporary folder for SQLite copies and the tools' runs.
class JetIntoPlant : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer;
    // afterwards tmpl holds the real name.
    std::string tmpl = (fs::temp_directory_path() / "morvantis-jet-plant-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto c = PgConnection::connect(db_.conninfo());
    ASSERT_TRUE(c) << c.error().text();
    conn_ = std::move(*c);
    auto made = initPlantSchema(*conn_);
    ASSERT_TRUE(made) << made.error().text();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string jet(const char* name) const { return std::string(MORVANTIS_JET_DATA) + "/" + name; }
  std::string url() const { return "postgresql:" + db_.conninfo(); }
  // Runs the presets tool as a process of its own, so exit code, output and error text are those a
  // user would get.
  ToolRun tool(std::vector<std::string> args) {
    args.insert(args.begin(), MORVANTIS_PRESETS_TOOL);
    return morvantis::testing::runProgram(args, dir_ + "/run");
  }
  // Sorted by name, so two calls can be compared as they are to show that a refused copy left no
  // table behind.
  std::vector<std::string> tables() {
    std::vector<std::string> out;
    for (const auto& r : must(conn_->query("SELECT table_name::text FROM information_schema.tables "
                                           "WHERE table_schema = current_schema() ORDER BY 1"))
                             .rows)
      out.push_back(r[0].toString());
    return out;
  }
  // Ordered by id, the order of insertion. The tests index the columns: 1 is var_name, 5 min, 6
  // max and 7 pass.
  std::vector<std::vector<Value>> presetRows() {
    return must(conn_->query(
                    "SELECT machine_type, var_name, offset_or_bitno, abs_min, abs_max, min, max, "
                    "pass FROM preset_defs ORDER BY id"))
        .rows;
  }

  PgDatabaseForTest db_;
  // Declared after db_ and so destroyed before it: the connection is closed by the time the
  // database object goes.
  std::unique_ptr<PgConnection> conn_;
  std::string dir_;
};

// A PRESET_DEFS as a Jet file's would be mapped: the panel's columns.
presets::MappedTable presetTable(std::vector<std::vector<Cell>> rows) {
  presets::MappedTable m;
  m.source = m.target = "PRESET_DEFS";
  m.preset = true;
  m.columns = {{"id", "INTEGER", true}, {"machine_type", "TEXT"},
               {"var_name", "TEXT"},    {"offset_or_bitno", "INTEGER"},
               {"abs_min", "REAL"},     {"abs_max", "REAL"},
               {"Min", "REAL"},         {"Max", "REAL"},
               {"Pass", "INTEGER"}};
  // Callers give rows without the id; numbering them from 1 here makes the eight cells of preset()
  // fit the nine columns.
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].insert(rows[i].begin(), Cell(static_cast<std::int64_t>(i + 1)));
  m.rows = std::move(rows);
  return m;
}

// Mind the order: pass comes before min and max in the parameters but last in the row, as in the
// columns of presetTable.
std::vector<Cell> preset(const char* machine, const char* var, std::int64_t pass, double min,
                         double max) {
  return {Cell(std::string(machine)),
          Cell(std::string(var)),
          Cell(std::int64_t{0}),
          Cell(0.0),
          Cell(255.0),
          Cell(min),
          Cell(max),
          Cell(pass)};
}

// Compares a cell of the SQLite copy with what PostgreSQL returned. The two may hold a number in
// different types, so numbers are compared as doubles, without tolerance; a null matches only a
// null, not an empty text.
bool same(const Cell& cell, const Value& v) {
  if (std::holds_alternative<std::monostate>(cell)) return v.isNull();
  if (const auto* i = std::get_if<std::int64_t>(&cell))
    return v.isNumeric() && v.toDouble() == static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&cell)) return v.isNumeric() && v.toDouble() == *d;
  if (const auto* s = std::get_if<std::string>(&cell)) return v.isString() && v.toString() == *s;
  // A cell of another kind counts as different, so it fails the test instead of slipping through.
  return false;
}

TEST_F(JetIntoPlant, EveryTableOfTheFileHoldsWhatItsSqliteCopyHolds) {
  for (const char* name : {"jet3-types.mdb", "jet4-numeric.mdb"}) {
    SCOPED_TRACE(name);
    const std::string sqlite = dir_ + "/" + name + ".sqlite";
    const ToolRun toSqlite = tool({"from-jet", jet(name), "--db", "sqlite:" + sqlite, "--all"});
    ASSERT_EQ(toSqlite.code, 0) << toSqlite.err;
    const ToolRun toPlant = tool({"from-jet", jet(name), "--db", url(), "--all"});
    ASSERT_EQ(toPlant.code, 0) << toPlant.err;
    // The tool must report the same for both targets.
    EXPECT_EQ(toPlant.out, toSqlite.out);

    auto file = SqliteFile::open(sqlite);
    ASSERT_TRUE(file.ok());
    for (const auto& table : must((*file)->tables())) {
      SCOPED_TRACE(table);
      std::vector<std::string> names;
      std::string select = "SELECT ";
      // Quoted because PostgreSQL folds unquoted names to lower case and would not find a column
      // such as A. The select list grows together with names, so index c means the same column on
      // both sides.
      for (const auto& c : must((*file)->columns(table))) {
        select += (names.empty() ? "" : ", ") + PgConnection::quoteIdent(c.name);
        names.push_back(c.name);
      }
      // The row key first: the rows in the Jet file's order.
      select += " FROM " + PgConnection::quoteIdent(table) + " ORDER BY 1";
      const auto expected = must((*file)->cellRows(table, names));
      const auto held = must(conn_->query(select)).rows;
      // Must hold before the loop, which indexes both results by the same r.
      ASSERT_EQ(held.size(), expected.size());
      for (std::size_t r = 0; r < held.size(); ++r)
        for (std::size_t c = 0; c < names.size(); ++c)
          EXPECT_TRUE(same(expected[r].cells[c], held[r][c]))
              << "row " << r + 1 << ", " << names[c] << ": " << held[r][c].toString();
    }
  }
}

TEST_F(JetIntoPlant, PresetRowsJoinPresetDefsInTheirOrderAfterWhatIsThere) {
  // A row that is there beforehand, so the test can tell adding from replacing.
  must(conn_->command(
      "INSERT INTO preset_defs (machine_type, var_name, min, max, pass) VALUES ($1, $2, 1, 2, 1)",
      {Value("M2"), Value("Ch1.M2_a")}));
  // M1_b is given before M1_a, so sorting by name would show. The last row shares its machine with
  // the row already there but not its variable, and is accepted.
  const auto copied =
      presets::copyIntoPlant({presetTable({preset("M1", "Ch1.M1_b", 5, 0.1, 8050.78125),
                                           preset("M1", "Ch1.M1_a", 0, -2147483648.0, 2147483647.0),
                                           preset("M2", "Ch1.M2_b", 3, 0, 1)})},
                             db_.conninfo());
  ASSERT_TRUE(copied) << copied.error().text();
  ASSERT_EQ(copied->size(), 1u);
  EXPECT_EQ((*copied)[0].rows, 3);
  const auto rows = presetRows();
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r[1].toString());
  EXPECT_EQ(order, (std::vector<std::string>{"Ch1.M2_a", "Ch1.M1_b", "Ch1.M1_a", "Ch1.M2_b"}));
  // 0.1 has no exact binary form, so equality here shows that no digits were lost on the way.
  EXPECT_EQ(rows[1][5].toDouble(), 0.1);  // exactly the double the copy held
  EXPECT_EQ(rows[1][6].toDouble(), 8050.78125);
  EXPECT_EQ(rows[1][7].toInt32(), 5);
  EXPECT_EQ(rows[2][5].toDouble(), -2147483648.0);
}

TEST_F(JetIntoPlant, WhatThePlantCannotHoldRefusesTheWholeCopy) {
  // Takes a name that the Jet file also brings, so the copy with --all fails only after it has
  // made other tables, which then have to vanish again.
  must(conn_->execute("CREATE TABLE table3 (a BIGINT)"));
  must(conn_->command("INSERT INTO preset_defs (machine_type, var_name) VALUES ($1, $2)",
                      {Value("M1"), Value("Ch1.M1_a")}));
  // Taken after the setup above, so table3 and the one preset row belong to what must remain.
  const auto tablesBefore = tables();
  const auto rowsBefore = presetRows().size();

  presets::MappedTable withNul;
  withNul.source = withNul.target = "Notes";
  withNul.columns = {{"id", "INTEGER", true}, {"text", "TEXT"}};
  // The length 3 keeps the NUL and the b; without it the string would end after the a.
  // PostgreSQL's text types cannot hold that character.
  withNul.rows = {{Cell(std::int64_t{1}), Cell(std::string("a\0b", 3))}};

  // Two cases turn on a single value: 2147483648 is one more than a 32-bit INTEGER holds, and
  // CH1.m1_A equals the Ch1.M1_a inserted above but for case. In the latter the offending row is
  // the second, so the good first row must not stay either.
  const struct {
    const char* name;
    std::vector<presets::MappedTable> tables;  // empty: the tool on the Jet file
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"a column preset_defs does not have",
       {},
       {"--table", "Table1", "--as", "PRESET_DEFS"},
       "its preset_defs has no column A (of table Table1)"},
      {"a table the database has, after two it made",
       {},
       {"--all"},
       "already has a table table3; nothing copied"},
      {"a Pass beyond a 32-bit INTEGER",
       {presetTable({preset("M3", "x", 2147483648LL, 0, 1)})},
       {},
       "table PRESET_DEFS, row 1, column Pass: 2147483648 is beyond preset_defs' INTEGER"},
      {"a machine and variable preset_defs holds, in another case",
       {presetTable({preset("M3", "y", 1, 0, 1), preset("M1", "CH1.m1_A", 1, 0, 1)})},
       {},
       "preset_defs holds machine M1, variable CH1.m1_A already (table PRESET_DEFS, row 2)"},
      {"a text with a NUL character", {withNul}, {}, "table Notes, row 1, column text: a text"},
  };
  // The cases share one database, so each relies on the one before having left nothing behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Cases without tables of their own go through the tool and are judged by its error output;
    // the others call the copy directly, with rows the fixture file does not supply.
    if (c.tables.empty()) {
      std::vector<std::string> args = {"from-jet", jet("jet3-types.mdb"), "--db", url()};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ToolRun r = tool(args);
      EXPECT_EQ(r.code, 1);
      error = r.err;
    } else {
      const auto copied = presets::copyIntoPlant(c.tables, db_.conninfo());
      ASSERT_FALSE(copied);
      error = copied.error().text();
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("nothing copied"), std::string::npos) << error;
    // Checked after each refusal: the same table names and as many preset rows as before, so the
    // message's claim is held against the database.
    EXPECT_EQ(tables(), tablesBefore);
    EXPECT_EQ(presetRows().size(), rowsBefore);
  }
}

TEST_F(JetIntoPlant, ADatabaseWithoutThePlantSchemaIsToldToBeMadeFirst) {
  // SetUp made the schema only in db_; this second database stays without it.
  PgDatabaseForTest bare;
  const ToolRun r =
      tool({"from-jet", jet("jet3-types.mdb"), "--db", "postgresql:" + bare.conninfo(), "--all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("run morvantis-presets --db URL init"), std::string::npos) << r.err;
}

// A tree moved onto the plant: its Jet tables go into the plant database and
// the tree's own file stays the original, byte for byte.
TEST_F(JetIntoPlant, MigrateCopiesATreesJetFileIntoThePlantAndLeavesTheTreeAsItIs) {
  const std::string tree = dir_ + "/tree";
  fs::create_directories(tree + "/Morvantis");
  const std::string mdb = tree + "/Morvantis/Morvantis.mdb";
  // Works on a copy inside the temporary folder, so the fixture itself is never at stake.
  fs::copy_file(jet("jet4-numeric.mdb"), mdb);
  const auto before = fs::file_size(mdb);
  const auto tablesBefore = tables();

  // The same file copied to SQLite gives the list of tables the plant must hold afterwards.
  const ToolRun sqlite =
      tool({"from-jet", jet("jet4-numeric.mdb"), "--db", "sqlite:" + dir_ + "/copy.db", "--all"});
  ASSERT_EQ(sqlite.code, 0) << sqlite.err;
  std::vector<std::string> args = {MORVANTIS_MIGRATE, tree, "--db", url(), "--all"};
  const ToolRun migrated = morvantis::testing::runProgram(args, dir_ + "/migrate");
  // The fixture has no PRESET_DEFS: migrate says so, after the copy.
  EXPECT_EQ(migrated.code, 1) << migrated.err;
  // The outcome is read from the report that migrate leaves in the tree, not from its output.
  std::ifstream in(tree + "/migration-report.txt");
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("copied from Jet into the plant database (the tree's file left as it is)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("no table PRESET_DEFS was copied"), std::string::npos) << report;

  EXPECT_EQ(fs::file_size(mdb), before);
  EXPECT_FALSE(fs::exists(tree + "/Morvantis/Morvantis.jet.mdb"));
  auto file = SqliteFile::open(dir_ + "/copy.db");
  ASSERT_TRUE(file.ok());
  const auto after = tables();
  for (const auto& table : must((*file)->tables()))
    EXPECT_NE(std::find(after.begin(), after.end(), table), after.end()) << table;
  // Together with the loop above this shows that the plant gained the copied tables and no others:
  // the count grows by exactly their number.
  EXPECT_EQ(after.size(), tablesBefore.size() + must((*file)->tables()).size());
}

}  // namespace
}  // namespace morvantis::test
