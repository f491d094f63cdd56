/*
 * Loads a panel library and looks up its entry point, through which create() makes panels; a
 * PanelModule exists only when both steps succeeded.
 */
#include "hosts/hmi/panel_module.h"

#include <dlfcn.h>

namespace morvantis::hmi {

std::unique_ptr<PanelModule> PanelModule::open(const std::string& path, std::string& error) {
  // RTLD_NOW makes unresolved functions fail here, with a reason, instead of at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = path + ": the panel module cannot be loaded: " + (why ? why : "unknown reason");
    return nullptr;
  }
  auto create = reinterpret_cast<CreatePanelFn>(dlsym(handle, kCreatePanelSymbol));
  if (!create) {
    error = path + ": the entry point " + kCreatePanelSymbol + " is missing";
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<PanelModule>(new PanelModule(path, handle, create));
}

PanelModule::~PanelModule() {
  // create_ points into the library, so it is unusable from here on.
  dlclose(handle_);
}

PanelInstance* PanelModule::create(Host& host, std::string& error) {
  PanelInstance* p = create_(kModuleAbiVersion, &host, &error);
  if (!p && error.empty()) error = "the panel could not be created";
  return p;
}

}  // namespace morvantis::hmi
