#pragma once

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/module.h"

namespace morvantis::hmi {

// The panel module, loaded with dlopen and kept loaded while it lives.
class PanelModule {
 public:
  // The module or why it cannot be used (file and reason).
  static std::unique_ptr<PanelModule> open(const std::string& path, std::string& error);
  ~PanelModule();
  PanelModule(const PanelModule&) = delete;
  PanelModule& operator=(const PanelModule&) = delete;

  // Creates a panel (its start-up runs); nullptr with the reason in `error`.
  PanelInstance* create(Host& host, std::string& error);
  const std::string& path() const { return path_; }

 private:
  PanelModule(std::string path, void* handle, CreatePanelFn create)
      : path_(std::move(path)), handle_(handle), create_(create) {}
  std::string path_;
  void* handle_;
  CreatePanelFn create_;
};

}  // namespace morvantis::hmi
