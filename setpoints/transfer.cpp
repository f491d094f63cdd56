// The footer keys with a function in the panel, and the transfer of the six
// set values between the set-point fields and the PLC.
#include <vector>

#include "module/procedure.h"
#include "panel/key_text.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {

constexpr std::uint32_t kTasteGrau = 0xC0C0C0;
constexpr std::uint32_t kTasteGruen = 0x00FF00;

// Steps 1 to 10 of both transfers; `uebertrage` is step 8 for one field,
// `danach` runs once all six have been moved.
template <typename Uebertrage, typename Danach>
void uebertragen(Morvantis& panel, Procedure& p, Uebertrage&& uebertrage, Danach&& danach) {
  const std::string& breite = modul().aufloesungText;
  Footer& fuss = panel.Fußzeile();
  // 1. The pending change ends here, whatever the transfer brings.
  p.step([&] { panel.werteGeaendert = false; });
  // 2. to 7. Keys 10 and 11 get their normal face back.
  p.step([&] { fuss.setTasteFarbe(10, kTasteGrau); });
  p.step([&] { fuss.setTasteFreigabe(10, false); });
  p.step([&] { panel.tastenFarbe(10) = kTasteGrau; });
  p.step([&] { fuss.setTasteBild(10, panel.fussTaste(10).bild); });
  p.step([&] { fuss.setTasteBild(11, names::exitBild(breite)); });
  p.step([&] { fuss.setTasteText(10, tastenTextNummer(panel.aktuelleMaschine, 1010)); });
  p.step([&] { fuss.setTasteText(11, tastenTextNummer(panel.aktuelleMaschine, 1011)); });
  // 8. All six values, field 1 to 6.
  for (int k = 1; k <= 6; ++k) uebertrage(k, names::sollwert(panel.maschinenBez, k));
  danach();
  // 9.
  p.step([&] { panel.EingabeDarstellen(false); });
  // 10.
  p.step([&] { panel.FußzeileFreigabe(true); });
}

}  // namespace

void Morvantis::Fußzeile_TasteClick(std::int16_t Taste) {
  Procedure p("Fußzeile_TasteClick", modul());
  switch (Taste) {
    case 4:
      // Limit-editing mode switches only while nothing is being edited; a
      // failed read of an editor's state lets it switch.
      if (p.when([&] { return !IniEingabe().Aktiv() && !Eingabemaske().Aktiv() && !okEscAktiv; })) {
        if (p.when([&] { return passwortStufe == 5; })) {
          if (p.when([&] { return !iniModus; })) {
            p.step([&] { iniModus = true; });
            p.step([&] { Fußzeile().setTasteFarbe(4, kTasteGruen); });
          } else {
            p.step([&] { iniModus = false; });
            p.step([&] { Fußzeile().setTasteFarbe(4, kTasteGrau); });
          }
        }
      }
      break;
    case 10:
      // OK
      p.step([&] { okEscAktiv = false; });
      if (p.when([&] { return werteGeaendert; })) p.step([&] { WerteSchreiben(); });
      break;
    case 11:
      // ESC
      if (p.when([&] { return okEscAktiv; })) {
        p.step([&] { okEscAktiv = false; });
        if (p.when([&] { return werteGeaendert; })) p.step([&] { WerteLesen(); });
      }
      break;
    default:
      break;
  }
}

void Morvantis::WerteLesen() {
  Procedure p("WerteLesen", modul());
  // A value that cannot be read leaves its field as it was.
  uebertragen(
      *this, p,
      [&](int k, const std::string& name) {
        p.step([&] { Sollwert(k).setWert(modul().variablen().VariableLesen(name)); });
      },
      [] {});
}

void Morvantis::WerteSchreiben() {
  Procedure p("WerteSchreiben", modul());
  std::vector<std::string> nichtGeschrieben, unbestaetigt;
  auto schreibe = [&](int k, const std::string& name) {
    bool offen = false;
    // The report names the set value, whatever the runtime's own text says.
    bool geschrieben = p.step([&] {
      try {
        modul().variablen().VariableSchreiben(name, Sollwert(k).Wert());
      } catch (const Failure& f) {
        // No answer came: the PLC may have taken the value all the same.
        offen = f.code == failures::kWriteUnconfirmed;
        throw Failure(f.code,
                      "Set value '" + name + (offen ? "' not confirmed: " : "' not written: ") +
                          f.description,
                      f.source);
      }
    });
    if (!geschrieben) (offen ? unbestaetigt : nichtGeschrieben).push_back(name);
  };
  auto liste = [](const std::vector<std::string>& namen) {
    std::string text;
    for (std::size_t i = 0; i < namen.size(); ++i) text += (i ? ", " : "") + namen[i];
    return text;
  };
  // The fields turn black and the footer returns all the same, so the
  // operator must be told which values never reached the PLC, and which
  // may have.
  auto melde = [&] {
    if (!nichtGeschrieben.empty()) {
      std::string text = "Set values not written to the PLC: " + liste(nichtGeschrieben);
      p.step([&] { modul().wirt().messageBox(text, ""); });
    }
    if (!unbestaetigt.empty()) {
      std::string text = "Set values not confirmed by the PLC: " + liste(unbestaetigt) +
                         "; they may or may not have been written; check the value at the machine";
      p.step([&] { modul().wirt().messageBox(text, ""); });
    }
  };
  uebertragen(*this, p, schreibe, melde);
}

}  // namespace morvantis
