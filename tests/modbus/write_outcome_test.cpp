// Every way a write can end, against a server that stores what it is sent
// and then answers as told: what the channel reports must be what the
// server stored. Written: stored and confirmed; not written: nothing
// stored; not confirmed: sent, and the PLC may hold it, which is then read
// back where the PLC still answers.
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "platform/failure.h"
#include "server_process.h"

namespace morvantis {
namespace {

using testing::ChannelRuntime;
using testing::ServerProcess;
using testing::tagMap;

enum class Outcome { Written, NotWritten, NotConfirmed };

const char* describe(Outcome o) {
  return o == Outcome::Written      ? "written"
         : o == Outcome::NotWritten ? "not written"
                                    : "not confirmed";
}

TEST(WriteOutcome, EachFaultModeIsReportedAsWhatTheServerStored) {
  struct Case {
    const char* mode;  // how the server answers writes; reads stay right
    const char* keys;  // the tag's own keys
    Outcome outcome;
    std::vector<std::string> stored;
    int holds;  // what the runtime shows afterwards (read back, or as before)
  } cases[] = {
      {"normal", "", Outcome::Written, {"hr 10 7"}, 7},
      {"exception 2", "", Outcome::NotWritten, {}, 1},
      {"refuse-16", "", Outcome::Written, {"hr 10 7"}, 7},
      {"refuse-16", R"(, "register_write_function": 16)", Outcome::NotWritten, {}, 1},
      {"normal", R"(, "register_write_function": 16)", Outcome::Written, {"hr 10 7"}, 7},
      {"garbage", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"transaction", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"protocol", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"unit 7", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"function", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"long", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"length 2", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"length 300", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"echo-address", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      {"echo-value", "", Outcome::NotConfirmed, {"hr 10 7"}, 7},
      // The link is gone or silent: nothing to read back; the poller shows
      // the value once the link answers.
      {"drop", "", Outcome::NotConfirmed, {"hr 10 7"}, 1},
      {"swallow", "", Outcome::NotConfirmed, {"hr 10 7"}, 1},
      // A correct echo of a value the PLC did not keep: only reading back tells.
      {"store-other", R"(, "read_back": true)", Outcome::NotConfirmed, {"hr 10 8"}, 8},
      {"normal", R"(, "read_back": true)", Outcome::Written, {"hr 10 7"}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + c.keys);
    ServerProcess server(100, MORVANTIS_WRONG_SERVER);
    server.set("hr", 10, {1});
    ChannelRuntime rt;
    rt.open(tagMap(server.port(),
                   std::string(R"({"var": "v", "plc": "M1", "table": "holding", "address": 10,)"
                               R"( "type": "uint16")") +
                       c.keys + "}",
                   50, 300));
    server.command(std::string("write-mode ") + c.mode);
    Outcome got = Outcome::Written;
    std::string why;
    try {
      rt.store.write("v", Value::integer(7));
    } catch (const Failure& f) {
      got = f.code == failures::kWriteUnconfirmed ? Outcome::NotConfirmed : Outcome::NotWritten;
      why = f.description;
    }
    EXPECT_STREQ(describe(got), describe(c.outcome)) << why;
    EXPECT_EQ(server.writes(), c.stored);
    EXPECT_EQ(rt.store.held("v"), Value::integer(static_cast<std::int16_t>(c.holds)));
    if (c.outcome == Outcome::NotConfirmed) {
      EXPECT_NE(why.find("check the machine"), std::string::npos) << why;
      bool readBack = c.holds != 1;
      EXPECT_EQ(why.find("the PLC now holds " + std::to_string(c.holds)) != std::string::npos,
                readBack)
          << why;
    }
    // Whatever happened, the link comes back and shows what the PLC holds.
    server.command("write-mode normal");
    int stored = server.get("hr", 10, 1).at(0);
    ASSERT_TRUE(rt.until(
        [&] { return rt.store.held("v") == Value::integer(static_cast<std::int16_t>(stored)); }));
  }
}

}  // namespace
}  // namespace morvantis
