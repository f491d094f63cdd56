// Values of two and four registers in every word and byte order, against
// the registers pymodbus packs itself: read as the device laid them out,
// written so that pymodbus reads back the value, refused where they do not fit.
#include <gtest/gtest.h>

#include <sstream>

#include "channel_harness.h"
#include "platform/failure.h"
#include "server_process.h"

namespace morvantis {
namespace {

using testing::ChannelRuntime;
using testing::ServerProcess;
using testing::tagMap;

// Pairs pymodbus's names for an order with the tag keys that must mean the same, so one row drives
// both sides of the comparison.
struct Order {
  const char* bytes;  // within a word, as pymodbus names them
  const char* words;
  // Starts with a comma because it is appended right after the tag's "type" value.
  const char* keys;  // the tag's
};
// For 305419896, which is 0x12345678, the rows mean these registers in turn: 1234 5678, then 5678
// 1234, then 3412 7856, then 7856 3412.
const Order kOrders[] = {
    {"big", "big", ""},
    {"big", "little", R"(, "word_order": "low_first")"},
    {"little", "big", R"(, "byte_order": "low_first")"},
    {"little", "little", R"(, "word_order": "low_first", "byte_order": "low_first")"},
};

// The answer's first word is skipped, and the numbers after it are read as doubles, which hold
// every 32-bit integer and float32 exactly.
std::vector<double> unpacked(ServerProcess& server, const std::string& what) {
  std::istringstream answer(server.command("unpack " + what));
  std::string word;
  answer >> word;
  std::vector<double> values;
  for (double v; answer >> v;) values.push_back(v);
  return values;
}

// The server packs all values first, then the runtime reads each one and writes another, which the
// server unpacks. Neither direction is checked against the runtime's own packing.
TEST(WideValues, EveryTypeInEveryOrderReadsAndWritesWhatPymodbusPacks) {
  struct Type {
    const char* name;
    const char* packed;  // as pymodbus is given it
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so the uint32 is expected as a
    // number and not as a long32.
    Value read;          // as the runtime gets it
    Value written;
  } types[] = {
      {"int32", "-123456789", Value::long32(-123456789), Value::long32(2000000001)},
      {"uint32", "4000000000", Value::number(4000000000.0), Value::long32(305419896)},
      {"float32", "-1500.25", Value::single(-1500.25f), Value::single(0.1f)},
      {"float64", "3.141592653589793", Value::number(3.141592653589793), Value::number(-2.5e-300)},
  };
  ServerProcess server;
  std::string tags;
  int address = 0;
  for (const Type& t : types)
    for (const Order& o : kOrders) {
      std::string var = std::string(t.name) + "/" + o.bytes + "/" + o.words;
      tags += std::string(tags.empty() ? "" : ",") + R"({"var": ")" + var +
              R"(", "plc": "M1", "table": "holding", "address": )" + std::to_string(address) +
              R"(, "type": ")" + t.name + "\"" + o.keys + "}";
      server.command(std::string("pack ") + t.name + " " + o.bytes + " " + o.words + " " +
                     std::to_string(address) + " " + t.packed);
      // Four registers for each tag, enough for a float64; the 16 tags start at 0, 4 and so on up
      // to 60.
      address += 4;
    }
  ChannelRuntime rt;
  rt.open(tagMap(server.port(), tags));
  // The second pass has to walk types and orders exactly as the first did, or the addresses would
  // no longer belong to the names.
  address = 0;
  for (const Type& t : types)
    for (const Order& o : kOrders) {
      std::string var = std::string(t.name) + "/" + o.bytes + "/" + o.words;
      SCOPED_TRACE(var);
      EXPECT_EQ(rt.store.read(var), t.read);
      rt.store.write(var, t.written);
      // Asked for straight after the write, so this relies on the value being at the server when
      // write returns.
      std::vector<double> back =
          unpacked(server, std::string(t.name) + " " + o.bytes + " " + o.words + " " +
                               std::to_string(address) + " 1");
      ASSERT_EQ(back.size(), 1u);
      // Exact on purpose, with no tolerance: a single wrong bit in the registers has to show.
      EXPECT_EQ(back[0], t.written.toDouble());
      address += 4;
    }
}

