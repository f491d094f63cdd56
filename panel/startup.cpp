// Start-up: what the panel learns once, when the host creates it.
#include <filesystem>
#include <system_error>

#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {

// Takes a new panel from nothing to its first display: it finds its own name, reads the machine,
// clears the entry state, binds the cam positions and lays out the elements. Results pass down
// through one long method, so the order counts. The component name goes into picture names, the
// machine number selects the variable holding the designation, and the designation goes into the
// bound variable names. Actions run as separate steps of one Procedure, so a failed step does not
// keep later ones from running.
constexpr std::int16_t kDesignBreite = 1280;
// 1280 pixels at 15 twips are the 19200 twips of the panel width used below; the height of 15360
// twips is 1024 pixels.
constexpr std::int16_t kDesignTwips = 15;
constexpr std::uint32_t kGrau = 12632256;  // 0xC0C0C0

// Files and folders both count: the cam data marker may be either.
bool vorhanden(const std::string& pfad) {
  std::error_code fehler;
  bool da = std::filesystem::exists(pfad, fehler);
  // A path that is simply missing clears the error code and returns false. Only a test that could
  // not be made throws, and the caller's p.when then takes its true branch.
  if (fehler) throw Failure(failures::kFileNotFound, "'" + pfad + "' cannot be tested");
  return da;
}

}  // namespace

