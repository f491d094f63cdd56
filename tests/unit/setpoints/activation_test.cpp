#include <vector>

#include <gtest/gtest.h>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

// Without an ini file no key is used; the text numbers are what is left.
TEST(Activation, TextNumbersOfTheKeysIn16BitsAndAnOverflowLeavesTheNumber) {
  struct Fall {
    std::int16_t maschine;
    std::int16_t text1, text10, text11;  // 0: never set
    int berichte;
  };
  const std::vector<Fall> faelle = {
      {2, 1201, 1210, 1211, 0},
      {317, 32701, 32710, 32711, 0},
      {318, 0, 0, 0, 10},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.maschine);
    test::TestHost t;  // a new process each time
    Morvantis p(t.host);
    modul().aufloesungText = "1024";
    p.ocxName = "Morvantis";
    p.aktuelleMaschine = f.maschine;
    p.maschinenBez = "M2";
    t.host.store().set(names::kMaschinenanzahl, Value::integer(1));
    p.UserControl_Show();
    EXPECT_EQ(p.Fußzeile().TasteText(1), f.text1);
    EXPECT_EQ(p.Fußzeile().TasteText(10), f.text10);
    EXPECT_EQ(p.Fußzeile().TasteText(11), f.text11);
    int n = 0;
    for (const auto& r : t.rec.reports)
      if (r.text.ends_with("###UserControl_Show")) ++n;
    EXPECT_EQ(n, f.berichte);
    // Activation goes on to its end all the same.
    EXPECT_TRUE(p.anzeigeBereit);
    EXPECT_TRUE(p.Fußzeile().TasteFreigabe(11));
  }
}

}  // namespace
}  // namespace morvantis
