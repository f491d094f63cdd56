/*
 * Checks which set value fields and footer keys an operator may use. EingabeDarstellen compares
 * each field's Pass with passwortStufe and sets its lock and text colour. FußzeileFreigabe(false)
 * locks and greys all eleven keys after storing their colours, and FußzeileFreigabe(true) puts
 * colours back and enables the keys whose rule holds. The fixture starts with one machine, so a
 * test that depends on another count sets it first.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "setpoint_panel.h"

namespace morvantis {
namespace {

// Text colours of the fields. The green mark is darker than the green of a footer key, so the two
// constants are not interchangeable.
constexpr std::uint32_t kSchwarz = 0, kGruen = 0x008000, kGrau = 0x808080;
constexpr std::uint32_t kTasteGrau = 0xC0C0C0, kTasteGruen = 0x00FF00;

class Enabling : public test::SetpointPanel {};

TEST_F(Enabling, FieldsOpenOrLockByLevelAndKeepTheMarkOnlyWhenAsked) {
  struct Fall {
    std::int16_t pass, stufe;
    std::uint32_t farbe;
    bool behalten;
    bool offen;
    std::uint32_t danach;
  };
  // A field opens when Pass is not above the level: -2 against -1 opens, 1 against 0 locks. Only
  // green counts as a mark to keep: with behalten true, green stays green but grey still turns
  // black.
  const std::vector<Fall> faelle = {
      {3, 3, 0x123456, false, true, kSchwarz},  // equal level opens
      {4, 3, kSchwarz, false, false, kGrau},
      {-1, -2, kSchwarz, true, false, kGrau},  // signed comparison
      {-2, -1, kGrau, false, true, kSchwarz},
      {0, 0, kGruen, true, true, kGruen},
      {0, 0, kGruen, false, true, kSchwarz},
      {1, 0, kGruen, true, false, kGrau},  // a locked field loses its mark
      {0, 0, kGrau, true, true, kSchwarz},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::Message() << "Pass " << f.pass << " level " << f.stufe << " colour "
                                    << f.farbe << " keep " << f.behalten);
    panel.passwortStufe = f.stufe;
    for (int k = 1; k <= 6; ++k) {
      panel.sollDaten(k).Pass = f.pass;
      // Starts from the opposite state, so a call that left the lock alone would fail the check.
      panel.Sollwert(k).setEnabled(!f.offen);
      panel.Sollwert(k).setForeColor(f.farbe);
    }
    panel.EingabeDarstellen(f.behalten);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(panel.Sollwert(k).enabled(), f.offen);
      EXPECT_EQ(panel.Sollwert(k).foreColor(), f.danach);
    }
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(Enabling, DisablingAndEnablingTheFooterRestoresColoursButKey11StaysGrey) {
  set(names::kMaschinenanzahl, Value::integer(2));
  panel.passwortStufe = 5;
  for (int k : {1, 3, 10}) panel.fussTaste(k).freigabe = true;
  fuss().setTasteFarbe(4, kTasteGruen);  // limit-editing mode on
  fuss().setTasteFarbe(7, 0x0000FF);
  fuss().setTasteFarbe(11, 0x00FFFF);
  for (int k = 1; k <= 11; ++k) fuss().setTasteFreigabe(k, true);

  panel.FußzeileFreigabe(false);
  for (int k = 1; k <= 11; ++k) {
    EXPECT_FALSE(fuss().TasteFreigabe(k)) << k;
    EXPECT_EQ(fuss().TasteFarbeAktuell(k), kTasteGrau) << k;
  }
  // The grey is only on display; the green waits in tastenFarbe, from where enabling fetches it.
  EXPECT_EQ(panel.tastenFarbe(4), kTasteGruen);

  panel.FußzeileFreigabe(true);
  // Keys 1, 3 and 10 have their freigabe flag, key 4 goes with level 5 and key 9 with the two
  // machines. Key 11 comes on without any setting made here.
  const std::vector<int> frei = {1, 3, 4, 9, 10, 11};
  for (int k = 1; k <= 11; ++k) {
    bool erwartet = std::find(frei.begin(), frei.end(), k) != frei.end();
    EXPECT_EQ(fuss().TasteFreigabe(k), erwartet) << k;
  }
  EXPECT_EQ(fuss().TasteFarbeAktuell(4), kTasteGruen);
  // Colour and release are separate: key 7 gets its colour back although it stays locked.
  EXPECT_EQ(fuss().TasteFarbeAktuell(7), 0x0000FFu);
  EXPECT_EQ(fuss().TasteFarbeAktuell(1), kTasteGrau);
  // Key 11 showed 0x00FFFF before and is the exception: it does not get that colour back.
  EXPECT_EQ(fuss().TasteFarbeAktuell(11), kTasteGrau);
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(Enabling, EnablingNeverDisablesAKeyWhoseRuleFails) {
  set(names::kMaschinenanzahl, Value::integer(1));
  panel.passwortStufe = 4;
  // Keys 2, 4 and 9 start enabled and the same pattern must remain, so enabling only ever adds
  // keys here. The check ends at key 10 because enabling turns key 11 on.
  for (int k = 1; k <= 11; ++k) fuss().setTasteFreigabe(k, k == 2 || k == 4 || k == 9);
  panel.FußzeileFreigabe(true);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(fuss().TasteFreigabe(k), k == 2 || k == 4 || k == 9) << k;
}

TEST_F(Enabling, Key9FollowsTheMachineCountAndAFailedTestEnablesIt) {
  struct Fall {
    const char* name;
    std::optional<Value> anzahl;  // nullopt: the runtime does not know the variable
    bool frei;
    int berichte;
  };
  const std::vector<Fall> faelle = {
      {"one machine", Value::integer(1), false, 0}, {"two machines", Value::integer(2), true, 0},
      {"number text", Value("3"), true, 0},         {"unknown variable", std::nullopt, true, 1},
      {"not a number", Value("viele"), true, 1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    t.rec.reports.clear();
    // The store keeps its variables between cases, so the unknown one has to be taken out
    // explicitly.
    if (f.anzahl)
      set(names::kMaschinenanzahl, *f.anzahl);
    else
      t.host.store().unset(names::kMaschinenanzahl);
    // Enabling does not lock a key, so one left on by the case before would pass without its rule
    // being tested.
    fuss().setTasteFreigabe(9, false);
    panel.FußzeileFreigabe(true);
    EXPECT_EQ(fuss().TasteFreigabe(9), f.frei);
    EXPECT_EQ(berichte("FußzeileFreigabe"), f.berichte);
  }
}

}  // namespace
}  // namespace morvantis
