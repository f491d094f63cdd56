// The machine's cam layout: which cams own a marked display slot.
#include "module/procedure.h"
#include "panel/element_array.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {

constexpr int kKurven = 40;
constexpr int kSlots = 180;
constexpr int kPositionen = 35;
// The PLC counts offsets from 170, two units to a slot.
constexpr std::int16_t kOffsetBasis = 170;

std::int16_t ganzzahl(double v) {
  return Value::number(v).toInt16();
}

}  // namespace

std::int16_t Morvantis::KurvenExtErfassen() {
  Procedure p("KurvenExtErfassen", modul());
  ModuleState& m = modul();
  Bounded<std::int16_t, 1, kKurven> kurvenOffset;
  Bounded<std::int16_t, 1, kKurven> kurvenSlots;
  Bounded<bool, 1, kSlots> slotAnzeige;
  // One working array for all three reads: a failed read leaves the
  // previous one in place.
  Value feld;

  // 1.
  p.step([&] { feld = m.variablen().VariableLesen(names::kurvOffset(maschinenBez)); });
  for (int c = 1; c <= kKurven; ++c) {
    // 1.1
    p.step([&] { kurvenOffset(c) = ganzzahl(feld.element(c - 1)); });
    // 1.2
    if (p.when([&] {
          return kurvenOffset(c) < 0 || (kurvenOffset(c) >= 1 && kurvenOffset(c) < kOffsetBasis);
        }))
      p.step([&] { kurvenOffset(c) = kOffsetBasis; });
    // 1.3
    if (p.when([&] { return kurvenOffset(c) != 0; }))
      p.step([&] {
        kurvenOffset(c) = ganzzahl((kurvenOffset(c) - kOffsetBasis) / 2.0 + kOffsetBasis);
      });
  }

  // 2.
  p.step([&] { feld = m.variablen().VariableLesen(names::kurvAnzahl(maschinenBez)); });
  for (int c = 1; c <= kKurven; ++c)
    p.step([&] { kurvenSlots(c) = ganzzahl(feld.element(c - 1)); });

  // 3. A word that cannot be read counts as marked.
  p.step([&] { feld = m.variablen().VariableLesen(names::kurvAnzeige(maschinenBez)); });
  for (int s = 1; s <= kSlots; ++s) {
    int w = (s - 1) / 16;
    int b = s - 16 * w - 1;
    if (p.when([&] {
          // As a 32-bit value, so that bit 15 of a negative word is set too.
          std::int32_t wort = Value::number(feld.element(static_cast<std::size_t>(w))).toInt32();
          return (wort & (1 << b)) == (1 << b);
        }))
      p.step([&] { slotAnzeige(s) = true; });
    else
      p.step([&] { slotAnzeige(s) = false; });
  }

  // 4. A slot past the last one is an index failure, which lists the cam.
  std::int16_t n = 0;
  for (int c = 1; c <= kKurven; ++c) {
    if (p.when([&] { return kurvenOffset(c) < kOffsetBasis || kurvenSlots(c) <= 0; })) continue;
    int erster = kurvenOffset(c) - (kOffsetBasis - 1);
    int letzter = kurvenOffset(c) - kOffsetBasis + kurvenSlots(c);
    for (int s = erster; s <= letzter; ++s) {
      if (p.when([&] { return slotAnzeige(s); })) {
        p.step([&] { ++n; });
        p.step([&] { kurvenStellung(n) = static_cast<std::int16_t>(c); });
        break;
      }
    }
  }

  // 5.
  if (p.when([&] { return n > kPositionen; })) p.step([&] { n = kPositionen; });
  return n;
}

}  // namespace morvantis
