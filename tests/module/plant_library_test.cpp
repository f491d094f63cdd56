#include "plant/plant_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/failure.h"

namespace morvantis {
namespace {

// A plant database library that cannot be loaded makes neither an engine
// nor users, for a station or a tool: each fails naming the library and why.
TEST(PlantLibrary, ALibraryThatCannotServeFailsEachRequestNamingIt) {
  struct Case {
    std::string path;
    bool exists;  // a real library, but another one's
  };
  const Case cases[] = {{"/nonexistent/MorvantisPostgresql.so", false}, {MORVANTIS_MODULE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string named = "'" + c.path + "' cannot be loaded";
    auto why = [&](const char* symbol) {
      return c.exists ? std::string("the entry point ") + symbol + " is missing"
                      : std::string("cannot open shared object file");
    };
    auto engine = loadPlantEngine(PlantOptions(Clock::real()), c.path);
    ASSERT_FALSE(engine);
    EXPECT_NE(engine.error().message.find(named), std::string::npos) << engine.error().text();
    EXPECT_NE(engine.error().message.find(why(kMakePlantEngineSymbol)), std::string::npos)
        << engine.error().text();

    auto users = loadPlantUsers("host=127.0.0.1 port=1", "", Clock::real(), c.path);
    ASSERT_FALSE(users);
    EXPECT_NE(users.error().message.find(named), std::string::npos) << users.error().text();
    EXPECT_NE(users.error().message.find(why(kMakePlantUsersSymbol)), std::string::npos)
        << users.error().text();

    auto opened = openPlantUsers("host=127.0.0.1 port=1", c.path);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find(named), std::string::npos) << opened.error().text();
    EXPECT_NE(opened.error().message.find(why(kOpenPlantUsersSymbol)), std::string::npos)
        << opened.error().text();
  }
}

}  // namespace
}  // namespace morvantis
