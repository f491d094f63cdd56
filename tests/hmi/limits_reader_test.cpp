// Set-value limits read from a plant preset database that accepts and never
// answers: the caller's thread goes on at once, and the outcome (why the
// limits cannot be read) comes back through the dispatcher, only while its
// owner still exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

#include "hostkit/set_value_limits_reader.h"
#include "hostkit/standard_host.h"
#include "tests/support/silent_server.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;
using Limits = SetValueLimitsReader::Limits;

TEST(LimitsReader, ASilentPresetServerHoldsUpNobodyAndItsOutcomeReachesOnlyAnOwnerStillThere) {
  const fs::path dir =
      fs::temp_directory_path() / ("morvantis-limits-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  morvantis::test::SilentServer server;
  {
    StandardHost host{StandardHost::Config{}, Clock::real()};
    host.usePlantDatabase(server.conninfo(), dir.string());
    std::optional<Result<Limits>> told, toldGone;
    auto owner = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    host.limitsReader().read("Morvantis", "M1", owner, [&](const Result<Limits>& r) { told = r; });
    host.limitsReader().read("Morvantis", "M1", gone,
                             [&](const Result<Limits>& r) { toldGone = r; });
    gone.reset();
    // Nothing is told on the worker, nor before the dispatcher runs.
    host.limitsReader().drain();
    EXPECT_FALSE(told);
    EXPECT_GE(server.accepted(), 1);
    host.dispatcher().runPending();
    ASSERT_TRUE(told);
    ASSERT_FALSE(*told);
    EXPECT_NE(told->error().text().find("limits cannot be read"), std::string::npos)
        << told->error().text();
    EXPECT_FALSE(toldGone);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvantis::hmi::test
