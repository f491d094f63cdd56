// Modbus RTU: PLCs on one serial bus (a socat pseudo-terminal pair, pymodbus
// answering units 1 and 2 on its far end; unit 3 is not there).
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "platform/failure.h"
#include "server_process.h"

namespace morvantis {
namespace {

using testing::ChannelRuntime;
using testing::ServerProcess;

std::string busMap(const std::string& device) {
  auto plc = [&](int unit) {
    return R"({"name": "U)" + std::to_string(unit) + R"(", "rtu": {"device": ")" + device +
           R"(", "baud": 115200}, "unit": )" + std::to_string(unit) +
           R"(, "poll_ms": 50, "timeout_ms": 200, "reconnect_max_ms": 400})";
  };
  auto tag = [](int unit, const char* type, int address) {
    std::string u = std::to_string(unit);
    return R"({"var": "v)" + u + R"(", "plc": "U)" + u + R"(", "table": "holding", "address": )" +
           std::to_string(address) + R"(, "type": ")" + type + R"("}, {"var": "v)" + u +
           R"(Missing", "quality_of": "v)" + u + R"("})";
  };
  return R"({"plcs": [)" + plc(1) + "," + plc(2) + "," + plc(3) + R"(], "tags": [)" +
         tag(1, "uint16", 0) + "," + tag(2, "int32", 4) + "," + tag(3, "uint16", 0) + "]}";
}

bool online(ChannelRuntime& rt, const std::string& plc) {
  for (const PlcLink& l : rt.channel->links())
    if (l.plc == plc) return l.online;
  return false;
}

TEST(RtuChannel, UnitsOnOneBusReadWriteASilentOneIsOfflineAndTheBusComesBack) {
  ServerProcess bus(100, MORVANTIS_RTU_SERVER);
  bus.command("unit 1");
  bus.set("hr", 0, {11});
  bus.command("unit 2");
  bus.set("hr", 4, {0xFFFF, 0xFFFE});  // -2 as int32, high word first
  ChannelRuntime rt;
  rt.open(busMap(bus.device()), 3);

  EXPECT_EQ(rt.store.read("v1"), Value::integer(11));
  EXPECT_EQ(rt.store.read("v2"), Value::integer(-2));
  // The slave that is not there: offline, its reads fail, the others go on.
  EXPECT_FALSE(online(rt, "U3"));
  EXPECT_EQ(rt.store.held("v3Missing"), Value::boolean(true));
  EXPECT_TRUE(online(rt, "U1"));
  for (const PlcLink& l : rt.channel->links())
    if (l.plc == "U3") {
      EXPECT_EQ(l.address, bus.device() + " unit 3");
      EXPECT_NE(l.cause.find("no answer within the timeout"), std::string::npos) << l.cause;
    }

  rt.store.write("v1", Value::integer(5));
  rt.store.write("v2", Value::long32(-70000));
  int code = 0;
  try {
    rt.store.write("v3", Value::integer(1));
  } catch (const Failure& f) {
    code = f.code;
  }
  EXPECT_EQ(code, failures::kWriteFailed);  // offline: never sent
  EXPECT_EQ(bus.writes(), (std::vector<std::string>{"1 hr 0 5", "2 hr 4 65534 61072"}));  // -70000

  // What changes at a slave shows, the silent one's back-off notwithstanding.
  bus.command("unit 1");
  bus.set("hr", 0, {12});
  ASSERT_TRUE(rt.until([&] { return rt.store.held("v1") == Value::integer(12); }));
  EXPECT_EQ(rt.store.held("v3Missing"), Value::boolean(true));

  // The bus unplugged: every PLC on it offline, writes refused before sending.
  bus.command("unplug");
  ASSERT_TRUE(rt.until([&] { return !online(rt, "U1") && !online(rt, "U2"); }));
  EXPECT_EQ(rt.store.held("v1Missing"), Value::boolean(true));
  code = 0;
  try {
    rt.store.write("v1", Value::integer(6));
  } catch (const Failure& f) {
    code = f.code;
  }
  EXPECT_EQ(code, failures::kWriteFailed);

  // Plugged in again under the same name: the PLCs come back with their values.
  bus.command("plug");
  bus.command("unit 1");
  bus.set("hr", 0, {13});
  ASSERT_TRUE(rt.until([&] {
    return online(rt, "U1") && online(rt, "U2") && rt.store.held("v1") == Value::integer(13);
  })) << rt.channel->links()[0].cause
      << " / " << rt.channel->links()[1].cause;
  EXPECT_EQ(rt.store.held("v2"), Value::long32(-70000));
  EXPECT_EQ(rt.store.held("v1Missing"), Value::boolean(false));
  rt.store.write("v1", Value::integer(7));
  EXPECT_EQ(bus.writes().back(), "1 hr 0 7");
}

}  // namespace
}  // namespace morvantis
