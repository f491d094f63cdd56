/*
 * Loads the panel module as a shared library, looks up its one entry point and calls that to make
 * panels; a constructed PanelModule therefore has a non-null create_.
 */
#include "hosts/scenario/panel_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace morvantis::scenario {

PanelModule::PanelModule(const std::string& path) : path_(path) {
  // Never closed: the process ends with the module, as a host's does.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror() clears the message it returns, so it is read once and kept.
    const char* why = dlerror();
    throw std::runtime_error(
        path + ": the panel module cannot be loaded: " + (why ? why : "unknown reason"));
  }
  create_ = reinterpret_cast<CreatePanelFn>(dlsym(handle, kCreatePanelSymbol));
  if (!create_)
    throw std::runtime_error(path + ": no entry point " + std::string(kCreatePanelSymbol) +
                             " in the panel module");
}

std::unique_ptr<PanelInstance> PanelModule::create(Host& host, std::string& error) const {
  return std::unique_ptr<PanelInstance>(create_(kModuleAbiVersion, &host, &error));
}

std::string defaultModulePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a slash in the name, dlopen searches the system's library paths.
  if (ec) return "Morvantis.so";
  return (exe.parent_path() / "Morvantis.so").string();
}

}  // namespace morvantis::scenario
