#include <limits>

#include "module/module_base.h"
#include "module/procedure.h"

namespace morvantis {

namespace {
constexpr std::int32_t kInternalFailure = 51;
}

void Procedure::report(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Failure& f) {
    report(f);
  } catch (const std::exception& x) {
    report(Failure(kInternalFailure, std::string("Internal error: ") + x.what()));
  } catch (...) {
    report(Failure(kInternalFailure, "Internal error"));
  }
}

void Procedure::report(const Failure& f) {
  modul_.FehlerMeldung(static_cast<double>(f.code), f.description,
                       f.source.empty() ? modul_.quelle : f.source, name_);
}

std::string ModuleBase::berichtText(const std::string& prozedur) const {
  std::string text = "###U:";
  text += kennungU;
  text += "### ###B:";
  text += kennungB ? "true" : "false";
  text += "### ###F:";
  text += std::to_string(kennungF);
  text += "###";
  text += prozedur;
  return text;
}

void ModuleBase::FehlerMeldung(double nummer, const std::string& beschreibung,
                               const std::string& quelle, const std::string& prozedur) {
  // The report itself must never disturb the procedure that is reporting.
  try {
    bool ersterBericht = fehlerAnzahl == 0;
    // After a shutdown released the service, a later report needs a new one.
    if (ersterBericht || !fehlerObjekt) fehlerObjekt = wirt().createErrorService();
    if (!fehlerObjekt) return;
    double code = nummer;
    std::string beschreibungKopie = beschreibung;
    std::string quelleKopie = quelle;
    fehlerObjekt->ErrMessage(code, beschreibungKopie, quelleKopie, berichtText(prozedur),
                             ersterBericht);
    if (fehlerAnzahl < std::numeric_limits<std::int16_t>::max()) ++fehlerAnzahl;
  } catch (...) {
    // The count stays, so the next report starts with a new service.
  }
}

}  // namespace morvantis
