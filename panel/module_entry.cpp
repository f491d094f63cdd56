// The module's entry points: a panel's creation and a host's end.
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
    // What was kept of a host that still lives is of no use to this one.
    if (modul().host != host) modul().wirtEndet(modul().host);
    modul().host = host;
    auto panel = std::make_unique<Morvantis>(*host);
    panel->UserControl_Initialize();
    return panel.release();
  } catch (const std::exception& e) {
    return fail(std::string("the host could not build the panel's elements: ") + e.what());
  }
}

extern "C" __attribute__((visibility("default"))) void morvantis_end_host(int abiVersion,
                                                                          morvantis::Host* host) {
  // A host of another version was refused its panels: nothing of it is kept.
  if (abiVersion != morvantis::kModuleAbiVersion) return;
  morvantis::modul().wirtEndet(host);
}
