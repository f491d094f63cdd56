#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hostkit/panel_module.h"
#include "hostkit/standard_host.h"
#include "platform/result.h"
#include "runtime/plc_channel.h"

namespace morvantis {

// What a host runs its panels on, without drawing: the standard host, the
// panel module and the PLC channel connected to the host's store. The HMI
// station and the scenario driver each build one and differ only in the
// host they hand in and what they do with the panels.
class PanelRuntime {
 public:
  struct Wiring {
    std::string modulePath;
    std::shared_ptr<PlcChannel> channel;  // none: the store's own variables only
    std::function<void()> wakeUp;         // as for StandardHost::connect
  };

  // Loads the module, then connects the channel; the error names the file.
  static Result<std::unique_ptr<PanelRuntime>> start(std::unique_ptr<StandardHost> host,
                                                     Wiring wiring);
  // The module lets go of what it keeps of the host while all of it exists.
  ~PanelRuntime() { host_->runAtEnd(); }
  PanelRuntime(const PanelRuntime&) = delete;
  PanelRuntime& operator=(const PanelRuntime&) = delete;

  StandardHost& host() { return *host_; }
  const PanelModule& module() const { return *module_; }
  // A panel on this host; it must be gone before the runtime.
  Result<Panel> createPanel() const { return module_->create(*host_); }

 private:
  PanelRuntime(std::unique_ptr<PanelModule> module, std::unique_ptr<StandardHost> host)
      : module_(std::move(module)), host_(std::move(host)) {}
  // The host goes first: its channels stop before the library may close.
  std::unique_ptr<PanelModule> module_;
  std::unique_ptr<StandardHost> host_;
};

}  // namespace morvantis
