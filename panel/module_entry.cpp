// The module's one creation entry point.
#include <exception>
#include <memory>

#include "panel/morvantis.h"

extern "C" __attribute__((visibility("default"))) morvantis::PanelInstance* morvantis_create_panel(
    int abiVersion, morvantis::Host* host, std::string* error) {
  using namespace morvantis;
  auto fail = [&](std::string why) -> PanelInstance* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (abiVersion != kModuleAbiVersion)
    return fail("module interface version " + std::to_string(kModuleAbiVersion) +
                " expected, host speaks " + std::to_string(abiVersion));
  if (!host) return fail("no host given");
  try {
    modul().host = host;
    auto panel = std::make_unique<Morvantis>(*host);
    panel->UserControl_Initialize();
    return panel.release();
  } catch (const std::exception& e) {
    return fail(std::string("the host could not build the panel's elements: ") + e.what());
  }
}
