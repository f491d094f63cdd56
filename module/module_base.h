#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/element.h"
#include "platform/host.h"

namespace morvantis {

// What exists once per loaded module and is shared by every panel of the
// process, below the files the module reads: the resolution values, the
// reporting state, the outside objects created at first use, placement and
// pictures. Everything runs on the host's user-interface thread, so nothing
// here is locked.
class ModuleBase {
 public:
  // The host of the panels; set when a panel is created.
  Host* host = nullptr;
  Host& wirt();

  // Resolution values.
  std::int16_t aufloesung = 0;
  std::string aufloesungText;
  float faktorX = 0;
  float faktorY = 0;
  float twipsProPixelX = 0;
  float twipsProPixelY = 0;
  bool arabisch = false;

  // Reporting state.
  std::unique_ptr<ErrorService> fehlerObjekt;
  std::int16_t fehlerAnzahl = 0;
  std::string kennungU;
  bool kennungB = false;
  std::int32_t kennungF = 0;

  // Outside objects, created at their first use and kept.
  VariableAccess& variablen();
  Services& dienste();
  DatabaseEngine& datenbank();
  // Lets go of the outside objects and the error service, which belong to
  // the host that made them, when that host ends or a panel is made for
  // another one; nothing else of the shared state changes.
  void wirtEndet(const Host* endender);

  // How often LadeBild ran in this process.
  long ladeBildAufrufe = 0;

  // The component's own library name, as the source of the panel's failures.
  std::string quelle = "Morvantis";

  // Reports a failure to the host's error-message service; never throws.
  void FehlerMeldung(double nummer, const std::string& beschreibung, const std::string& quelle,
                     const std::string& prozedur);
  // The text of a report for a procedure.
  std::string berichtText(const std::string& prozedur) const;

  // Shared helpers of the panels.
  void HoleAufloesung(std::int16_t designBreite);
  void PosObjekt(Element& element, float hoehe, float links, float oben, float breite,
                 bool schriftSkalieren, std::int16_t minSchrift, std::int16_t designBreite,
                 std::int16_t designTwipsX, std::int16_t designTwipsY, bool ausrichtungBehalten);
  PictureHandle LadeBild(const std::string& dateiName);

 private:
  std::unique_ptr<VariableAccess> variablen_;
  std::unique_ptr<Services> dienste_;
  std::unique_ptr<DatabaseEngine> datenbank_;
};

}  // namespace morvantis
