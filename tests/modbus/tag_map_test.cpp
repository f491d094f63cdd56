/*
 * Checks how a JSON tag map becomes PLC and tag settings, and how tags are gathered into read
 * requests. Most maps are built by small helpers that fix where each object starts, because the
 * expected errors name an exact line and column. The refusal tests run tables of faulty texts
 * through the parser, and one test goes through a real file to see the same message come out of
 * the channel loader. The poll plan test builds its tags directly, without the parser, and checks
 * both the requests and the place each tag gets in them.
 */
#include "runtime/channels/modbus/tag_map.h"

#include <gtest/gtest.h>

#include "channel_harness.h"
#include "runtime/channels/modbus/poll_plan.h"

namespace morvantis {
namespace {

using namespace modbus;

// Has to stay on one line: a line break in it would shift the positions expected in the tests
// below. It leaves out every optional key, so a PLC read from it shows the defaults.
const char* kPlc = R"({"name": "M1", "host": "127.0.0.1", "port": 1502})";

// The line breaks inside the raw strings count: the PLC stands on the map's first line and the
// first tag starts on its third, at column 1. A tag's column in an expected error can therefore be
// counted in the tag's own text.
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
  // Unit, poll period and timeout are not in the map; these three are the parser's defaults.
  EXPECT_EQ(plc.unit, 1);
  EXPECT_EQ(plc.pollMs, 100);
  EXPECT_EQ(plc.timeoutMs, 1000);
  const TagConfig& a = r->tags.at(0);
  EXPECT_EQ(a.table, Table::Input);
  EXPECT_EQ(a.address, 7);
  EXPECT_EQ(a.type, TagType::Int16);
  EXPECT_EQ(a.count, 40);
  // The quality tag refers to its source by index in the tag list, here 0 for "a", and not by
  // name.
  EXPECT_EQ(r->tags.at(1).qualityOf, 0u);
}

// Each text has one fault, and the message has to match in position as well as wording. A changed
// key list or phrase in the parser means changing these strings too.
TEST(TagMap, RefusesAFaultyMapNamingFilePositionAndWhatWasExpected) {
  // Columns count from 1 and depend on the fault. An unknown or repeated key is marked at the key,
  // a bad value at the value, a missing key at the opening brace of its object. In a holding tag
  // from mapWith, "adress" is reported at column 47, where the key starts, but the value 70000 at
  // column 58.
  struct Case {
    // The nesting case counts the outer object as level 1. Its brackets start at column 10, so the
    // 64th bracket is level 65 and stands at column 10 + 63 = 73, where the error points.
    std::string text;
    // Limits in the messages are worked out from the input: 600 coils from 65000 would need
    // addresses up to 65599, and the highest start that still ends at 65535 is 65536 - 600 =
    // 64936.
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
    // An accepted map ends the whole test here, since there would be no error text to compare.
    ASSERT_FALSE(r) << c.text;
    // A trailing space marks an expectation that gives only the beginning of the message; what
    // follows it is left open. The other cases have to match to the last character.
    if (c.error.back() == ' ')
      EXPECT_EQ(r.error().text().rfind(c.error, 0), 0u) << r.error().text();
    else
      EXPECT_EQ(r.error().text(), c.error);
  }
}

// Two PLCs share one serial device, which takes equal line settings and different units. PLC "A"
// sets defaults for its tags, and the tags then inherit or override them.
TEST(TagMap, ReadsSerialLinesWideTypesWriteStylesAndAddressBases) {
  auto r = parseTagMap(R"({"plcs": [
  {"name": "A", "rtu": {"device": "/dev/ttyUSB0", "baud": 115200, "parity": "N", "stop_bits": 2},
   "unit": 3, "word_order": "low_first", "register_write_function": 16, "address_base": 1},
  {"name": "B", "rtu": {"device": "/dev/ttyUSB0", "baud": 115200, "parity": "N", "stop_bits": 2},
   "unit": 4, "read_back": true}],
"tags": [
  {"var": "a", "plc": "A", "table": "holding", "address": 1, "type": "float64", "count": 30},
  {"var": "b", "plc": "A", "table": "holding", "address": 200, "type": "int32",
   "word_order": "high_first", "byte_order": "low_first", "register_write_function": 6},
  {"var": "c", "plc": "B", "table": "coil", "address": 0, "type": "bool", "coil_write_function": 15,
   "read_back": false}]})",
                       "t.json");
  ASSERT_TRUE(r) << r.error().text();
  const PlcConfig& a = r->plcs.at(0);
  // Has to stop the test on failure, because the next check dereferences rtu.
  ASSERT_TRUE(a.rtu);
  // The map gives neither data bits nor rs485, so 8 and false are the defaults; the 2 is the given
  // stop_bits.
  EXPECT_EQ(*a.rtu, (SerialLine{"/dev/ttyUSB0", 115200, 'N', 8, 2, false}));
  EXPECT_EQ(a.address(), "/dev/ttyUSB0 unit 3");
  EXPECT_EQ(r->tags[0].address, 0);  // one-based 1 is the protocol's 0
  // Width counts registers, not values: 30 float64 values of four registers each make 120.
  EXPECT_EQ(r->tags[0].width(), 120);
  // The first flag is set by "low_first" words, the second by "low_first" bytes. Tag "a" takes the
  // words from its PLC and has the default byte order.
  EXPECT_EQ(r->tags[0].layout, (WordLayout{true, false}));  // the PLC's
  EXPECT_EQ(r->tags[0].writes.registerFunction, 16);
  // Both flags differ from the PLC's layout, so this fails if either key of the tag were ignored.
  EXPECT_EQ(r->tags[1].layout, (WordLayout{false, true}));  // its own
  EXPECT_EQ(r->tags[1].writes.registerFunction, 6);
  // Three sources meet here: 6 is the default register function, 15 is the tag's own coil
  // function, and false is the tag's own read_back, which beats the true of PLC "B".
  EXPECT_EQ(r->tags[2].writes, (WriteStyle{6, 15, false}));
  // The tag's false must not reach back into its PLC's setting.
  EXPECT_TRUE(r->plcs.at(1).writes.readBack);
}

