#include "runtime/channels/modbus/tag_map.h"

#include <gtest/gtest.h>

#include "channel_harness.h"
#include "runtime/channels/modbus/poll_plan.h"

namespace morvantis {
namespace {

using namespace modbus;

const char* kPlc = R"({"name": "M1", "host": "127.0.0.1", "port": 1502})";

std::string mapWith(const std::string& tags) {
  return std::string(R"({"plcs": [)") + kPlc + R"(],
"tags": [
)" + tags +
         "\n]}";
}

TEST(TagMap, ReadsPlcsTagsArraysAndQualities) {
  auto r = parseTagMap(
      mapWith(
          R"({"var": "a", "plc": "M1", "table": "input", "address": 7, "type": "int16", "count": 40},
{"var": "a missing", "quality_of": "a"})"),
      "t.json");
  ASSERT_TRUE(r) << r.error().text();
  const PlcConfig& plc = r->plcs.at(0);
  EXPECT_EQ(plc.port, 1502);
  EXPECT_EQ(plc.unit, 1);
  EXPECT_EQ(plc.pollMs, 100);
  EXPECT_EQ(plc.timeoutMs, 1000);
  const TagConfig& a = r->tags.at(0);
  EXPECT_EQ(a.table, Table::Input);
  EXPECT_EQ(a.address, 7);
  EXPECT_EQ(a.type, TagType::Int16);
  EXPECT_EQ(a.count, 40);
  EXPECT_EQ(r->tags.at(1).qualityOf, 0u);
}

TEST(TagMap, RefusesAFaultyMapNamingFilePositionAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"plcs\": [", "t.json:1:11: syntax error while parsing value - unexpected end of input; "},
      {R"({"plcs": [] "tags": []})",
       R"(t.json:1:13: syntax error while parsing object - unexpected string literal; expected '}')"},
      {mapWith(R"({"var": "a", "plc": "M1", "table": "holding", "adress": 0, "type": "uint8"})"),
       R"(t.json:3:47: unknown key "adress" in a tag; expected one of var, plc, table, address, type, count, word_order, byte_order, register_write_function, coil_write_function, read_back)"},
      {mapWith(R"({"var": "a", "plc": "M1", "table": "holding", "address": 0, "type": "uint8"},
  {"var": "a", "plc": "M1", "table": "holding", "address": 1, "type": "uint8"})"),
       R"(t.json:4:11: duplicate var "a"; it is already mapped at line 3, column 9)"},
      {mapWith(
           R"({"var": "a", "plc": "M1", "table": "holding", "address": 70000, "type": "uint8"})"),
       R"(t.json:3:58: expected an integer from 0 to 65535 for "address", found 70000)"},
      {mapWith(
           R"({"var": "a", "plc": "M1", "table": "coil", "address": 65000, "type": "bool", "count": 600})"),
       "t.json:3:55: address 65000 with count 600 runs past the last address; expected at most "
       "64936"},
      {mapWith(R"({"var": "a flag", "quality_of": "b"})"),
       R"(t.json:3:33: quality_of "b" names no tag; expected the var of a tag with a Modbus address)"},
      {mapWith(R"({"var": "a flag", "quality_of": "a flag"})"),
       R"(t.json:3:33: quality_of "a flag" names no tag; expected the var of a tag with a Modbus address)"},
      {mapWith(R"({"var": "a", "quality_of": "x", "address": 1})"),
       R"(t.json:3:33: unknown key "address" in a tag with "quality_of" (it has no Modbus address); expected one of var, quality_of)"},
      {mapWith(R"({"var": "a", "plc": "M1", "table": "holdings", "address": 0, "type": "uint8"})"),
       R"(t.json:3:36: expected one of holding, input, coil, discrete for "table", found "holdings")"},
      {mapWith(R"({"var": "a", "plc": "M1", "table": "coil", "address": 0, "type": "uint16"})"),
       R"(t.json:3:66: expected "bool" for a tag of the coil table, found "uint16")"},
      {mapWith(R"({"var": "a", "plc": "M2", "table": "coil", "address": 0, "type": "bool"})"),
       R"(t.json:3:21: plc "M2" is not one of "plcs")"},
      {mapWith(R"({"var": "a", "plc": "M1", "table": "coil", "type": "bool"})"),
       R"(t.json:3:1: missing key "address" in a tag)"},
      {mapWith(R"({"var": 5})"), R"(t.json:3:9: expected a non-empty string for "var", found 5)"},
      {mapWith(R"({"var": "a", "var": "b"})"),
       R"(t.json:3:14: duplicate key "var"; it is already given at line 3, column 2)"},
      {R"({"plcs": [{"name": "M1", "host": "h", "port": "502"}], "tags": []})",
       R"(t.json:1:47: expected an integer from 1 to 65535 for "port", found "502")"},
      {R"({"plcs": [{"name": "M1", "host": "h", "port": 502, "poll_ms": 1.5}], "tags": []})",
       R"(t.json:1:63: expected an integer from 0 to 3600000 for "poll_ms", found 1.5)"},
      {R"({"plcs": {}, "tags": []})",
       R"(t.json:1:10: expected an array for "plcs", found an object)"},
      {R"({"tags": []})", R"(t.json:1:1: missing key "plcs" in the tag map)"},
      {"{\"plcs\": " + std::string(100, '[') + std::string(100, ']') + "}",
       "t.json:1:73: arrays and objects nested more than 64 deep; expected at most 64 levels"},
  };
  for (const auto& c : cases) {
    auto r = parseTagMap(c.text, "t.json");
    ASSERT_FALSE(r) << c.text;
    if (c.error.back() == ' ')
      EXPECT_EQ(r.error().text().rfind(c.error, 0), 0u) << r.error().text();
    else
      EXPECT_EQ(r.error().text(), c.error);
  }
}

