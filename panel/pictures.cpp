// Pictures, the component's own name, and shutdown.
#include <dlfcn.h>

#include <filesystem>

#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

PictureHandle ModuleState::LadeBild(const std::string& dateiName) {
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

namespace {
// An address inside this library, to ask the loader which file it came from.
void eigeneAdresse() {}
}  // namespace

std::string Morvantis::HoleOCXNamen() {
  Procedure p("HoleOCXNamen");
  std::string name;
  p.step([&] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&eigeneAdresse), &info) == 0 || !info.dli_fname)
      throw Failure(failures::kFileNotFound, "The component's library file is unknown");
    name = std::filesystem::path(info.dli_fname).stem().string();
  });
  return name;
}

void Morvantis::UserControl_Terminate() {
  Procedure p("UserControl_Terminate");
  ModuleState& m = modul();
  // 1.
  p.step([&] { Timer().setEnabled(false); });
  // 2.
  if (p.when([&] { return m.fehlerAnzahl > 0; })) {
    p.step([&] {
      if (m.fehlerObjekt) m.fehlerObjekt->CloseMe();
    });
    m.fehlerObjekt.reset();
  }
}

}  // namespace morvantis
