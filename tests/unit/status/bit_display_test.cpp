#include <algorithm>
#include <vector>

#include "status_panel.h"

namespace morvantis {
namespace {

using names::Kanal;

class BitDisplay : public test::StatusPanel {
 protected:
  void SetUp() override {
    set(ist(Kanal::Eingang, 1), Value::integer(0));
    set(kon(Kanal::Eingang, 1), Value::boolean(false));
  }
  // Loads an event cost, against the letters it drew.
  static long gezeichnet(const std::string& zeile) {
    return static_cast<long>(8 - std::count(zeile.begin(), zeile.end(), '.'));
  }
};

TEST_F(BitDisplay, FirstDrawAfterStartDrawsEveryBitAndRemembersAllSixteen) {
  struct Fall {
    Value wert;
    const char* zeile;  // elements 0..7
    std::int16_t letzter;
  };
  const std::vector<Fall> faelle = {
      {Value::integer(5), "10100000", 5},
      {Value::integer(300), "00110100", 300},  // 300 = 256 + 44: bits 2, 3, 5
      {Value::integer(0), "00000000", 0},
      {Value::number(255), "11111111", 255},
      {Value("12"), "00110000", 12},  // a number text is a number
  };
  binde();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.zeile);
    panel.letzterWert(1) = -1;
    EXPECT_EQ(geladen(1, [&] { panel.Werteanzeigen(1, f.wert, Value::boolean(false)); }), f.zeile);
    EXPECT_EQ(panel.letzterWert(1), f.letzter);
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

// One byte through its life, as change events of the value and of its flag:
// each event reloads exactly the elements whose picture changes.
TEST_F(BitDisplay, EventsReloadOnlyWhatChanged) {
  struct Schritt {
    bool flag;  // the event is one of the not-received flag
    Value wert;
    const char* zeile;
    std::int16_t letzter;
  };
  const std::vector<Schritt> schritte = {
      {false, Value::integer(5), "10100000", 5},
      {false, Value::integer(7), ".1......", 7},
      {true, Value::integer(0), "........", 7},  // flag re-delivered, still clear
      {true, Value::boolean(true), "xxxxxxxx", -1},
      {true, Value::integer(1), "xxxxxxxx", -1},  // set again: drawn again
      {true, Value::boolean(false), "11100000", 7},
      {false, Value::integer(300), "00.1.1..", 300},
      {false, Value::integer(44), "........", 44},  // same low byte
      {false, Value::integer(0), "..00.0..", 0},
  };
  binde();
  panel.letzterWert(1) = -1;
  for (const auto& s : schritte) {
    SCOPED_TRACE(s.zeile);
    const long vorher = modul().ladeBildAufrufe;
    const std::string zeile =
        geladen(1, [&] { set(s.flag ? kon(Kanal::Eingang, 1) : ist(Kanal::Eingang, 1), s.wert); });
    EXPECT_EQ(zeile, s.zeile);
    EXPECT_EQ(modul().ladeBildAufrufe - vorher, gezeichnet(zeile));
    EXPECT_EQ(panel.letzterWert(1), s.letzter);
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(BitDisplay, EachKindDrawsItsOwnRowOnly) {
  binde();
  panel.letzterWert(1) = -1;
  const std::string servers[] = {ist(Kanal::Eingang, 1), ist(Kanal::Eingang, 2),
                                 ist(Kanal::Ausgang, 1), ist(Kanal::Ausgang, 2),
                                 ist(Kanal::Merker, 1),  ist(Kanal::Merker, 2)};
  for (int art = 1; art <= 6; ++art) {
    SCOPED_TRACE(art);
    std::uint64_t vorher[7][8];
    for (int a = 1; a <= 6; ++a)
      for (int i = 0; i <= 7; ++i) vorher[a][i] = bild(a, i).revision();
    set(servers[art - 1], Value::integer(static_cast<std::int16_t>(art)));
    for (int a = 1; a <= 6; ++a) {
      std::string zeile;
      for (int i = 0; i <= 7; ++i)
        zeile += bild(a, i).revision() == vorher[a][i] ? '.' : zeichen(bild(a, i).picture());
      std::string erwartet = a != art ? "........" : "00000000";
      if (a == art)
        for (int i = 0; i <= 7; ++i)
          if (art & (1 << i)) erwartet[static_cast<std::size_t>(i)] = '1';
      EXPECT_EQ(zeile, erwartet) << "row of kind " << a;
      EXPECT_EQ(panel.letzterWert(a), a <= art ? a : -1);
    }
  }
}

// Before the display is ready the numbers follow but no bit is drawn; the
// flags bound after it draw every byte that has a value.
TEST_F(BitDisplay, NothingIsDrawnUntilTheDisplayIsReady) {
  set(ist(Kanal::Eingang, 1), Value::integer(5));
  binde(false);
  const long vorher = modul().ladeBildAufrufe;
  EXPECT_EQ(geladen(1, [&] { set(ist(Kanal::Eingang, 1), Value::integer(6)); }), "........");
  EXPECT_EQ(modul().ladeBildAufrufe, vorher);
  EXPECT_EQ(panel.letzterWert(1), -1);
  EXPECT_EQ(panel.EingangIstwert(1).caption(), "6");

  panel.anzeigeBereit = true;
  EXPECT_EQ(geladen(1, [&] { panel.EinNichtEmpfang(1).setVariablenName(kon(Kanal::Eingang, 1)); }),
            "01100000");
  EXPECT_EQ(panel.letzterWert(1), 6);
}

// Failures are reported under the procedure's name and the drawing goes on
// in the branch a failed test leads to. A value that cannot be remembered
// keeps the old one, so the old value coming back redraws nothing.
TEST_F(BitDisplay, FailuresAreReportedPerBitAndDrawnByTheirBranch) {
  struct Fall {
    const char* was;
    bool flag;  // the event is one of the not-received flag
    Value wert;
    const char* zeile;
    std::int16_t letzter;
    int berichte;
    const char* danach;  // the row once the old value 7 arrives again
  };
  const std::vector<Fall> faelle = {
      // A flag that does not convert counts as set: once per bit and once after.
      {"flag text", true, Value("kaputt"), "xxxxxxxx", -1, 9, "11100000"},
      // Bit test and comparison fail per bit, and so does remembering it: the
      // remembered 7 stays, so 7 arriving again redraws nothing.
      {"value text", false, Value("kaputt"), "11111111", 7, 16 + 1, "11111111"},
      // 70000 has the low byte 112; the 16-bit conversion fails.
      {"value above 16 bits", false, Value::long32(70000), "000.111.", 7, 1, "00001110"},
      {"null flag", true, Value::null(), "........", 7, 0, "11100000"},
  };
  binde();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    set(kon(Kanal::Eingang, 1), Value::boolean(false));
    set(ist(Kanal::Eingang, 1), Value::integer(7));
    panel.letzterWert(1) = 7;
    for (int i = 0; i <= 7; ++i)
      bild(1, i).setPicture(modul().LadeBild(
          names::bitBild("Morvantis", i < 3 ? "_1_" : "_0_", modul().aufloesungText)));
    t.rec.reports.clear();
    const int vorher = berichte("Werteanzeigen");
    EXPECT_EQ(
        geladen(1, [&] { set(f.flag ? kon(Kanal::Eingang, 1) : ist(Kanal::Eingang, 1), f.wert); }),
        f.zeile);
    EXPECT_EQ(panel.letzterWert(1), f.letzter);
    EXPECT_EQ(berichte("Werteanzeigen") - vorher, f.berichte);

    set(kon(Kanal::Eingang, 1), Value::boolean(false));
    set(ist(Kanal::Eingang, 1), Value::integer(7));
    EXPECT_EQ(bilder(1), f.danach);
    EXPECT_EQ(panel.letzterWert(1), 7);
  }
}

TEST_F(BitDisplay, UnloadablePictureIsAnnouncedAndNotAskedForAgain) {
  binde();
  modul().aufloesungText = "1024";  // no pictures of that width in the tree
  panel.letzterWert(1) = -1;
  t.rec.messages.clear();
  EXPECT_EQ(geladen(1, [&] { set(ist(Kanal::Eingang, 1), Value::integer(1)); }), "--------");
  ASSERT_EQ(t.rec.messages.size(), 8u);
  EXPECT_EQ(t.rec.messages[0], "Picture '" MORVANTIS_TEST_DATA
                               "/status/Morvantis/Morvantis_1_1024.gif' can not be loaded !");
  EXPECT_EQ(panel.letzterWert(1), 1);

  EXPECT_EQ(geladen(1, [&] { set(ist(Kanal::Eingang, 1), Value::integer(3)); }), ".-......");
  EXPECT_EQ(t.rec.messages.size(), 9u);
  EXPECT_EQ(berichte("Werteanzeigen"), 0);  // the loader's message is the announcement
}

}  // namespace
}  // namespace morvantis
