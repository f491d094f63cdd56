#pragma once

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/module.h"

namespace morvantis::scenario {

// The panel module, loaded with dlopen and kept loaded for the whole run:
// the panels' shared state lives in it.
class PanelModule {
 public:
  // Throws std::runtime_error naming the file and what is wrong with it.
  explicit PanelModule(const std::string& path);
  PanelModule(const PanelModule&) = delete;
  PanelModule& operator=(const PanelModule&) = delete;

  // Runs the panel's start-up; nullptr with the reason in `error`.
  std::unique_ptr<PanelInstance> create(Host& host, std::string& error) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  CreatePanelFn create_ = nullptr;
};

// Morvantis.so in the driver's own folder.
std::string defaultModulePath();

}  // namespace morvantis::scenario
