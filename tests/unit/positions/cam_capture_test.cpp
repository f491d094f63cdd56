/*
 * Tests KurvenExtErfassen, which works out which cams have at least one marked slot and lists
 * their numbers in kurvenStellung. Each table row fills the offset, count and display variables of
 * machine "M1" in the host's store, runs the capture and compares the returned number, the listed
 * cams and the reports made. An offset and a count give a cam its range of slots, and the display
 * words hold one bit per slot. Read errors are reported and the capture carries on, so several
 * rows fix what it lists in that case.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

// One cam layout of machine "M1": raw offsets and slot counts by cam
// number, display words by word number; a variable left out is undefined.
struct Fall {
  // Shown by SCOPED_TRACE, so a failed expectation names its row.
  const char* name;
  std::map<int, double> offset, anzahl;
  std::map<int, double> anzeige;
  std::vector<int> erwartet;  // kurvenStellung(1..)
  std::int16_t ergebnis;
  std::size_t berichte = 0;
  // These leave the variable out of the store altogether, which is not the same as an array of
  // zeros.
  bool ohneAnzahl = false, ohneAnzeige = false;
  std::size_t woerter = 12;
};

// Spreads the map over an array of groesse zeros. erster is the number of the first element: 1 for
// cams, 0 for display words. Keys must lie in erster to erster + groesse - 1, as the write is not
// range-checked.
std::vector<double> feld(const std::map<int, double>& werte, std::size_t groesse, int erster) {
  std::vector<double> v(groesse, 0);
  for (auto [i, w] : werte) v[static_cast<std::size_t>(i - erster)] = w;
  return v;
}

std::map<int, double> jede(int bis, double wert) {
  std::map<int, double> m;
  for (int c = 1; c <= bis; ++c) m[c] = wert;
  return m;
}

TEST(KurvenExtErfassen, ListsEveryCamWithAMarkedSlot) {
  // An offset maps to first slot (offset - 170) / 2 + 1, with the half rounded to even and nothing
  // below slot 1. Offset 200 gives 30 / 2 + 1 = 16, and count 4 makes it slots 16 to 19. Slot n is
  // bit (n - 1) % 16 of word (n - 1) / 16, so slot 16 is bit 15 of word 0, slot 19 is bit 2 of
  // word 1, and the value 8 in word 1 marks slot 20, just outside. Offset 526 with count 3 reaches
  // slots 179 to 181, past 180.
  const Fall faelle[] = {
      {"offset 0 or count 0: never listed", {{1, 0}, {2, 170}}, {{1, 3}, {2, 0}}, {{0, -1}}, {}, 0},
      {"offset below 170 or negative covers slots 1..3",
       {{1, 100}, {2, -5}, {3, 169}},
       {{1, 3}, {2, 3}, {3, 3}},
       {{0, 0b100}},
       {1, 2, 3},
       3},
      {"offset 170 count 1 is slot 1", {{1, 170}}, {{1, 1}}, {{0, 1}}, {1}, 1},
      {"offset 172 count 1 is slot 2, not slot 1",
       {{1, 172}, {2, 170}},
       {{1, 1}, {2, 1}},
       {{0, 0b10}},
       {1},
       1},
      {"halves round to even: 171 is slot 1 as 170 is, 173 slot 3 as 174 is",
       {{1, 171}, {2, 173}, {3, 172}},
       {{1, 1}, {2, 1}, {3, 1}},
       {{0, 0b100}},
       {2},
       1},
      {"offset 200 count 4 is slots 16..19: bit 15 of word 0",
       {{1, 200}},
       {{1, 4}},
       {{0, -32768}},
       {1},
       1},
      {"offset 200 count 4 is slots 16..19: bit 2 of word 1",
       {{1, 200}},
       {{1, 4}},
       {{1, 4}},
       {1},
       1},
      {"offset 200 count 4 is slots 16..19: not slot 20", {{1, 200}}, {{1, 4}}, {{1, 8}}, {}, 0},
      {"overlapping ranges share a marked slot",
       {{4, 170}, {9, 174}},
       {{4, 3}, {9, 3}},
       {{0, 0b100}},
       {4, 9},
       2},
      {"a cam is listed once however many slots are marked",
       {{1, 170}},
       {{1, 16}},
       {{0, -1}},
       {1},
       1},
      {"38 cams qualify: 35 shown", jede(38, 170), jede(38, 1), {{0, 1}}, std::vector<int>{}, 35},
      {"no slot marked", jede(40, 170), jede(40, 16), {}, {}, 0},
      {"an offset beyond 16 bits is reported and leaves the cam unused",
       {{1, 1e6}, {2, 170}},
       {{1, 1}, {2, 1}},
       {{0, 1}},
       {2},
       1,
       1},
      {"a range past slot 180 lists the cam", {{7, 526}}, {{7, 3}}, {}, {7}, 1, 1},
      {"an unreadable count takes the offsets as counts",
       {{1, 172}},
       {},
       {{6, 8}},
       {1},
       1,
       1,
       true},
      {"an unreadable display takes the counts as words",
       {{1, 170}, {2, 172}},
       {{1, 1}, {2, 2}},
       {},
       {1},
       1,
       1,
       false,
       true},
      {"a missing display word counts as marked",
       {{1, 200}, {2, 202}},
       {{1, 1}, {2, 1}},
       {},
       {2},
       1,
       164,
       false,
       false,
       1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TestHost t;
    Morvantis panel(t.host);
    panel.maschinenBez = "M1";
    // No cam has number -7, so an entry that still holds it was not written.
    for (int k = 1; k <= 40; ++k) panel.kurvenStellung(k) = -7;  // before the capture
    VariableStore& s = t.host.store();
    s.set(names::kurvOffset("M1"), Value::array(feld(f.offset, 40, 1)));
    if (!f.ohneAnzahl) s.set(names::kurvAnzahl("M1"), Value::array(feld(f.anzahl, 40, 1)));
    if (!f.ohneAnzeige)
      s.set(names::kurvAnzeige("M1"), Value::array(feld(f.anzeige, f.woerter, 0)));

    EXPECT_EQ(panel.KurvenExtErfassen(), f.ergebnis);
    std::vector<int> erwartet = f.erwartet;
    // The row with 38 cams leaves its list empty in the table and gets it here: the return value
    // stops at 35, but kurvenStellung holds all 38.
    if (f.ergebnis == 35)
      for (int c = 1; c <= 38; ++c) erwartet.push_back(c);
    for (std::size_t k = 0; k < erwartet.size(); ++k)
      EXPECT_EQ(panel.kurvenStellung(static_cast<int>(k) + 1), erwartet[k]) << k + 1;
    // Entries after the last listed cam keep what they held.
    EXPECT_EQ(panel.kurvenStellung(static_cast<int>(erwartet.size()) + 1), -7);
    EXPECT_EQ(t.rec.reports.size(), f.berichte);
    for (const auto& r : t.rec.reports)
      EXPECT_EQ(r.text, "###U:### ###B:false### ###F:0###KurvenExtErfassen");
  }
}

TEST(KurvenExtErfassen, AnUnreadableOffsetVariableLeavesEveryCamUnused) {
  test::TestHost t;
  Morvantis panel(t.host);
  panel.maschinenBez = "M1";
  // Count 1 for each cam and -1, all bits set, in each word would list cams if any offset were
  // usable.
  t.host.store().set(names::kurvAnzahl("M1"), Value::array(std::vector<double>(40, 1)));
  t.host.store().set(names::kurvAnzeige("M1"), Value::array(std::vector<double>(12, -1)));
  EXPECT_EQ(panel.KurvenExtErfassen(), 0);
  EXPECT_EQ(t.rec.reports.size(), 41u);  // the read, then each of the 40 elements
}

}  // namespace
}  // namespace morvantis
