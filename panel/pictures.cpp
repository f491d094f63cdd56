// The component's own name, and shutdown.
#include <dlfcn.h>

#include <filesystem>

#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
// An address inside this library, to ask the loader which file it came from.
void eigeneAdresse() {}
}  // namespace

std::string Morvantis::HoleOCXNamen() {
  Procedure p("HoleOCXNamen", modul());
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
  Procedure p("UserControl_Terminate", modul());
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
