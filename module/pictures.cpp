// Loading a picture of the installation tree.
#include "module/module_base.h"

namespace morvantis {

PictureHandle ModuleBase::LadeBild(const std::string& dateiName) {
  ++ladeBildAufrufe;
  // 1. Failures are not reported here; the loader checks once, after loading.
  PictureHandle ergebnis;
  std::string pfad;
  bool fehler = false;
  // 2.
  try {
    pfad = dienste().PfadHolen(dateiName);
  } catch (...) {
    fehler = true;
  }
  // 3.
  try {
    ergebnis = wirt().pictures().load(pfad, dateiName);
  } catch (...) {
    fehler = true;
  }
  // 4.
  if (fehler) {
    try {
      pfad = dienste().PfadHolen(dateiName);
    } catch (...) {
    }
    try {
      wirt().messageBox("Picture '" + pfad + "' can not be loaded !", "");
    } catch (...) {
    }
  }
  // 5.
  return ergebnis;
}

}  // namespace morvantis
