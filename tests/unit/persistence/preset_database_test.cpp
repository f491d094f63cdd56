/*
 * Drives the load, look-up and save of the preset table against real SQLite files in a temporary
 * tree. The usual path is to make a file, load it into presetTabelle, change the entries or the
 * file behind them, save, and compare the file's rows as text. A save works on the entries that an
 * earlier load left in memory, so the load has to come first where rows are to be written.
 * Failures are read from the recorder in t, as reports under a procedure's name or as messages.
 */
#include "persistence/preset_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "panel/module_state.h"
#include "persistence_fixture.h"
#include "tests/support/must.h"

namespace morvantis::test {
namespace {

// The same file as file() names, but relative to the tree's root and with a backslash, the form in
// which the load and the save are given it.
constexpr const char* kDatei = "Morvantis\\Morvantis.mdb";

class PresetDatabaseTest : public ::testing::Test {
 protected:
  PresetDatabaseTest() : t(tree.root.string()) {}

  PresetDatabase& db() { return modul().presets; }
  std::string file() const { return tree.path("Morvantis/Morvantis.mdb"); }
  std::int16_t load(const std::string& machine = "M1", const std::string& selector = "alle") {
    return db().INI_Datenbank_Einlesen(kDatei, machine, selector);
  }
  // Entries are counted from 1, so the last one sits at presetAnzahl itself and slot 0 is not
  // read.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 1; i <= db().presetAnzahl; ++i) out.push_back(db().presetTabelle[i].var_name);
    return out;
  }
  std::vector<std::string> descriptions(const std::string& prozedur) {
    std::vector<std::string> out;
    for (const auto& r : reportsOf(t.rec, prozedur)) out.push_back(r.description);
    return out;
  }

  // tree must be declared before t: the host is constructed from the folder's path, and members
  // are destroyed in reverse, so the host goes before its folder does.
  TempTree tree;
  TestHost t;
};

// Inserted into an empty table, these rows get the keys 1 to 6. Only rows 1, 4 and 6 belong to
// "M1"; "m1" and "M1 " differ by case and by a trailing blank. A load of M1 therefore gives
// entries 1, 2 and 3 from the keys 1, 4 and 6, which the save tests below build on.
const std::vector<PresetRow> kLine = {
    row("M1", "Ch1.M1_a", 0, 255, 10, 200, 1), row("M2", "Ch1.M2_a", 0, 255, 1, 2, 2),
    row("m1", "Ch1.m1_a", 0, 255, 1, 2, 2),    row("M1", "Ch1.M1_b", -5, 5, -1, 1, 4, 3),
    row("M1 ", "Ch1.M1_c", 0, 1, 0, 1, 1),     row("M1", "ALLE", 0, 9, 0, 9, 5),
};

TEST_F(PresetDatabaseTest, LoadsTheRowsOfOneMachineFromEitherTableForm) {
  for (bool plainRowid : {false, true}) {
    SCOPED_TRACE(plainRowid ? "rowid table" : "key column table");
    // The second round needs a new file, since CREATE TABLE would fail on the table left by the
    // first.
    std::filesystem::remove(file());
    makePresets(file(), kLine, plainRowid);

    EXPECT_EQ(load(), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"Ch1.M1_a", "Ch1.M1_b", "ALLE"}));
    const PresetDef& b = db().presetTabelle[2];
    EXPECT_EQ(b.offset_or_bitno, 3);
    EXPECT_EQ(b.abs_min, -5);
    EXPECT_EQ(b.abs_max, 5);
    EXPECT_EQ(b.Min, -1);
    EXPECT_EQ(b.Max, 1);
    EXPECT_EQ(b.Pass, 4);
    EXPECT_TRUE(b.bookmark);

    // The load's selector is exact; "ALLE" is no all-rows marker.
    EXPECT_EQ(load("M1", "ALLE"), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"ALLE"});
    // One letter in the other case is enough to find nothing here, while the look-up and the save
    // ignore case.
    EXPECT_EQ(load("M1", "ch1.M1_a"), 0);
    EXPECT_EQ(load("M3"), 0);
    EXPECT_EQ(db().presetAnzahl, 0);
  }
  EXPECT_TRUE(t.rec.reports.empty());
  EXPECT_TRUE(t.rec.messages.empty());
}

