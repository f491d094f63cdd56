// The preset procedures on both engines: every case runs on a SQLite file in
// the tree and on the plant's PostgreSQL server.
#include <gtest/gtest.h>

#include "panel/module_state.h"
#include "persistence/preset_database.h"
#include "preset_store.h"

namespace morvantis::test {
namespace {

// A Windows-style path relative to the tree. The SQLite case keeps its file at that place, and the
// plant case passes the same name, so callers need not know the engine.
constexpr const char* kDatei = "Morvantis\\Morvantis.mdb";

enum class Engine { Sqlite, Postgresql };
// GoogleTest finds this overload by argument-dependent lookup and prints the engine's name instead
// of raw bytes when a case fails.
void PrintTo(Engine e, std::ostream* os) {
  *os << (e == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

// Runs each case against the engine given by the parameter. Only the store knows the engine: it
// makes, changes and dumps the rows, while the tests call the same preset procedures for both.
class PresetEngines : public ::testing::TestWithParam<Engine> {
 protected:
  PresetEngines() : t(tree.root.string()) {
    if (GetParam() == Engine::Sqlite)
      store = std::make_unique<SqliteStore>(tree.path("Morvantis/Morvantis.mdb"));
    else
      store = std::make_unique<PlantStore>();
    store->attach(t);
  }

  // The table belongs to the module's state rather than to the fixture, so the tests change the
  // very entries that a later save writes.
  PresetDatabase& db() { return modul().presets; }
  std::int16_t load(const std::string& machine = "M1", const std::string& selector = "alle") {
    return db().INI_Datenbank_Einlesen(kDatei, machine, selector);
  }
  void save(const std::string& selector = "alle") {
    db().INI_Datenbank_Schreiben(kDatei, selector);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Entries are numbered from 1, and presetAnzahl is the last one in use.
    for (int i = 1; i <= db().presetAnzahl; ++i) out.push_back(db().presetTabelle[i].var_name);
    return out;
  }
  std::vector<std::string> descriptions(const std::string& prozedur) {
    std::vector<std::string> out;
    for (const auto& r : reportsOf(t.rec, prozedur)) out.push_back(r.description);
    return out;
  }

  // The tree comes before the host because the host's constructor is given the tree's root.
  TempTree tree;
  TestHost t;
  std::unique_ptr<PresetStore> store;
};

// After the names come abs_min, abs_max, min, max, pass and an optional offset. The "m1" and "M1 "
// rows are near misses of M1, and the entry named ALLE resembles the selector "alle".
const std::vector<PresetRow> kLine = {
    row("M1", "Ch1.M1_a", 0, 255, 10, 200, 1), row("M2", "Ch1.M2_a", 0, 255, 1, 2, 2),
    row("m1", "Ch1.m1_a", 0, 255, 1, 2, 2),    row("M1", "Ch1.M1_b", -5, 5, -1, 1, 4, 3),
    row("M1 ", "Ch1.M1_c", 0, 1, 0, 1, 1),     row("M1", "ALLE", 0, 9, 0, 9, 5),
};

TEST_P(PresetEngines, LoadsTheRowsOfOneMachine) {
  store->make(kLine);
  // Three of the six rows: the machine has to match exactly, so "m1" and "M1 " stay out.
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
  // Loading compares selectors with regard to case: "alle" takes every entry, "ALLE" only the one
  // so named, and "ch1.M1_a" finds nothing.
  EXPECT_EQ(load("M1", "ALLE"), 1);
  EXPECT_EQ(load("M1", "ch1.M1_a"), 0);
  EXPECT_EQ(load("M3"), 0);
  EXPECT_TRUE(t.rec.reports.empty());
  EXPECT_TRUE(t.rec.messages.empty());
}

TEST_P(PresetEngines, LookUpIgnoresCaseAndTakesTheLastMatch) {
  store->make({row("M1", "Ch1.M1_a", 0, 1, 0, 1, 1), row("M1", "ch1.m1_A", 0, 2, 0, 2, 2),
               row("M1", "Ch1.M1_a", 0, 3, 0, 3, 3, 1)});
  ASSERT_EQ(load(), 3);
  // Entries 1 and 2 both match the name at offset 0, and the later one wins. Entry 3 is reached
  // only through its offset 1, and -1 means not found.
  EXPECT_EQ(db().INI_Daten_Lesen("CH1.M1_A", 0), 2);
  EXPECT_EQ(db().INI_Daten_Lesen("Ch1.M1_a", 1), 3);
  EXPECT_EQ(db().INI_Daten_Lesen("Ch1.M1_b", 0), -1);
}

TEST_P(PresetEngines, TheTableHoldsAThousandEntries) {
  std::vector<PresetRow> rows;
  for (int i = 1; i <= 1003; ++i) rows.push_back(row("M1", "v" + std::to_string(i), 0, 1, 0, 1, 1));
  store->make(rows);
  // Of 1003 rows the first 1000 are kept, and the 3 left over are reported once rather than
  // dropped silently.
  EXPECT_EQ(load(), 1000);
  EXPECT_EQ(db().presetTabelle[1000].var_name, "v1000");
  const auto d = descriptions("INI_Datenbank_Einlesen");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].find("3 more rows"), std::string::npos) << d[0];
}

TEST_P(PresetEngines, SaveWritesTheValueColumnsOfTheEntries) {
  store->make(kLine);
  ASSERT_EQ(load(), 3);
  PresetDef& a = db().presetTabelle[1];
  a.Min = 12.5;
  a.Max = 100;
  a.Pass = 3;
  a.var_name = "renamed";  // not a column the save writes
  save();
  EXPECT_TRUE(t.rec.reports.empty());
  // Ch1.M1_a received the new values although its entry was renamed, so the save does not find the
  // row by the entry's current name.
  EXPECT_EQ(store->dump(), (std::vector<std::string>{
                               "M1|Ch1.M1_a|0|0|255|12.5|100|3",
                               "M2|Ch1.M2_a|0|0|255|1|2|2",
                               "m1|Ch1.m1_a|0|0|255|1|2|2",
                               "M1|Ch1.M1_b|3|-5|5|-1|1|4",
                               "M1 |Ch1.M1_c|0|0|1|0|1|1",
                               "M1|ALLE|0|0|9|0|9|5",
                           }));
  // A second change without a new load is written too.
  a.Max = 101;
  save();
  EXPECT_TRUE(t.rec.reports.empty());
  EXPECT_EQ(store->dump()[0], "M1|Ch1.M1_a|0|0|255|12.5|101|3");
}

TEST_P(PresetEngines, SaveSelectsByNameWithoutRegardToCase) {
  store->make(kLine);
  ASSERT_EQ(load(), 3);
  // All three entries change in memory, so a row that keeps its old Pass shows that its entry was
  // not selected.
  for (int i = 1; i <= 3; ++i) db().presetTabelle[i].Pass = 0;
  save("ch1.m1_B");
  save("ALLE");  // the entry named ALLE, not every entry
  const auto rows = store->dump();
  EXPECT_EQ(rows[0], "M1|Ch1.M1_a|0|0|255|10|200|1");
  EXPECT_EQ(rows[3], "M1|Ch1.M1_b|3|-5|5|-1|1|0");
  EXPECT_EQ(rows[5], "M1|ALLE|0|0|9|0|9|0");
}

TEST_P(PresetEngines, ADeletedRowFailsAloneAndTheOthersAreWritten) {
  store->make(kLine);
  ASSERT_EQ(load(), 3);
  // Deleted after the load, so the table in memory still has the entry and the save meets a row
  // that is gone.
  store->remove("Ch1.M1_b");
  for (int i = 1; i <= 3; ++i) db().presetTabelle[i].Max = 7;
  save();
  const auto d = descriptions("INI_Datenbank_Schreiben");
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d[0].find("no longer exists"), std::string::npos) << d[0];
  const auto rows = store->dump();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "M1|Ch1.M1_a|0|0|255|10|7|1");
  // ALLE moves from index 5 to 4 because of the deleted row. Its new maximum shows that the save
  // went on past the failure.
  EXPECT_EQ(rows[4], "M1|ALLE|0|0|9|0|7|5");
}

INSTANTIATE_TEST_SUITE_P(, PresetEngines, ::testing::Values(Engine::Sqlite, Engine::Postgresql),
                         [](const auto& info) {
                           // The returned text becomes the suffix of the test name, which must be
                           // unique for each parameter.
                           return info.param == Engine::Sqlite ? "Sqlite" : "Postgresql";
                         });

}  // namespace
}  // namespace morvantis::test
