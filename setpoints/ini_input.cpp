// Finishing and leaving the ini input field of limit-editing mode.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

void Morvantis::IniEingabe_EingabeFertig() {
  Procedure p("IniEingabe_EingabeFertig", modul());
  // 1. to 3. The field's own bounds checks are all there is; a field that
  // was never opened names no record, and no record changes.
  p.step([&] { sollDaten(aktuellesSoll).Min = IniEingabe().Min(); });
  p.step([&] { sollDaten(aktuellesSoll).Max = IniEingabe().Max(); });
  p.step([&] { sollDaten(aktuellesSoll).Pass = IniEingabe().Pass(); });
  // 4.
  p.step([&] { IniEingabe().setAktiv(false); });
  p.step([&] { IniEingabe().setVisible(false); });
  // 5. Stored, and the new limits set on every field.
  p.step([&] { IniSchreiben(); });
  // 6. A raised level locks its field at once.
  p.step([&] { EingabeDarstellen(false); });
  // 7. Limit-editing mode stays on.
  p.step([&] { FußzeileFreigabe(true); });
}

void Morvantis::IniEingabe_LostFocus() {
  Procedure p("IniEingabe_LostFocus", modul());
  // While it is open the field keeps the focus; a failed read gives it back too.
  if (p.when([&] { return IniEingabe().Aktiv(); })) p.step([&] { IniEingabe().SetFocus(); });
}

}  // namespace morvantis
