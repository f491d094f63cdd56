/*
 * Loads the panel library, looks up its two entry points and creates panels through them, with
 * shared ownership of the handle deciding when the library closes.
 */
#include "hostkit/panel_module.h"

#include <dlfcn.h>

#include "files/library_path.h"

namespace morvantis {

Result<std::unique_ptr<PanelModule>> PanelModule::open(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return Error::in(
        path, std::string("the panel module cannot be loaded: ") + (why ? why : "unknown reason"));
  }
  // From here each return, including those for a missing entry point, closes the library unless a
  // share is kept.
  std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });
  auto create = reinterpret_cast<CreatePanelFn>(dlsym(handle, kCreatePanelSymbol));
  if (!create)
    return Error::in(path, std::string("the entry point ") + kCreatePanelSymbol + " is missing");
  auto end = reinterpret_cast<EndHostFn>(dlsym(handle, kEndHostSymbol));
  if (!end)
    return Error::in(path, std::string("the entry point ") + kEndHostSymbol + " is missing");
  return std::unique_ptr<PanelModule>(new PanelModule(path, std::move(library), create, end));
}

Result<Panel> PanelModule::create(StandardHost& host) const {
  // Before the start-up, which already makes and keeps objects of the host.
  host.atEnd(library_.get(),
             [library = library_, end = end_, h = &host] { end(kModuleAbiVersion, h); });
  // Filled by the module when it returns no panel; it may stay empty.
  std::string why;
  PanelInstance* panel = create_(kModuleAbiVersion, &host, &why);
  if (!panel)
    return Error::in(path_, "the panel module created no panel: " +
                                (why.empty() ? std::string("no reason given") : why));
  // The deleter carries a share, so the code that destroys the panel is still loaded.
  return Panel(panel, Release{library_});
}

std::string PanelModule::defaultPath() {
  return libraryPath("Morvantis.so");
}

}  // namespace morvantis
