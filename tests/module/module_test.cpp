/*
 * Loads the panel library by hand with dlopen, as a host would, and checks its two entry points,
 * one creating a panel and one ending a host, and the version check on creation.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "hostkit/standard_host.h"
#include "platform/module.h"

namespace morvantis {
namespace {

struct Module {
  explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  CreatePanelFn create() const {
    return reinterpret_cast<CreatePanelFn>(dlsym(handle, kCreatePanelSymbol));
  }
  EndHostFn end() const { return reinterpret_cast<EndHostFn>(dlsym(handle, kEndHostSymbol)); }
  void* handle;
};

TEST(Module, LoadsAndCreatesAPanel) {
  Module m(MORVANTIS_MODULE);
  ASSERT_NE(m.handle, nullptr) << dlerror();
  CreatePanelFn create = m.create();
  ASSERT_NE(create, nullptr);
  ASSERT_NE(m.end(), nullptr);

  StandardHost host({}, Clock::real());
  std::string error;
  std::unique_ptr<PanelInstance> panel(create(kModuleAbiVersion, &host, &error));
  ASSERT_NE(panel, nullptr) << error;
  EXPECT_NE(panel->element("Fußzeile", Element::kNoIndex), nullptr);
  // Indexes reach up to 35; one past the end gives null, not a failure.
  EXPECT_NE(panel->element("MaPosition", 35), nullptr);
  EXPECT_EQ(panel->element("MaPosition", 36), nullptr);
  panel->UserControl_Terminate();
  // The panel's code lives in the library, so it goes before the host is ended and before m,
  // declared first and so destroyed last, closes the library.
  panel.reset();
  m.end()(kModuleAbiVersion, &host);
}

TEST(Module, RefusesAnotherInterfaceVersion) {
  Module m(MORVANTIS_MODULE);
  ASSERT_NE(m.handle, nullptr) << dlerror();
  StandardHost host({}, Clock::real());
  std::string error;
  EXPECT_EQ(m.create()(kModuleAbiVersion + 1, &host, &error), nullptr);
  EXPECT_NE(error.find("version"), std::string::npos);
}

}  // namespace
}  // namespace morvantis
