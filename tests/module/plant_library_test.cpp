#include "plant/plant_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/failure.h"

namespace morvantis {
namespace {

// A station whose plant database library cannot be loaded still starts; its
// presets fail as a server that cannot be reached does, and so does signing
// in or opening the users in a tool, each naming the library and why.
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
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->opensFiles());
    for (int opening = 0; opening < 2; ++opening) {
      try {
        engine->OpenDatabase("presets");
        ADD_FAILURE() << "opened";
      } catch (const Failure& f) {
        EXPECT_EQ(f.code, failures::kDatabase);
        EXPECT_NE(f.description.find(named), std::string::npos) << f.description;
        EXPECT_NE(f.description.find(why(kMakePlantEngineSymbol)), std::string::npos)
            << f.description;
      }
    }
    PlantUsers plant = loadPlantUsers("host=127.0.0.1 port=1", "", Clock::real(), c.path);
    EXPECT_FALSE(plant.offline);
    auto& users = plant.store;
    ASSERT_TRUE(users);
    auto found = users->find("anna");
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find(named), std::string::npos) << found.error().text();
    EXPECT_NE(found.error().message.find(why(kMakePlantUsersSymbol)), std::string::npos)
        << found.error().text();
    EXPECT_FALSE(users->add(User{}));

    auto opened = openPlantUsers("host=127.0.0.1 port=1", c.path);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find(named), std::string::npos) << opened.error().text();
    EXPECT_NE(opened.error().message.find(why(kOpenPlantUsersSymbol)), std::string::npos)
        << opened.error().text();
  }
}

}  // namespace
}  // namespace morvantis
