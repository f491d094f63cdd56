#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "project/project.h"
#include "project/station_check.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;

// The project's "web" keys, as the station's start and --check read them.
TEST(ProjectFile, TheWebKeysAreCheckedAndOtherAddressesNeedTls) {
  auto dir = fs::temp_directory_path() / "morvantis-project-web";
  fs::create_directories(dir / "tree");
  std::ofstream(dir / "de.json") << "{\"texts\": {}}";
  std::ofstream(dir / "web.crt") << "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
  std::ofstream(dir / "web.key") << "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n";
  fs::permissions(dir / "web.key", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(dir / "open.key") << "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n";
  fs::permissions(dir / "open.key", fs::perms::owner_read | fs::perms::others_read);
  auto project = [&](const std::string& web) {
    return "{\n  \"tree\": \"tree\",\n  \"machines\": [ { \"designation\": \"M1\" } ],\n"
           "  \"languages\": { \"de\": \"de.json\" },\n  \"plc\": { \"simulated\": {} },\n"
           "  \"web\": " +
           web + "\n}\n";
  };
  const std::string tls = "\"tls\": { \"cert\": \"web.crt\", \"key\": \"web.key\" }";
  struct Case {
    std::string web, error;
  } cases[] = {
      {"{}", ""},
      {"{ \"listen\": \"127.0.0.1:8081\", \"acknowledge_level\": 3 }", ""},
      {"{ \"listen\": \"0.0.0.0:8443\", " + tls + " }", ""},
      {"{ \"listen\": \"0.0.0.0:8080\" }",
       ":6: \"listen\": an address other than the loopback only with \"tls\" (\"cert\" and "
       "\"key\")"},
      {"{ \"listen\": \"8080\" }",
       ":6: \"listen\": HOST:PORT expected (port 1 to 65535; [ADDRESS]:PORT for IPv6)"},
      {"{ \"listen\": \"h:1\", \"tls\": { \"cert\": \"web.crt\" } }",
       ":6: \"key\": a file expected"},
      {"{ \"acknowledge_level\": 0 }",
       ":6: \"acknowledge_level\": a whole number from 1 to 5 expected"},
      {"{ \"lisen\": \"h:1\" }", ":6: unknown key \"lisen\"; did you mean \"listen\"?"},
  };
  const std::string path = (dir / "project.json").string();
  for (const auto& c : cases) {
    std::ofstream(path) << project(c.web);
    auto load = loadProject(path);
    if (c.error.empty()) {
      EXPECT_TRUE(load) << load.error().text();
      continue;
    }
    ASSERT_FALSE(load) << c.web;
    EXPECT_EQ(std::regex_replace(load.error().text(), std::regex("^([^:]*:6):[0-9]+:"), "$1:"),
              path + c.error);
  }
  // --check also finds a key others may read.
  std::ofstream(path) << project(
      "{ \"listen\": \"0.0.0.0:8443\", \"tls\": { \"cert\": "
      "\"web.crt\", \"key\": \"open.key\" } }");
  std::vector<std::string> problems = checkStation(path);
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
    return p == (dir / "open.key").string() +
                    ": the web view's TLS key is readable by others than its owner (chmod 600 it)";
  }));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvantis
