// Opening a set-point field in the input mask or the ini input field, and the
// input mask's two events.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
constexpr float kRechteSpalteRand = 9615;  // right edge of an editor beside the right column
constexpr float kLinkeSpalteRand = 6720;   // left edge of an editor beside the left column
constexpr std::int16_t kOkEscText = 10000;
}  // namespace

void Morvantis::Sollwert_MouseDown(std::int16_t index, std::int16_t, std::int16_t, float, float) {
  Procedure p("Sollwert_MouseDown", modul());
  const float faktorX = modul().faktorX;
  const std::int16_t k = index;

  // The editor's left edge beside the field's column, in twips.
  auto platziere = [&](Element& editor) {
    if (p.when([&] { return k == 2 || k == 4 || k == 6; }))
      p.step([&] { editor.setLeft(kRechteSpalteRand * faktorX - editor.width()); });
    else
      p.step([&] { editor.setLeft(kLinkeSpalteRand * faktorX); });
  };
  // A failed read of an editor's state lets the editor open.
  auto keinEditorAktiv = [&] { return !Eingabemaske().Aktiv() && !IniEingabe().Aktiv(); };
  auto felderSperren = [&] {
    std::int16_t i = 0;
    p.loop(
        i, std::int16_t{1}, [] { return 6; },
        [&](std::int16_t) { p.step([&] { Sollwert(i).setEnabled(false); }); });
  };

  // 1. Editing is refused; without its text no message is shown.
  if (p.when([&] { return eingabeErlaubt == 0; })) {
    p.step([&] { modul().wirt().messageBox(VWLanguage().TextLesen(names::kEingabeVerboten), ""); });
    return;
  }

  if (p.when([&] { return !iniModus; })) {
    // 2. The input mask takes value and limits from the field itself.
    if (p.when(keinEditorAktiv)) {
      felderSperren();
      platziere(Eingabemaske());
      p.step([&] { Eingabemaske().setEingabefeld(&Sollwert(k)); });
      p.step([&] { Eingabemaske().setAktiv(true); });
      p.step([&] { Eingabemaske().setVisible(true); });
      p.step([&] { FußzeileFreigabe(false); });
    }
  } else {
    // 3. The ini input field, with the limits and level of the field's record.
    if (p.when(keinEditorAktiv)) {
      felderSperren();
      platziere(IniEingabe());
      p.step([&] { IniEingabe().setEingabefeld(&Sollwert(k)); });
      p.step([&] { aktuellesSoll = k; });
      p.step([&] { IniEingabe().setAbsMin(sollDaten(k).abs_min); });
      p.step([&] { IniEingabe().setAbsMax(sollDaten(k).abs_max); });
      p.step([&] { IniEingabe().setMin(sollDaten(k).Min); });
      p.step([&] { IniEingabe().setMax(sollDaten(k).Max); });
      p.step([&] { IniEingabe().setPass(sollDaten(k).Pass); });
      p.step([&] { IniEingabe().setParam1("param_i1"); });
      p.step([&] { IniEingabe().setParam2("param_i2"); });
      p.step([&] { IniEingabe().setAktiv(true); });
      p.step([&] { IniEingabe().setVisible(true); });
      p.step([&] { IniEingabe().SetFocus(); });
      p.step([&] { FußzeileFreigabe(false); });
    }
  }
}

void Morvantis::Eingabemaske_EingabeAenderung() {
  Procedure p("Eingabemaske_EingabeAenderung", modul());
  // 1.
  p.step([&] { werteGeaendert = true; });
  // 2. Keys 10 and 11 become OK and ESC; their grey stays.
  p.step([&] { Fußzeile().setTasteBild(10, names::kOkBild); });
  p.step([&] { Fußzeile().setTasteBild(11, names::kEscBild); });
  // 3.
  p.step([&] { Fußzeile().setTasteText(10, kOkEscText); });
  p.step([&] { Fußzeile().setTasteText(11, kOkEscText); });
  // 4.
  p.step([&] { okEscAktiv = true; });
  // 5.
  p.step([&] { Fußzeile().setTasteFreigabe(10, true); });
  p.step([&] { Fußzeile().setTasteFreigabe(11, true); });
}

void Morvantis::Eingabemaske_Eingabefertig() {
  Procedure p("Eingabemaske_Eingabefertig", modul());
  // 1.
  p.step([&] { Eingabemaske().setAktiv(false); });
  p.step([&] { Eingabemaske().setVisible(false); });
  // 2. Changed fields keep their green mark.
  p.step([&] { EingabeDarstellen(true); });
  // 3. A pending change leaves only OK and ESC, however often the mask opens.
  if (p.when([&] { return werteGeaendert; }))
    p.step([&] { Eingabemaske_EingabeAenderung(); });
  else
    p.step([&] { FußzeileFreigabe(true); });
}

}  // namespace morvantis
