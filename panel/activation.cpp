// Activation: each showing of the panel reads the footer setup, loads limits
// and set values, and binds the status servers of the selected machine.
#include "module/procedure.h"
#include "panel/key_text.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {

std::string ohneRandBlanks(const std::string& s) {
  const auto anfang = s.find_first_not_of(' ');
  if (anfang == std::string::npos) return {};
  return s.substr(anfang, s.find_last_not_of(' ') - anfang + 1);
}

}  // namespace

void Morvantis::UserControl_Show() {
  Procedure p("UserControl_Show", modul());
  ModuleState& m = modul();
  IniReader& ini = m.ini;
  const std::string& breite = m.aufloesungText;
  const std::string maschine = "Machine" + std::to_string(aktuelleMaschine);
  using names::Glied;
  std::int16_t j = 0;
  std::string s;

  // 1. Its result is not examined: a missing file reads as empty.
  p.step([&] { ini.OpenIni(names::iniDatei(ocxName), true, false); });

  // 2. Which keys the machine uses, and their pictures.
  p.loop(
      j, std::int16_t{1}, [] { return 10; },
      [&](std::int16_t) {
        const std::string eintrag = "F" + std::to_string(j);
        p.step([&] { fussTaste(j).freigabe = ini.InputIniBoolean(maschine, eintrag, false); });
        if (p.when([&] { return fussTaste(j).freigabe; }))
          p.step([&] { fussTaste(j).bild = ini.InputIniString("Footer", eintrag, true); });
        else
          p.step([&] { fussTaste(j).bild = names::leerBild(breite); });
        p.step([&] {
          Fußzeile().setTasteText(
              j, tastenTextNummer(aktuelleMaschine, static_cast<std::int16_t>(1000 + j)));
        });
      });

  // 3. and 4. The password-level picture of key 3.
  p.step([&] { s = ini.InputIniString("Footer", "F3", true); });
  p.step([&] { fussTaste(3).bild = s + std::to_string(passwortStufe) + "_" + breite + ".gif"; });
  // 5.
  p.step([&] { ini.CloseIni(); });

  // 6. to 8.
  p.step([&] { IniLesen(); });
  p.step([&] { EingabeDarstellen(false); });
  p.step([&] { WerteLesen(); });

  // 9. to 11. Values first: until the display is ready they update only the
  // numbers; the not-received servers bound after it draw the bits.
  for (const StatusKanal* kanal : statusKanaele())
    for (int b = 1; b <= 2; ++b)
      p.step([&] {
        kanal->empfang(b).setVariablenName(
            names::status(maschinenBez, kanal->kanal, Glied::Ist, b));
      });
  p.step([&] { anzeigeBereit = true; });
  for (const StatusKanal* kanal : statusKanaele())
    for (int b = 1; b <= 2; ++b)
      p.step([&] {
        kanal->nichtEmpfang(b).setVariablenName(
            names::status(maschinenBez, kanal->kanal, Glied::Kon, b));
      });

  // 12. A failed read of the machine count still shows the symbol.
  if (p.when([&] { return m.variablen().VariableLesen(names::kMaschinenanzahl).toDouble() > 1; }))
    p.step([&] { Fußzeile().setTasteBild(9, names::maschinenSymbol(maschinenBez, breite)); });
  // 13.
  if (p.when([&] { return passwortStufe == 5; }))
    p.step([&] { Fußzeile().setTasteBild(4, names::motorBild(breite)); });

  // 14. Pictures and enabling of the keys the machine uses; key 4 is enabled
  // only by the footer's own rules.
  p.loop(
      j, std::int16_t{1}, [] { return 10; },
      [&](std::int16_t) {
        if (p.when([&] { return !fussTaste(j).freigabe && j != 4; })) return;
        p.step([&] { s = ohneRandBlanks(fussTaste(j).bild); });
        if (p.when([&] { return s.empty(); })) return;
        if (j == 4) {
          if (p.when([&] { return passwortStufe == 5; }))
            p.step([&] { Fußzeile().setTasteBild(4, names::motorBild(breite)); });
        } else if (j == 1 || j == 2 || j == 3 || j == 7 || j == 8 || j == 10) {
          p.step([&] { Fußzeile().setTasteBild(j, s); });
          p.step([&] { Fußzeile().setTasteFreigabe(j, true); });
        }
      });

  // 15. and 16.
  p.step([&] { Fußzeile().setTasteBild(11, names::exitBild(breite)); });
  p.step([&] { Fußzeile().setTasteFreigabe(11, true); });
}

}  // namespace morvantis