TEST(WideValues, ArraysBadFloatsAndValuesThatDoNotFit) {
  ServerProcess server;
  // Three floats of two registers each fill 0 to 5, low word first, to match the "low_first" of
  // the tag "floats".
  server.command("pack float32 big little 0 1.5 -2 0.25");
  server.command("pack float32 big big 10 nan");
  server.command("pack float64 big big 20 inf");
  ChannelRuntime rt;
  rt.open(tagMap(
      server.port(),
      R"({"var": "floats", "plc": "M1", "table": "holding", "address": 0, "type": "float32", "count": 3, "word_order": "low_first"},
                    {"var": "nan", "plc": "M1", "table": "holding", "address": 10, "type": "float32"},
                    {"var": "nanMissing", "quality_of": "nan"},
                    {"var": "inf", "plc": "M1", "table": "holding", "address": 20, "type": "float64"},
                    {"var": "i32", "plc": "M1", "table": "holding", "address": 30, "type": "int32"},
                    {"var": "u32", "plc": "M1", "table": "holding", "address": 32, "type": "uint32"},
                    {"var": "f32", "plc": "M1", "table": "holding", "address": 34, "type": "float32"})"));
  EXPECT_EQ(rt.store.read("floats"), Value::array({1.5, -2, 0.25}));
  rt.store.write("floats", Value::array({3, 4.5, -8}));
  EXPECT_EQ(unpacked(server, "float32 big little 0 3"), (std::vector<double>{3, 4.5, -8}));

  // A float that is no number is a bad value, never shown as a number.
  EXPECT_EQ(rt.store.held("nanMissing"), Value::boolean(true));
  for (const char* bad : {"nan", "inf"}) {
    try {
      rt.store.read(bad);
      // Reached only if read did not throw; the loop then still goes on to the other value.
      ADD_FAILURE() << bad << " read as " << rt.store.held(bad).toString();
    } catch (const Failure& f) {
      EXPECT_NE(f.description.find(std::string("bad value: the PLC sent ") +
                                   (bad[0] == 'n' ? "NaN" : "an infinity")),
                std::string::npos)
          << f.description;
    }
  }

  // The numbers sit just past the limits: 2147483648 is one above the int32 maximum, 4294967296
  // one above the uint32 maximum, and 1e39 is beyond the largest float32, about 3.4e38.
  struct Refused {
    const char* var;
    Value value;
    const char* says;
  } refused[] = {
      {"i32", Value::number(2147483648.0), "2147483648 does not fit 'i32', a int32"},
      {"i32", Value::number(1.5), "takes whole numbers, not 1.5"},
      {"u32", Value::integer(-1), "-1 does not fit 'u32', a uint32 (0 to 4294967295)"},
      {"u32", Value::number(4294967296.0), "does not fit 'u32'"},
      {"f32", Value::number(1e39), "does not fit 'f32', a float32"},
      {"f32", Value::number(std::numeric_limits<double>::quiet_NaN()), "takes a number, not"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.var);
    try {
      rt.store.write(r.var, r.value);
      ADD_FAILURE() << "written";
    } catch (const Failure& f) {
      // Only a part of the description is compared, so the wording around it may change.
      EXPECT_NE(f.description.find(r.says), std::string::npos) << f.description;
      EXPECT_NE(f.code, failures::kWriteUnconfirmed);
    }
  }
  // The three tags take two registers each, 30 to 35, and nothing was packed there. Zeros in all
  // six mean that no refused value reached the server, not even half of one.
  EXPECT_EQ(server.get("hr", 30, 6), (std::vector<int>(6, 0)));
}

}  // namespace
}  // namespace morvantis