TEST_F(PresetDatabaseTest, LookUpIgnoresCaseAndTakesTheLastMatch) {
  makePresets(file(), {row("M1", "Ch1.M1_a", 0, 1, 0, 1, 1), row("M1", "ch1.m1_A", 0, 2, 0, 2, 2),
                       row("M1", "Ch1.M1_a", 0, 3, 0, 3, 3, 1)});
  ASSERT_EQ(load(), 3);
  // Rows 1 and 2 have the same name but for case, and both have offset 0, so the later one answers
  // with 2. The third row has offset 1 and is found only when that is asked for. Name and offset
  // must both match, otherwise the result is -1.
  EXPECT_EQ(db().INI_Daten_Lesen("CH1.M1_A", 0), 2);
  EXPECT_EQ(db().INI_Daten_Lesen("Ch1.M1_a", 1), 3);
  EXPECT_EQ(db().INI_Daten_Lesen("Ch1.M1_a", 2), -1);
  EXPECT_EQ(db().INI_Daten_Lesen("Ch1.M1_b", 0), -1);
}

TEST_F(PresetDatabaseTest, AValueThatDoesNotConvertIsReportedAndTheMemberKept) {
  makePresets(file(), {row("M1", "Ch1.M1_a", 1, 2, 3, 4, 5, 6)});
  ASSERT_EQ(load(), 1);
  {
    // The block ends the life of this connection before the file is loaded again.
    auto f = openFile(file());
    must(f->update(
        "PRESET_DEFS", 1, {"abs_min", "abs_max", "Min", "offset_or_bitno", "Pass"},
        {Value::null(), Value("much"), Value("7.5"), Value::number(2.5), Value::number(40000)}));
  }
  EXPECT_EQ(load(), 1);  // the row still counts
  // This is the slot the first load filled with abs_min 1, abs_max 2, Pass 5 and offset 6. A
  // column that fails to convert leaves that older value standing, which is why the test loads
  // twice. 40000 fails because a signed 16-bit number ends at 32767.
  const PresetDef& e = db().presetTabelle[1];
  EXPECT_EQ(e.abs_min, 1);          // Null: kept
  EXPECT_EQ(e.abs_max, 2);          // text: kept
  EXPECT_EQ(e.Min, 7.5);            // a number as text converts
  EXPECT_EQ(e.offset_or_bitno, 2);  // half to even
  EXPECT_EQ(e.Pass, 5);             // 16-bit overflow: kept
  const auto d = descriptions("INI_Datenbank_Einlesen");
  ASSERT_EQ(d.size(), 3u);
  // The reports are expected with abs_max ahead of abs_min, which is not the column order of the
  // table.
  EXPECT_EQ(d[0], "Type mismatch (column abs_max)");
  EXPECT_EQ(d[1], "Invalid use of Null (column abs_min)");
  EXPECT_EQ(d[2], "Overflow (column Pass)");
}

TEST_F(PresetDatabaseTest, TheTableHoldsAThousandEntries) {
  std::vector<PresetRow> rows;
  // Three rows more than the table holds: entries 1 to 1000 are filled in row order, and the
  // remaining 3 are summed up in a single report.
  for (int i = 1; i <= 1003; ++i) rows.push_back(row("M1", "v" + std::to_string(i), 0, 1, 0, 1, 1));
  makePresets(file(), rows);
  EXPECT_EQ(load(), 1000);
  EXPECT_EQ(db().presetTabelle[1000].var_name, "v1000");
  const auto d = descriptions("INI_Datenbank_Einlesen");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("3 more rows"), std::string::npos) << d[0];
}

