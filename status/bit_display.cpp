// The bit indicators: eight pictures per status byte.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
constexpr const char* kBitGesetzt = "_1_";
constexpr const char* kBitGeloescht = "_0_";
constexpr const char* kNichtEmpfangen = "_01_";
}  // namespace

void Morvantis::Werteanzeigen(std::int16_t art, const Value& wert, const Value& nichtEmpfangen) {
  // 1.
  Procedure p("Werteanzeigen", modul());
  ModuleState& m = modul();

  // Every load goes to the file; only the pictures that change are asked for.
  auto zeige = [&](int i, const char* tag) {
    bitBild(art, i).setPicture(m.LadeBild(names::bitBild(ocxName, tag, m.aufloesungText)));
  };
  // An empty or null flag is no flag; a flag of any other kind that does not
  // convert fails the test and so counts as set.
  auto nichtEmpfangenGesetzt = [&] { return !nichtEmpfangen.isNull() && nichtEmpfangen.toBool(); };
  // The bitwise and of the integer forms; a value that is no number fails.
  auto bitVonWert = [&](std::int32_t bit) { return bit & wert.toInt32(); };
  auto bitGeaendert = [&](std::int32_t bit) {
    return (letzterWert(art) & bit) != bitVonWert(bit) || letzterWert(art) == -1;
  };

  // 2.
  if (p.when([&] { return !anzeigeBereit; })) return;

  // 3.
  for (std::int16_t i = 0; i <= 7; ++i) {
    const std::int32_t bit = 1 << i;
    if (p.when(nichtEmpfangenGesetzt)) {
      // 3.1 The not-received picture, on every call.
      p.step([&] { zeige(i, kNichtEmpfangen); });
    } else if (p.when([&] { return bitVonWert(bit) != 0; })) {
      // 3.2
      if (p.when([&] { return bitGeaendert(bit); })) p.step([&] { zeige(i, kBitGesetzt); });
    } else {
      // 3.3
      if (p.when([&] { return bitGeaendert(bit); })) p.step([&] { zeige(i, kBitGeloescht); });
    }
  }

  // 4.
  if (p.when(nichtEmpfangenGesetzt)) {
    p.step([&] { letzterWert(art) = -1; });
  } else {
    // A value that does not fit 16 bits, or is no number, fails here and
    // leaves the remembered value as it was.
    p.step([&] { letzterWert(art) = wert.toInt16(); });
  }
}

}  // namespace morvantis
