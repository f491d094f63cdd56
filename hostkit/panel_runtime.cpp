/*
 * Loads the panel module before connecting the channel, so a failed load leaves the host
 * unconnected; without a channel, `wakeUp` goes unused.
 */
#include "hostkit/panel_runtime.h"

namespace morvantis {

Result<std::unique_ptr<PanelRuntime>> PanelRuntime::start(std::unique_ptr<StandardHost> host,
                                                          Wiring wiring) {
  auto module = MORVANTIS_TRY(PanelModule::open(wiring.modulePath));
  if (wiring.channel) host->connect(std::move(wiring.channel), std::move(wiring.wakeUp));
  return std::unique_ptr<PanelRuntime>(new PanelRuntime(std::move(module), std::move(host)));
}

}  // namespace morvantis