void Morvantis::UserControl_Initialize() {
  Procedure p("UserControl_Initialize", modul());
  ModuleState& m = modul();

  // 1. The panel's own failures carry its component name as their source.
  p.step([&] { ocxName = HoleOCXNamen(); });
  // An empty name means the lookup failed; the source already set in the module then stays.
  if (!ocxName.empty()) m.quelle = ocxName;
  // 2.
  p.step([&] { m.variablen().VariableSchreiben(names::kOcxName, Value(ocxName)); });
  // 3.
  p.step([&] { m.HoleAufloesung(kDesignBreite); });
  // 4.
  p.step(
      [&] { aktuelleMaschine = m.variablen().VariableLesen(names::kAktuelleMaschine).toInt16(); });
  // 5.
  p.step([&] {
    // Needs the machine number from step 4, because that number is part of the variable name.
    maschinenBez = m.variablen().VariableLesen(names::maschinenbez(aktuelleMaschine)).toString();
  });
  // 6.
  p.step([&] { werteGeaendert = false; });
  p.step([&] { iniModus = false; });
  p.step([&] { okEscAktiv = false; });
  // 7.
  p.step([&] { Eingabemaske().setAktiv(false); });
  p.step([&] { Eingabemaske().setVisible(false); });
  // 8.
  p.step([&] { IniEingabe().setAktiv(false); });
  p.step([&] { IniEingabe().setVisible(false); });
  // 9.
  p.step([&] { eingabeErlaubt = m.dienste().ErlaubnisHolen(); });
  // 10.
  p.step([&] { passwortStufe = m.variablen().VariableLesen(names::kPasswort).toInt16(); });
  // 11.
  for (int i = 1; i <= 11; ++i) p.step([&] { tastenFarbe(i) = kGrau; });
  // 12.
  p.step(
      [&] { Panel().setPicture(m.LadeBild(names::hintergrundBild(ocxName, m.aufloesungText))); });

  // 13. A failing test takes the extended-cam branch.
  if (p.when([&] { return vorhanden(m.dienste().PfadHolen(names::kCamExtOrdner)); })) {
    p.step([&] { camExt = true; });
    // Here the count comes from the extended cams, and step 14 takes the cam numbers from
    // kurvenStellung instead of counting 1, 2, 3.
    p.step([&] { kurvenAnzahl = KurvenExtErfassen(); });
  } else {
    p.step([&] { camExt = false; });
    Value n;
    p.step([&] { n = m.variablen().VariableLesen(names::kurvenAnzahl(aktuelleMaschine)); });
    // Halves the count. For a whole n the added 0.5 keeps the quotient off an exact half: 7 gives
    // 3.75 and 8 gives 4.25 before the conversion to an integer.
    p.step([&] { kurvenAnzahl = Value::number((n.toDouble() + 0.5) / 2).toInt16(); });
  }

  // 14. The counter is 8 bits wide; a count it cannot hold is reported and
  // shows no position at all rather than binding a stray one.
  std::uint8_t letztePosition = 0;
  if (p.step([&] { letztePosition = Value::integer(kurvenAnzahl).toByte(); })) {
    // The int counter can go past 255, so the largest byte count still ends the loop. A count of 0
    // skips it.
    for (int i = 1; i <= letztePosition; ++i) {
      // 14.1
      p.step([&] {
        // With extended cams, position 2 whose kurvenStellung is 7 binds cam 7 and is captioned
        // "7="; otherwise position 2 binds cam 2.
        std::int16_t kurve = camExt ? kurvenStellung(i) : static_cast<std::int16_t>(i);
        MaPosition(i).setVariablenName(names::kurvStell(maschinenBez, kurve));
      });
      // 14.2
      if (p.when([&] { return camExt; }))
        p.step([&] { PosBeschrLab(i).setCaption(std::to_string(kurvenStellung(i)) + "="); });
      // 14.3
      p.step([&] { MaPosition(i).setVisible(true); });
      p.step([&] { PosBeschrIma(i).setVisible(true); });
      p.step([&] { PosBeschrLab(i).setVisible(true); });
    }
  }

  // 15.
  for (int i = 1; i <= 6; ++i) p.step([&] { letzterWert(i) = -1; });
  // 16.
  p.step([&] { Panel().setHeight(15360 * m.faktorY); });
  // Same products as in UserControl_Resize, so both must change together. A faktorX of 0.625 gives
  // 12000 twips, which is 800 pixels at 15 twips each.
  p.step([&] { Panel().setWidth(19200 * m.faktorX); });

  // 17. Placement, in the order of the layout table.
  auto platziere = [&](Element& element, float hoehe, float links, float oben, float breite,
                       bool schrift, std::int16_t minSchrift) {
    // One step per element, so an element that cannot be placed does not hold up those after it.
    p.step([&] {
      m.PosObjekt(element, hoehe, links, oben, breite, schrift, minSchrift, kDesignBreite,
                  kDesignTwips, kDesignTwips, false);
    });
  };
  // 13740 + 1620 = 15360, so the footer ends exactly at the panel's lower edge. Only this call and
  // the next pass a geometry; the others pass 0 for all four values.
  platziere(Fußzeile(), 1620 * m.faktorY, 0, 13740 * m.faktorY, 19200 * m.faktorX, false, 8);
  platziere(Header(), 1560 * m.faktorY, 0, 0, 19200 * m.faktorX, false, 8);
  platziere(IniEingabe(), 0, 0, 0, 0, false, 8);
  platziere(Eingabemaske(), 0, 0, 0, 0, false, 8);
  platziere(Überschrift(), 0, 0, 0, 0, true, 10);
  platziere(HilfeText(), 0, 0, 0, 0, true, 10);
  // At 800 pixels the help text wraps instead of running past its width.
  if (p.when([&] { return m.aufloesung == 800; })) p.step([&] { HilfeText().setMehrzeilig(1); });
  p.step([&] { HilfeText().setVisible(false); });
  for (int j = 0; j <= 7; ++j) {
    platziere(EingangLinks(j), 0, 0, 0, 0, false, 8);
    platziere(AusgangLinks(j), 0, 0, 0, 0, false, 8);
    platziere(MerkerLinks(j), 0, 0, 0, 0, false, 8);
    platziere(EingangRechts(j), 0, 0, 0, 0, false, 8);
    platziere(AusgangRechts(j), 0, 0, 0, 0, false, 8);
    platziere(MerkerRechts(j), 0, 0, 0, 0, false, 8);
  }
  for (int j = 1; j <= 3; ++j) {
    platziere(AusgangIstwert(j), 0, 0, 0, 0, true, 10);
    platziere(EingangIstwert(j), 0, 0, 0, 0, true, 10);
    platziere(MerkerIstwert(j), 0, 0, 0, 0, true, 10);
  }
  // Runs over all 35 positions, not just those made visible in step 14.
  for (int j = 1; j <= 35; ++j) {
    platziere(MaPosition(j), 0, 0, 0, 0, true, 10);
    platziere(PosBeschrIma(j), 0, 0, 0, 0, false, 8);
    platziere(PosBeschrLab(j), 0, 0, 0, 0, true, 10);
  }
  for (int j = 1; j <= 6; ++j) platziere(Sollwert(j), 0, 0, 0, 0, true, 10);
  platziere(BeschriftungEingang(), 0, 0, 0, 0, true, 10);
  platziere(BeschriftungAusgang(), 0, 0, 0, 0, true, 10);
  platziere(BeschriftungMerker(), 0, 0, 0, 0, true, 10);

  // 18. Every position gets the picture, shown or not.
  for (int j = 1; j <= 35; ++j)
    p.step([&] {
      PosBeschrIma(j).setPicture(m.LadeBild(names::positionsBild(ocxName, m.aufloesungText)));
    });
}

}  // namespace morvantis