TEST(TagMap, ChannelFileLoaderReturnsTheSameError) {
  std::string path = testing::writeFile("bad.json", mapWith(R"({"var": "a", "bogus": 1})"));
  Dispatcher d;
  auto loaded = loadChannelFile(path, d);
  ASSERT_FALSE(loaded) << "a faulty map was accepted";
  EXPECT_EQ(
      loaded.error().text(),
      path +
          R"(:3:14: unknown key "bogus" in a tag; expected one of var, plc, table, address, type, count, word_order, byte_order, register_write_function, coil_write_function, read_back)");
  auto missing = loadChannelFile(path + ".none", d);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), path + ".none: cannot be opened; expected a tag map file");
}

TEST(PollPlan, MergesTouchingRangesOfATableUpToTheProtocolLimit) {
  auto t = [](Table table, int address, int count) {
    TagConfig c;
    c.table = table;
    c.address = static_cast<std::uint16_t>(address);
    c.count = count;
    return c;
  };
  struct Case {
    std::vector<TagConfig> tags;
    std::vector<std::tuple<Table, int, int>> requests;
  } cases[] = {
      // touching and overlapping ranges share one request, in any order
      {{t(Table::Holding, 2, 0), t(Table::Holding, 0, 2), t(Table::Holding, 1, 3)},
       {{Table::Holding, 0, 4}}},
      // a gap is never read
      {{t(Table::Holding, 0, 0), t(Table::Holding, 2, 0)},
       {{Table::Holding, 0, 1}, {Table::Holding, 2, 1}}},
      // tables are apart
      {{t(Table::Holding, 0, 0), t(Table::Input, 1, 0), t(Table::Coil, 0, 0)},
       {{Table::Holding, 0, 1}, {Table::Input, 1, 1}, {Table::Coil, 0, 1}}},
      // at most 125 registers a request, a tag never split
      {{t(Table::Holding, 0, 100), t(Table::Holding, 100, 25), t(Table::Holding, 125, 10)},
       {{Table::Holding, 0, 125}, {Table::Holding, 125, 10}}},
      {{t(Table::Holding, 0, 100), t(Table::Holding, 100, 26)},
       {{Table::Holding, 0, 100}, {Table::Holding, 100, 26}}},
      // at most 2000 bits
      {{t(Table::Coil, 0, 1968), t(Table::Coil, 1968, 32), t(Table::Coil, 2000, 1)},
       {{Table::Coil, 0, 2000}, {Table::Coil, 2000, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<const TagConfig*> tags;
    for (const auto& tag : c.tags) tags.push_back(&tag);
    PollPlan plan = planPolls(tags);
    std::vector<std::tuple<Table, int, int>> got;
    for (const auto& r : plan.requests) got.emplace_back(r.table, r.address, r.count);
    EXPECT_EQ(got, c.requests);
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
      const ReadRequest& r = plan.requests[plan.slots[i].request];
      EXPECT_EQ(r.table, c.tags[i].table);
      EXPECT_EQ(r.address + plan.slots[i].offset, c.tags[i].address);
      EXPECT_LE(plan.slots[i].offset + c.tags[i].width(), r.count);
    }
  }
}

}  // namespace
}  // namespace morvantis
