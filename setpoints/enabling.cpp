// Opening and locking the set-point fields, enabling the footer keys.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
constexpr std::uint32_t kSchwarz = 0x000000;
constexpr std::uint32_t kGruen = 0x008000;  // the input mask's change mark
constexpr std::uint32_t kGrau = 0x808080;
constexpr std::uint32_t kTasteGrau = 0xC0C0C0;
}  // namespace

void Morvantis::EingabeDarstellen(bool markierungBehalten) {
  Procedure p("EingabeDarstellen", modul());
  std::int16_t k = 0;
  p.loop(
      k, std::int16_t{1}, [] { return 6; },
      [&](std::int16_t) {
        if (p.when([&] { return sollDaten(k).Pass > passwortStufe; })) {
          // Locked by the password level; a change mark goes with it.
          p.step([&] { Sollwert(k).setEnabled(false); });
          p.step([&] { Sollwert(k).setForeColor(kGrau); });
        } else {
          p.step([&] { Sollwert(k).setEnabled(true); });
          if (p.when([&] { return !(Sollwert(k).foreColor() == kGruen && markierungBehalten); }))
            p.step([&] { Sollwert(k).setForeColor(kSchwarz); });
        }
      });
}

void Morvantis::FußzeileFreigabe(bool freigeben) {
  Procedure p("FußzeileFreigabe", modul());
  std::int16_t k = 0;

  if (p.when([&] { return freigeben; })) {
    // 1.1 The rule of each key; the machine count is read anew every time.
    auto regel = [&]() -> bool {
      switch (k) {
        case 4:
          return passwortStufe == 5;
        case 9:
          return modul().variablen().VariableLesen(names::kMaschinenanzahl).toDouble() > 1;
        default:
          return fussTaste(k).freigabe;
      }
    };
    p.loop(
        k, std::int16_t{1}, [] { return 10; },
        [&](std::int16_t) {
          // A key whose rule fails is not disabled: it keeps its state.
          if (p.when(regel)) p.step([&] { Fußzeile().setTasteFreigabe(k, true); });
          // 1.2
          p.step([&] { Fußzeile().setTasteFarbe(k, tastenFarbe(k)); });
        });
    // 2. Key 11 keeps the grey it was given when the footer was disabled.
    p.step([&] { Fußzeile().setTasteFreigabe(11, true); });
  } else {
    p.loop(
        k, std::int16_t{1}, [] { return 11; },
        [&](std::int16_t) {
          // 1. The colour the key shows now comes back when the footer does.
          p.step([&] { tastenFarbe(k) = Fußzeile().TasteFarbeAktuell(k); });
          // 2.
          p.step([&] { Fußzeile().setTasteFreigabe(k, false); });
          // 3.
          p.step([&] { Fußzeile().setTasteFarbe(k, kTasteGrau); });
        });
  }
}

}  // namespace morvantis