TEST_F(PresetDatabaseTest, SaveRewritesTheValueColumnsOfEveryEntry) {
  makePresets(file(), kLine);
  ASSERT_EQ(load(), 3);
  // Another program changed a row meanwhile; the save writes the table's values.
  must(openFile(file())->update("PRESET_DEFS", 1, {"Min"}, {Value::number(99)}));
  PresetDef& a = db().presetTabelle[1];
  a.Min = 12.5;
  a.Max = 100;
  a.Pass = 3;
  // The entry is still written without a report, so the save's test for a changed row cannot rest
  // on this member's present value.
  a.var_name = "renamed";  // not a column the save writes
  db().INI_Datenbank_Schreiben(kDatei, "alle");
  EXPECT_TRUE(t.rec.reports.empty());
  // Min is 12.5 and not 99: the save does not merge with what another program stored. Rows of
  // other machines were never loaded and stay as they were.
  EXPECT_EQ(dump(file()), (std::vector<std::string>{
                              "M1|Ch1.M1_a|0|0|255|12.5|100|3",
                              "M2|Ch1.M2_a|0|0|255|1|2|2",
                              "m1|Ch1.m1_a|0|0|255|1|2|2",
                              "M1|Ch1.M1_b|3|-5|5|-1|1|4",
                              "M1 |Ch1.M1_c|0|0|1|0|1|1",
                              "M1|ALLE|0|0|9|0|9|5",
                          }));
}

TEST_F(PresetDatabaseTest, SaveSelectsByNameWithoutRegardToCase) {
  makePresets(file(), kLine);
  ASSERT_EQ(load(), 3);
  // Pass is cleared in all three entries, so a row that still shows its old Pass proves that its
  // entry was not selected.
  for (int i = 1; i <= 3; ++i) db().presetTabelle[i].Pass = 0;
  db().INI_Datenbank_Schreiben(kDatei, "ch1.m1_B");
  db().INI_Datenbank_Schreiben(kDatei, "ALLE");  // the entry named ALLE, not every entry
  const auto rows = dump(file());
  // dump counts from 0 and includes the other machines, so entries 1, 2 and 3 are found at rows 0,
  // 3 and 5. Entry 1 matched neither selector and keeps Pass 1.
  EXPECT_EQ(rows[0], "M1|Ch1.M1_a|0|0|255|10|200|1");
  EXPECT_EQ(rows[3], "M1|Ch1.M1_b|3|-5|5|-1|1|0");
  EXPECT_EQ(rows[5], "M1|ALLE|0|0|9|0|9|0");
}

TEST_F(PresetDatabaseTest, ADeletedRowFailsAloneAndTheOthersAreWritten) {
  makePresets(file(), kLine);
  ASSERT_EQ(load(), 3);
  must(openFile(file())->execute("DELETE FROM PRESET_DEFS WHERE var_name = 'Ch1.M1_b'"));
  for (int i = 1; i <= 3; ++i) db().presetTabelle[i].Max = 7;
  db().INI_Datenbank_Schreiben(kDatei, "alle");
  const auto d = descriptions("INI_Datenbank_Schreiben");
  ASSERT_EQ(d.size(), 1u);  // once, not once per column
  EXPECT_NE(d[0].find("no longer exists"), std::string::npos) << d[0];
  // With key 4 gone, the row named ALLE moves up from index 5 to index 4.
  const auto rows = dump(file());
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "M1|Ch1.M1_a|0|0|255|10|7|1");
  EXPECT_EQ(rows[4], "M1|ALLE|0|0|9|0|7|5");
}

