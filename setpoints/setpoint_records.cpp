// Loading and saving the six set-point records, and the fields' limits.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
constexpr const char* kAlle = "alle";
}

// Records are copied from the preset table into sollDaten, from which the input field takes its
// limits. When the database read fails or yields no entries, n is 0 and both records and field
// limits stay as they were.
void Morvantis::IniLesen() {
  Procedure p("IniLesen", modul());
  PresetDatabase& presets = modul().presets;
  std::int16_t n = 0;
  // 1.
  p.step([&] {
    n = presets.INI_Datenbank_Einlesen(names::datenbankDatei(ocxName), maschinenBez, kAlle);
  });
  // 2.
  if (p.when([&] { return !(n > 0); })) return;
  // 3.
  for (int i = 1; i <= 6; ++i) {
    // Reset for each record, so a failed lookup skips the copy instead of reusing the previous
    // record's index.
    std::int16_t x = -1;
    p.step([&] { x = presets.INI_Daten_Lesen(names::sollwert(maschinenBez, i), 0); });
    if (p.when([&] { return x > 0; }))
      p.step([&] { sollDaten(i) = presets.presetTabelle.at(static_cast<std::size_t>(x)); });
    // Runs even when no entry was found; the limits then come from the record already held.
    p.step([&] { Sollwert(i).setUntergrenze(numberText(sollDaten(i).Min)); });
    p.step([&] { Sollwert(i).setObergrenze(numberText(sollDaten(i).Max)); });
  }
}

// Does not read the database first: the records go into the preset table as it stands, and the
// whole table is written once after the loop.
void Morvantis::IniSchreiben() {
  Procedure p("IniSchreiben", modul());
  PresetDatabase& presets = modul().presets;
  // 1.
  for (int i = 1; i <= 6; ++i) {
    std::int16_t x = -1;
    p.step([&] { x = presets.INI_Daten_Lesen(names::sollwert(maschinenBez, i), 0); });
    // Index 0 counts as not found, like a negative one; that table entry stays unchanged.
    if (p.when([&] { return x > 0; }))
      p.step([&] { presets.presetTabelle.at(static_cast<std::size_t>(x)) = sollDaten(i); });
    p.step([&] { Sollwert(i).setUntergrenze(numberText(sollDaten(i).Min)); });
    p.step([&] { Sollwert(i).setObergrenze(numberText(sollDaten(i).Max)); });
  }
  // 2.
  p.step([&] { presets.INI_Datenbank_Schreiben(names::datenbankDatei(ocxName), kAlle); });
}

}  // namespace morvantis
