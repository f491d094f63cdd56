/*
 * Loads and saves setpoint limits through the panel against a preset database built in a temporary
 * tree. The tests write rows with makePresets and call IniLesen, which fills the sollDaten records
 * and the limits of the Sollwert fields. The save test then edits a record, calls IniSchreiben and
 * reads the file back with dump. Rows count for the panel only when they carry its machine name
 * "M1"; the "M2" rows show that other machines' data is left alone.
 */
#include <gtest/gtest.h>

#include "panel/morvantis.h"
#include "persistence_fixture.h"

namespace morvantis::test {
namespace {

class PresetRecordsTest : public ::testing::Test {
 protected:
  PresetRecordsTest() : t(tree.root.string()), panel(t.host) {
    panel.ocxName = "Morvantis";
    panel.maschinenBez = "M1";
  }

  std::string file() const { return tree.path("Morvantis/Morvantis.mdb"); }
  std::string limits(int k) {
    return panel.Sollwert(k).Untergrenze() + ".." + panel.Sollwert(k).Obergrenze();
  }
  std::vector<std::string> allLimits() {
    std::vector<std::string> out;
    for (int k = 1; k <= 6; ++k) out.push_back(limits(k));
    return out;
  }

  // Must stay declared before t: members are built in declaration order, and t's constructor
  // argument reads tree.root.
  TempTree tree;
  TestHost t;
  Morvantis panel;
};

TEST_F(PresetRecordsTest, LoadsTheRowsThereAreAndSetsEveryFieldsLimits) {
  makePresets(file(), {row("M1", names::sollwert("M1", 3), 0, 255, 5, 120.25, 3),
                       row("M2", names::sollwert("M2", 1), 0, 255, 1, 2, 1),
                       row("M1", names::sollwert("M1", 6), 0, 255, 0.1, 1e21, 4)});
  panel.sollDaten(1).Min = 7;  // a record from before keeps its limits
  panel.sollDaten(1).Max = 8;
  panel.IniLesen();
  // Fields 2, 4 and 5 have no row and still show "0..0", because one matching row is enough to
  // have all six limits set from the records.
  EXPECT_EQ(allLimits(),
            (std::vector<std::string>{"7..8", "0..0", "5..120.25", "0..0", "0..0", "0.1..1e+21"}));
  EXPECT_EQ(panel.sollDaten(3).var_name, names::sollwert("M1", 3));
  EXPECT_EQ(panel.sollDaten(3).Pass, 3);
  EXPECT_TRUE(panel.sollDaten(3).bookmark);
  EXPECT_EQ(panel.sollDaten(2).var_name, "");
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(PresetRecordsTest, NoRowForTheMachineTouchesNothing) {
  makePresets(file(), {row("M2", names::sollwert("M2", 1), 0, 255, 1, 2, 1)});
  panel.Sollwert(1).setUntergrenze("x");
  panel.IniLesen();
  EXPECT_EQ(panel.Sollwert(1).Untergrenze(), "x");
  // Empty rather than "0": without a matching row the limits are not even set from the default
  // records.
  EXPECT_EQ(panel.Sollwert(2).Untergrenze(), "");
}

TEST_F(PresetRecordsTest, SaveWritesTheEditedRecordAndEveryLoadedRow) {
  std::vector<PresetRow> rows;
  for (int k = 1; k <= 6; ++k)
    rows.push_back(row("M1", names::sollwert("M1", k), 0, 255, 0, 255, 1));
  // A second row for field 4 in other letter case: the later one is the record.
  std::string later = names::sollwert("M1", 4);
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : later) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  rows.push_back(row("M1", later, 0, 255, 0, 255, 1));
  rows.push_back(row("M2", names::sollwert("M2", 4), 0, 255, 0, 255, 1));
  makePresets(file(), rows);

  panel.IniLesen();
  EXPECT_EQ(panel.sollDaten(4).var_name, later);
  panel.sollDaten(4).Min = 10;
  panel.sollDaten(4).Max = 99.5;
  panel.sollDaten(4).Pass = 5;
  panel.IniSchreiben();
  EXPECT_TRUE(t.rec.reports.empty());
  EXPECT_EQ(limits(4), "10..99.5");

  const auto out = dump(file());
  ASSERT_EQ(out.size(), 8u);
  // The earlier row for field 4 keeps 0, 255 and 1, although its name differs from the saved one
  // only in letter case.
  EXPECT_EQ(out[3], "M1|" + names::sollwert("M1", 4) + "|0|0|255|0|255|1");
  EXPECT_EQ(out[6], "M1|" + later + "|0|0|255|10|99.5|5");
  EXPECT_EQ(out[7], "M2|" + names::sollwert("M2", 4) + "|0|0|255|0|255|1");

  // What was written is what the next activation loads.
  modulNeuLaden();
  modul().host = &t.host;
  // Clears the record so that the 99.5 and 5 below can only come from the file.
  panel.sollDaten(4) = PresetDef{};
  panel.IniLesen();
  EXPECT_EQ(panel.sollDaten(4).Max, 99.5);
  EXPECT_EQ(panel.sollDaten(4).Pass, 5);
}

}  // namespace
}  // namespace morvantis::test
