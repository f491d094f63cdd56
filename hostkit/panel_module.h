#pragma once

#include <memory>
#include <string>

#include "hostkit/standard_host.h"
#include "platform/module.h"
#include "platform/result.h"

namespace morvantis {

// The panel module, loaded with dlopen. The state the panels of a process
// share lives in the library, so it stays loaded while anything of it lives:
// the loader, every panel it made and every host it made one for each hold
// a share, and the library is closed when the last of them goes. The module
// keeps objects it created of a host for all its panels; the host tells it
// when it ends, so that they go with it.
class PanelModule {
 public:
  // Deletes a panel, then lets go of its share of the library.
  struct Release {
    std::shared_ptr<void> library;
    void operator()(PanelInstance* panel) const { delete panel; }
  };
  using Panel = std::unique_ptr<PanelInstance, Release>;

  // The module at `path`; the error names the file and what is wrong with it.
  static Result<std::unique_ptr<PanelModule>> open(const std::string& path);
  PanelModule(const PanelModule&) = delete;
  PanelModule& operator=(const PanelModule&) = delete;

  // Creates a panel for `host`: its start-up runs.
  Result<Panel> create(StandardHost& host) const;
  const std::string& path() const { return path_; }

  // Morvantis.so beside the running program (a build tree), else in
  // ../lib/morvantis/ (an installation).
  static std::string defaultPath();

 private:
  PanelModule(std::string path, std::shared_ptr<void> library, CreatePanelFn create, EndHostFn end)
      : path_(std::move(path)), library_(std::move(library)), create_(create), end_(end) {}
  std::string path_;
  std::shared_ptr<void> library_;
  CreatePanelFn create_;
  EndHostFn end_;
};

using Panel = PanelModule::Panel;

}  // namespace morvantis