// Between load and save the table is rebuilt (a restore, an import) and a
// loaded key now finds another row: that entry is refused, the others written.
TEST_F(PresetDatabaseTest, AKeyThatNowFindsAnotherRowIsNotWrittenThere) {
  // rebuild is the SQL run between load and save, and rows is the whole table expected after the
  // save.
  struct Fall {
    const char* name;
    const char* rebuild;
    std::vector<std::string> rows;
  };
  // In the first two cases the new row under key 4 has the old numbers and differs only in machine
  // or variable name, so the names alone must give it away. It keeps Max 1, while keys 1 and 6 get
  // 7.
  const std::vector<Fall> faelle = {
      {"another machine's row under the key",
       "DELETE FROM PRESET_DEFS WHERE id = 4;"
       "INSERT INTO PRESET_DEFS VALUES (4, 'M2', 'Ch1.M1_b', 3, -5, 5, -1, 1, 4)",
       {"M1|Ch1.M1_a|0|0|255|10|7|1", "M2|Ch1.M2_a|0|0|255|1|2|2", "m1|Ch1.m1_a|0|0|255|1|2|2",
        "M2|Ch1.M1_b|3|-5|5|-1|1|4", "M1 |Ch1.M1_c|0|0|1|0|1|1", "M1|ALLE|0|0|9|0|7|5"}},
      {"another variable's row under the key",
       "DELETE FROM PRESET_DEFS WHERE id = 4;"
       "INSERT INTO PRESET_DEFS VALUES (4, 'M1', 'Ch1.M1_z', 3, -5, 5, -1, 1, 4)",
       {"M1|Ch1.M1_a|0|0|255|10|7|1", "M2|Ch1.M2_a|0|0|255|1|2|2", "m1|Ch1.m1_a|0|0|255|1|2|2",
        "M1|Ch1.M1_z|3|-5|5|-1|1|4", "M1 |Ch1.M1_c|0|0|1|0|1|1", "M1|ALLE|0|0|9|0|7|5"}},
      // A table without a key column of its own, copied in another order:
      // SQLite numbers the rows anew.
      {"rows renumbered by a copy",
       "CREATE TABLE neu AS SELECT * FROM PRESET_DEFS ORDER BY var_name DESC;"
       "DROP TABLE PRESET_DEFS; ALTER TABLE neu RENAME TO PRESET_DEFS",
       {"m1|Ch1.m1_a|0|0|255|1|2|2", "M2|Ch1.M2_a|0|0|255|1|2|2", "M1 |Ch1.M1_c|0|0|1|0|1|1",
        "M1|Ch1.M1_b|3|-5|5|-1|7|4", "M1|Ch1.M1_a|0|0|255|10|200|1", "M1|ALLE|0|0|9|0|7|5"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove(file());
    t.rec.reports.clear();
    // Only the copying case mentions "neu", and it needs the table without a key column; the other
    // two address their row by id.
    makePresets(file(), kLine, std::string(f.rebuild).find("neu") != std::string::npos);
    ASSERT_EQ(load(), 3);
    // Sorted by name downwards, the copy puts m1_a under key 1, where M1_a was loaded from, while
    // M1_b and ALLE happen to land on their old keys 4 and 6. So one entry is refused in this case
    // too, and M1_a keeps Max 200 at its new place.
    must(openFile(file())->execute(f.rebuild));
    for (int i = 1; i <= 3; ++i) db().presetTabelle[i].Max = 7;
    db().INI_Datenbank_Schreiben(kDatei, "alle");
    const auto d = descriptions("INI_Datenbank_Schreiben");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find("changed since it was loaded"), std::string::npos) << d[0];
    EXPECT_EQ(dump(file()), f.rows);
  }
}

TEST_F(PresetDatabaseTest, AReadOnlyFileIsReportedAndLeftAsItWas) {
  makePresets(file(), kLine);
  ASSERT_EQ(load(), 3);
  const auto before = dump(file());
  // This replaces the file's rights and leaves no write bit for anyone. Reading stays possible,
  // which the dump and the last load need.
  std::filesystem::permissions(file(), std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  db().presetTabelle[1].Max = 1;
  db().INI_Datenbank_Schreiben(kDatei, "alle");
  const auto d = descriptions("INI_Datenbank_Schreiben");
  // More than one report is allowed here; only the first has to name the cause.
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d[0].find("is read-only"), std::string::npos) << d[0];
  EXPECT_EQ(dump(file()), before);
  EXPECT_EQ(load(), 3);  // still loads
}

TEST_F(PresetDatabaseTest, ALockedDatabaseFailsTheLoadAndTheSaveAfterAWait) {
  makePresets(file(), kLine);
  ASSERT_EQ(load(), 3);
  const auto before = dump(file());
  auto other = openFile(file());
  // An exclusive transaction on a second connection keeps the save from writing and the load from
  // reading.
  must(other->execute("BEGIN EXCLUSIVE"));
  db().presetTabelle[1].Max = 1;
  db().INI_Datenbank_Schreiben(kDatei, "alle");
  EXPECT_EQ(load(), 0);
  // The lock has to go before the final dump, which opens the same file and would be refused as
  // well.
  must(other->execute("ROLLBACK"));
  other.reset();
  for (const char* p : {"INI_Datenbank_Schreiben", "INI_Datenbank_Einlesen"}) {
    const auto d = descriptions(p);
    ASSERT_EQ(d.size(), 1u) << p;
    EXPECT_NE(d[0].find("is locked by another program"), std::string::npos) << d[0];
  }
  EXPECT_EQ(dump(file()), before);
}

struct BadFile {
  const char* what;
  std::string bytes;
  const char* found;  // in the report's description
};

// Gives the bytes of a valid database, so that the cases can cut them at chosen lengths and get
// files that begin correctly.
std::string realDatabase(const TempTree& tree) {
  const std::string p = tree.path("real.db");
  makePresets(p, {row("M1", "x", 0, 1, 0, 1, 1)});
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string randomBytes(std::size_t n) {
  std::string s;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // A fixed start value gives the same bytes on every run, and the unsigned product wraps
    // without harm. The top byte is taken because the low bits of such a generator repeat after a
    // short period.
    x = x * 1103515245 + 12345;
    s += static_cast<char>(x >> 24);
  }
  return s;
}

TEST_F(PresetDatabaseTest, AFileThatIsNoPresetDatabaseFailsTheOpenAndSaysWhatItIs) {
  const std::string real = realDatabase(tree);
  std::string jet(2048, '\0');
  // The 15 characters replace 15 zero bytes from offset 4 on, so the length stays 2048.
  jet.replace(4, 15, "Standard Jet DB");
  // The cuts fall at different places: 60 bytes end inside SQLite's 100-byte header, 5000 end 904
  // bytes into the second page, and 4096 end exactly on a page boundary, where the expected
  // wording is different.
  const BadFile cases[] = {
      {"empty", "", "is empty"},
      {"header only", real.substr(0, 60), "is truncated: 60 bytes"},
      {"part of a page", real.substr(0, 5000), "is truncated: 5000 bytes"},
      {"first page only", real.substr(0, 4096), "is damaged or truncated"},
      {"random bytes", randomBytes(4096), "is not an SQLite database (it begins with"},
      {"a Jet file", jet, "is a Jet database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.rec.reports.clear();
    tree.write("Morvantis/Morvantis.mdb", c.bytes);
    // A count left over from before must not survive a failed load; starting from 5 shows that the
    // load itself sets it to 0.
    db().presetAnzahl = 5;
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(db().presetAnzahl, 0);
    db().INI_Datenbank_Schreiben(kDatei, "alle");
    for (const char* p : {"INI_Datenbank_Einlesen", "INI_Datenbank_Schreiben"}) {
      const auto d = descriptions(p);
      ASSERT_EQ(d.size(), 1u) << p;
      EXPECT_NE(d[0].find(c.found), std::string::npos) << d[0];
      EXPECT_NE(d[0].find(file()), std::string::npos) << d[0];
    }
  }
  EXPECT_TRUE(t.rec.messages.empty());

  // A database without the table names what it holds.
  std::filesystem::remove(file());
  auto made = SqliteFile::create(file());
  ASSERT_TRUE(made) << made.error().text();
  must((*made)->execute("CREATE TABLE other (x)"));
  // This resets the pointer held inside the result, not the result, and so lets go of the
  // connection before the load opens the file.
  made->reset();
  t.rec.reports.clear();
  EXPECT_EQ(load(), 0);
  const auto d = descriptions("INI_Datenbank_Einlesen");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("has no table PRESET_DEFS (tables found: other)"), std::string::npos) << d[0];
}

TEST_F(PresetDatabaseTest, AMissingFileShowsItsMessageOncePerLoadAndSave) {
  EXPECT_EQ(load(), 0);
  db().INI_Datenbank_Schreiben(kDatei, "alle");
  std::filesystem::create_directory(file());  // a folder is no database file
  EXPECT_EQ(load(), 0);
  const std::string text = "File '" + file() + "' can not be loaded !";
  // Load, save and the load on a folder each show the same text, so three messages stand against
  // two reports for the load and one for the save. Files that exist but are damaged showed no
  // message above.
  EXPECT_EQ(t.rec.messages, (std::vector<std::string>{text, text, text}));
  EXPECT_EQ(descriptions("INI_Datenbank_Einlesen").size(), 2u);
  EXPECT_EQ(descriptions("INI_Datenbank_Schreiben").size(), 1u);
}

}  // namespace
}  // namespace morvantis::test
