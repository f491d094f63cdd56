#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "hostkit/panel_module.h"
#include "hostkit/standard_host.h"

namespace morvantis {
namespace {

std::string sqliteLibrary() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info);
  return info.dli_fname ? info.dli_fname : "";
}

TEST(PanelModule, RefusesWhatIsNoModuleNamingTheFile) {
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {"/nonexistent/Morvantis.so", "the panel module cannot be loaded"},
      {sqliteLibrary(), "the entry point morvantis_create_panel is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto module = PanelModule::open(c.path);
    ASSERT_FALSE(module);
    EXPECT_EQ(module.error().file, c.path);
    EXPECT_NE(module.error().message.find(c.why), std::string::npos) << module.error().text();
  }
}

// The panels' shared state lives in the library: a panel outlives its
// loader and still runs. (Whether the last one really unmaps the library is
// the loader's business: glibc keeps a library with unique symbols.)
TEST(PanelModule, KeepsTheLibraryWhileAPanelLives) {
  StandardHost host({}, Clock::real());
  Panel panel;
  {
    auto module = PanelModule::open(MORVANTIS_MODULE);
    ASSERT_TRUE(module) << module.error().text();
    auto created = (*module)->create(host);
    ASSERT_TRUE(created) << created.error().text();
    panel = std::move(*created);
  }
  panel->UserControl_Show();
  EXPECT_NE(panel->element("Fußzeile", Element::kNoIndex), nullptr);
  panel->UserControl_Terminate();
  panel.reset();
}

}  // namespace
}  // namespace morvantis