// The same idea for serial lines, word and byte orders, write functions and address bases. Several
// cases depend on another key: the range of "address" on "address_base", the highest "count" on
// "type", the fitting write function on "table".
TEST(TagMap, RefusesFaultyNewKeysNamingFilePositionAndWhatWasExpected) {
  // The first PLC starts at column 11 of the first line and the first tag at column 10 of the
  // second. An expected column is thus the place within the object plus 10 or plus 9.
  auto plcs = [](const std::string& plc, const std::string& tag = "") {
    return R"({"plcs": [)" + plc + R"(],
"tags": [)" +
           tag + "]}";
  };
  // Gives no baud and no unit. The cases that add a second PLC rely on this: 9600 differs from the
  // default baud, and unit 1 is the default unit, so each of them clashes with M1. The error marks
  // the second PLC, as the first was fine alone.
  const std::string rtu = R"({"name": "M1", "rtu": {"device": "/dev/ttyS0"}})";
  // The keys under test come last in a holding tag at address 0, so the first of them starts at
  // column 70 of the second line; the value after "type" is then at column 78.
  auto tag = [&](const std::string& keys) {
    return plcs(kPlc,
                R"({"var": "a", "plc": "M1", "table": "holding", "address": 0, )" + keys + "}");
  };
  struct Case {
    std::string text;
    // With an address base of 1 the accepted range moves to 1 to 65536, which still maps to 0 to
    // 65535 on the wire. That is why address 0 is refused in that case.
    std::string error;
  } cases[] = {
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0"}, "host": "h"})"),
       R"(t.json:1:59: a PLC on a serial line ("rtu") has no "host")"},
      {plcs(R"({"name": "M1"})"),
       R"(t.json:1:11: missing key "host" in a PLC; expected "host" and "port", or "rtu" for a serial line)"},
      {plcs(R"({"name": "M1", "rtu": "/dev/ttyS0"})"),
       R"(t.json:1:33: expected an object for "rtu", found "/dev/ttyS0")"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "speed": 9600}})"),
       R"(t.json:1:58: unknown key "speed" in "rtu"; expected one of device, baud, parity, data_bits, stop_bits, rs485)"},
      {plcs(R"({"name": "M1", "rtu": {"baud": 9600}})"),
       R"(t.json:1:33: missing key "device" in "rtu")"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "baud": 9601}})"),
       R"(t.json:1:66: expected 1200 or 2400 or 4800 or 9600 or 19200 or 38400 or 57600 or 115200 or 230400 for "baud", found 9601)"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "parity": "even"}})"),
       R"(t.json:1:68: expected one of N, E, O for "parity", found "even")"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "data_bits": 9}})"),
       R"(t.json:1:71: expected 7 or 8 for "data_bits", found 9)"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "stop_bits": 0}})"),
       R"(t.json:1:71: expected 1 or 2 for "stop_bits", found 0)"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0", "rs485": 1}})"),
       R"(t.json:1:67: expected true or false for "rs485", found 1)"},
      {plcs(R"({"name": "M1", "rtu": {"device": "/dev/ttyS0"}, "unit": 0})"),
       R"(t.json:1:67: expected an integer from 1 to 247 for "unit", found 0)"},
      {plcs(rtu + R"(, {"name": "M2", "rtu": {"device": "/dev/ttyS0", "baud": 9600}, "unit": 2})"),
       R"(t.json:1:82: serial line "/dev/ttyS0" is set otherwise for PLC "M1"; expected the same baud, parity, data_bits, stop_bits and rs485 for every PLC on it)"},
      {plcs(rtu + R"(, {"name": "M2", "rtu": {"device": "/dev/ttyS0"}, "unit": 1})"),
       R"(t.json:1:116: unit 1 on serial line "/dev/ttyS0" is already PLC "M1"'s; expected a unit id of its own)"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "word_order": "little"})"),
       R"(t.json:1:64: expected one of high_first, low_first for "word_order", found "little")"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "byte_order": 1})"),
       R"(t.json:1:64: expected one of high_first, low_first for "byte_order", found 1)"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "register_write_function": 5})"),
       R"(t.json:1:77: expected 6 or 16 for "register_write_function", found 5)"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "coil_write_function": 6})"),
       R"(t.json:1:73: expected 5 or 15 for "coil_write_function", found 6)"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "read_back": "yes"})"),
       R"(t.json:1:63: expected true or false for "read_back", found "yes")"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "address_base": 2})"),
       R"(t.json:1:66: expected 0 or 1 for "address_base", found 2)"},
      {plcs(R"({"name": "M1", "host": "h", "port": 1, "address_base": 1})",
            R"({"var": "a", "plc": "M1", "table": "holding", "address": 0, "type": "uint16"})"),
       R"(t.json:2:67: expected an integer from 1 to 65536 for "address", found 0)"},
      {tag(R"("type": "int64")"),
       R"(t.json:2:78: expected one of uint8, uint16, int16, bool, int32, uint32, float32, float64 for "type", found "int64")"},
      {tag(R"("type": "uint16", "word_order": "low_first")"),
       R"(t.json:2:88: "word_order" is for values of several registers; expected a type of int32, uint32, float32 or float64, found "uint16")"},
      {tag(R"("type": "float32", "byte_order": "middle")"),
       R"(t.json:2:103: expected one of high_first, low_first for "byte_order", found "middle")"},
      {tag(R"("type": "uint16", "coil_write_function": 15)"),
       R"(t.json:2:88: "coil_write_function" does not fit a tag of the holding table; expected "register_write_function")"},
      {tag(R"("type": "float64", "count": 31)"),
       R"(t.json:2:98: expected an integer from 1 to 30 for "count", found 31)"},
      {tag(R"("type": "int32", "read_back": null)"),
       R"(t.json:2:100: expected true or false for "read_back", found null)"},
  };
  for (const auto& c : cases) {
    auto r = parseTagMap(c.text, "t.json");
    ASSERT_FALSE(r) << c.text;
    // Compared whole, without the trailing-space rule of the earlier table.
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

// The loader must put the real path where the other tests have "t.json", and keep position and
// wording.
TEST(TagMap, ChannelFileLoaderReturnsTheSameError) {
  std::string path = testing::writeFile("bad.json", mapWith(R"({"var": "a", "bogus": 1})"));
  Dispatcher d{Clock::real()};
  auto loaded = loadChannelFile(path, d);
  ASSERT_FALSE(loaded) << "a faulty map was accepted";
  EXPECT_EQ(
      loaded.error().text(),
      path +
          R"(:3:14: unknown key "bogus" in a tag; expected one of var, plc, table, address, type, count, word_order, byte_order, register_write_function, coil_write_function, read_back)");
  auto missing = loadChannelFile(path + ".none", d);
  ASSERT_FALSE(missing);
  // A file that cannot be opened has no line or column, so the message goes straight from the path
  // to the reason.
  EXPECT_EQ(missing.error().text(), path + ".none: cannot be opened; expected a tag map file");
}

// Each case is checked twice: the requests as a list, order included, and then each tag's slot
// against the request it points to.
TEST(PollPlan, MergesTouchingRangesOfATableUpToTheProtocolLimit) {
  // A count of 0 is a single value and still takes one register or bit, as the expected request
  // sizes show. The type is left at its default.
  auto t = [](Table table, int address, int count) {
    TagConfig c;
    c.table = table;
    c.address = static_cast<std::uint16_t>(address);
    c.count = count;
    return c;
  };
  struct Case {
    // The order is deliberately not by address. In the first case the tags cover 2, 0 to 1 and 1
    // to 3, which together make one request of four registers from 0.
    std::vector<TagConfig> tags;
    // Table, first address and number of registers or bits. The limit falls on tag borders: 100 +
    // 25 fills a request of 125 exactly, while 100 + 26 would be 126, so the second tag moves
    // whole into a request of its own.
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
    // The plan is made from pointers into the case's own list, which stays unchanged while they
    // are in use.
    for (const auto& tag : c.tags) tags.push_back(&tag);
    PollPlan plan = planPolls(tags);
    std::vector<std::tuple<Table, int, int>> got;
    for (const auto& r : plan.requests) got.emplace_back(r.table, r.address, r.count);
    EXPECT_EQ(got, c.requests);
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
      // Slots follow the order in which the tags were passed, not the order of addresses: in the
      // first case slot 0 belongs to the tag at address 2 and has offset 2.
      const ReadRequest& r = plan.requests[plan.slots[i].request];
      EXPECT_EQ(r.table, c.tags[i].table);
      EXPECT_EQ(r.address + plan.slots[i].offset, c.tags[i].address);
      // The whole tag has to lie inside its request. For the tag at 100 with 25 registers that is
      // 100 + 25 <= 125, just at the edge.
      EXPECT_LE(plan.slots[i].offset + c.tags[i].width(), r.count);
    }
  }
}

}  // namespace
}  // namespace morvantis
