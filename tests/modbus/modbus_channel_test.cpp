/*
 * Runs the Modbus channel against server processes on the loopback address and compares three
 * sides: what the store holds, what reads and writes report, and what reached the server. A test
 * fills the server's registers, describes them in a tag map and opens a ChannelRuntime on it. From
 * then on held() gives the store's last value, while read() and write() throw a Failure when the
 * channel cannot serve them. A change at the server shows only after until() or cycles() has moved
 * the harness's clock and run the dispatcher. Servers used with a runtime are declared before it,
 * so the channel stops before they go.
 */
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "platform/failure.h"
#include "server_process.h"

namespace morvantis {
namespace {

using testing::ChannelRuntime;
using testing::ServerProcess;
using testing::tagMap;

// One entry of the tag map, on PLC "M1", as tagMap() names its only PLC. A count of 0 leaves the
// key out, which makes the tag a single value and not an array.
std::string tag(const std::string& var, const std::string& table, int address,
                const std::string& type, int count = 0) {
  return R"({"var": ")" + var + R"(", "plc": "M1", "table": ")" + table + R"(", "address": )" +
         std::to_string(address) + R"(, "type": ")" + type + "\"" +
         (count ? ", \"count\": " + std::to_string(count) : std::string()) + "}";
}
// An entry without an address of its own: its value is true while the variable named in `of` is
// not being received.
std::string quality(const std::string& var, const std::string& of) {
  return R"({"var": ")" + var + R"(", "quality_of": ")" + of + R"("})";
}

// Returns the text of the failure. A read that succeeds gives a sentence none of the expected
// texts occurs in, so the comparison fails and shows why.
std::string readFailure(VariableStore& store, const std::string& name) {
  try {
    store.read(name);
  } catch (const Failure& f) {
    return f.description;
  }
  return "(read succeeded)";
}
// As readFailure, for a write. The code is stored only when the write throws, so the caller's
// starting value stays if it does not.
std::string writeFailure(VariableStore& store, const std::string& name, const Value& v,
                         int* code = nullptr) {
  try {
    store.write(name, v);
  } catch (const Failure& f) {
    if (code) *code = f.code;
    return f.description;
  }
  return "(write succeeded)";
}

TEST(ModbusChannel, DeliversWhatTheServerHoldsAndRaisesOnlyChanges) {
  ServerProcess server;
  // The numbers are chosen to make the conversion visible: 0x1234 has a high byte that an 8-bit
  // tag must drop, and 65535 and 40000 lie beyond a signed 16-bit number.
  server.set("hr", 0, {18, 0x1234, 65535, 40000});
  server.set("hr", 20, {7, 65534, 9});
  server.set("ir", 5, {300});
  server.set("co", 3, {1, 0, 1});
  server.set("di", 8, {1});

  ChannelRuntime rt;
  // Subscribed before the channel opens, so that the first value delivered is counted as well.
  rt.count("low");
  rt.open(tagMap(
      server.port(),
      tag("low", "holding", 0, "uint8") + "," + tag("highAndLow", "holding", 1, "uint8") + "," +
          tag("signed", "holding", 2, "int16") + "," + tag("unsigned", "holding", 3, "uint16") +
          "," + tag("array", "holding", 20, "int16", 3) + "," + tag("input", "input", 5, "uint16") +
          "," + tag("coils", "coil", 3, "bool", 3) + "," + tag("discrete", "discrete", 8, "bool") +
          "," + quality("lowMissing", "low")));

  // The first poll is in the store when start returns.
  EXPECT_EQ(rt.store.held("low"), Value::integer(18));
  // An 8-bit tag takes the low byte of its register: 0x1234 gives 0x34.
  EXPECT_EQ(rt.store.held("highAndLow"), Value::integer(0x34));
  // The same 16 bits read as signed: 65535 is -1, and in the array below 65534 is -2.
  EXPECT_EQ(rt.store.held("signed"), Value::integer(-1));
  // 40000 is above 32767, the largest 16-bit integer value, so an unsigned tag delivers it as a
  // long.
  EXPECT_EQ(rt.store.held("unsigned"), Value::long32(40000));
  EXPECT_EQ(rt.store.held("array"), Value::array({7, -2, 9}));
  EXPECT_EQ(rt.store.held("input"), Value::integer(300));
  // Inside an array a set coil is -1 and a clear one 0, so 1, 0, 1 at the server becomes -1, 0,
  // -1.
  EXPECT_EQ(rt.store.held("coils"), Value::array({-1, 0, -1}));
  EXPECT_EQ(rt.store.held("discrete"), Value::boolean(true));
  EXPECT_EQ(rt.store.held("lowMissing"), Value::boolean(false));
  EXPECT_EQ(rt.store.read("low"), Value::integer(18));
  EXPECT_EQ(rt.store.read("lowMissing"), Value::boolean(false));
  EXPECT_EQ(rt.events["low"], 1);

  rt.cycles(6);  // several polls of unchanged values
  EXPECT_EQ(rt.events["low"], 1);

  server.set("hr", 0, {19});
  // Brings the second event: polls hand over a value only when it differs from the last one.
  ASSERT_TRUE(rt.until([&] { return rt.store.held("low") == Value::integer(19); }));
  EXPECT_EQ(rt.events["low"], 2);
  EXPECT_EQ(rt.store.read("low"), Value::integer(19));
}

// Takes the server away and back. While it is gone the last values stay in the store, but reads
// and writes through the runtime fail; once it is back, the values are fresh and the failed write
// is not made up for.
TEST(ModbusChannel, LostLinkMarksNotReceivedFailsAndNothingIsReplayedAfterReconnect) {
  ServerProcess server;
  server.set("hr", 0, {18, 52});
  ChannelRuntime rt;
  rt.open(tagMap(server.port(), tag("byte1", "holding", 0, "uint8") + "," +
                                    tag("byte2", "holding", 1, "uint8") + "," +
                                    quality("byte1Missing", "byte1") + "," +
                                    quality("byte2Missing", "byte2")));
  // Makes sure that the link was up, so that the change to true below is the loss and not the
  // starting state.
  ASSERT_EQ(rt.store.held("byte1Missing"), Value::boolean(false));

  server.down();
  ASSERT_TRUE(rt.until([&] {
    return rt.store.held("byte1Missing") == Value::boolean(true) &&
           rt.store.held("byte2Missing") == Value::boolean(true);
  }));
  // The store keeps the last value; reading through the runtime fails.
  EXPECT_EQ(rt.store.held("byte1"), Value::integer(18));
  EXPECT_NE(readFailure(rt.store, "byte1").find("M1 (127.0.0.1:"), std::string::npos);
  // The quality variable can still be read without a link; otherwise the panel could not learn
  // that the value is missing.
  EXPECT_EQ(rt.store.read("byte1Missing"), Value::boolean(true));
  // This write must be dropped and not kept for later: a set value arriving at the machine long
  // after the operator was told it failed would be a surprise.
  EXPECT_NE(writeFailure(rt.store, "byte2", Value::integer(99)), "(write succeeded)");

  // The register changes while the link is down, so 20 in the store can only come from a poll over
  // the new link.
  server.set("hr", 0, {20});
  server.up();
  ASSERT_TRUE(rt.until([&] { return rt.store.held("byte1Missing") == Value::boolean(false); }));
  EXPECT_EQ(rt.store.held("byte1"), Value::integer(20));
  EXPECT_EQ(rt.store.read("byte1"), Value::integer(20));
  // Gives a write that had been kept back time to go out. Register 1 still holding 52, and an
  // empty list of writes, show that there was none.
  rt.cycles(6);
  EXPECT_EQ(server.get("hr", 1, 1), std::vector<int>{52});
  EXPECT_TRUE(server.writes().empty());

  // Writes work again on the new link.
  rt.store.write("byte2", Value::integer(53));
  EXPECT_EQ(server.get("hr", 1, 1), std::vector<int>{53});
}

// The watcher hears of changes only, while links() can be asked for the present state at any
// moment. Both must agree on the address, the state and the cause.
TEST(ModbusChannel, LinkLossAndRecoveryAreAnnouncedWithAddressAndCause) {
  ServerProcess server;
  server.set("hr", 0, {18});
  ChannelRuntime rt;
  rt.open(tagMap(server.port(),
                 tag("byte1", "holding", 0, "uint8") + "," + quality("byte1Missing", "byte1")));
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_TRUE(rt.linkEvents.empty());  // up from the start: nothing to tell
  ASSERT_EQ(rt.channel->links().size(), 1u);
  EXPECT_TRUE(rt.channel->links()[0].online);
  EXPECT_EQ(rt.channel->links()[0].address, address);
  EXPECT_EQ(rt.channel->plcOf("byte1"), "M1");
  // A quality variable belongs to the PLC of the tag it watches, and a variable the map does not
  // know gives an empty name.
  EXPECT_EQ(rt.channel->plcOf("byte1Missing"), "M1");
  EXPECT_EQ(rt.channel->plcOf("elsewhere"), "");

  server.down();
  ASSERT_TRUE(rt.until([&] { return !rt.linkEvents.empty(); }));
  // A reference into the vector, good only until the next event is appended, so it is not used
  // after the server comes up again.
  const PlcLink& lost = rt.linkEvents.back();
  EXPECT_EQ(lost.plc, "M1");
  EXPECT_EQ(lost.address, address);
  EXPECT_FALSE(lost.online);
  EXPECT_FALSE(lost.cause.empty());
  EXPECT_FALSE(rt.channel->links()[0].online);

  server.up();
  ASSERT_TRUE(rt.until([&] { return rt.linkEvents.back().online; }));
  // One event for the loss and one for the return: attempts to reconnect that fail in between are
  // not announced.
  EXPECT_EQ(rt.linkEvents.size(), 2u);
  EXPECT_TRUE(rt.channel->links()[0].cause.empty());
}

// Opening the channel succeeds even though the PLC is not there. The link starts offline with one
// event, and a read repeats the cause that event gave.
TEST(ModbusChannel, APlcThatCannotBeReachedAtStartIsOfflineAndReadsGiveTheLinksReason) {
  // A port nobody listens on: connection refused, told as the system said it.
  int port = 0;
  {
    // The server is started only to obtain a port number. It is gone at the end of the block,
    // which leaves the port without a listener.
    ServerProcess gone;
    port = gone.port();
  }
  ChannelRuntime rt;
  rt.open(tagMap(port, tag("byte1", "holding", 0, "uint8"), 50, 200));
  ASSERT_EQ(rt.linkEvents.size(), 1u);
  EXPECT_FALSE(rt.linkEvents[0].online);
  EXPECT_NE(rt.linkEvents[0].cause.find("refused"), std::string::npos) << rt.linkEvents[0].cause;
  EXPECT_NE(readFailure(rt.store, "byte1").find(rt.linkEvents[0].cause), std::string::npos)
      << readFailure(rt.store, "byte1");
}

// Two servers and two links: losing M2 must neither mark M1's tag as missing nor keep M1 from
// being read and written. The entries are written out by hand because tag() knows only M1.
TEST(ModbusChannel, EachPlcHasItsOwnLink) {
  ServerProcess m1, m2;
  m1.set("hr", 0, {1});
  m2.set("hr", 0, {2});
  auto plc = [](const char* name, int port) {
    return std::string(R"({"name": ")") + name + R"(", "host": "127.0.0.1", "port": )" +
           std::to_string(port) + R"(, "poll_ms": 50, "timeout_ms": 300})";
  };
  // The 2 given to open() below tells the harness how many pollers to wait for before it moves the
  // clock.
  ChannelRuntime rt;
  rt.open(R"({"plcs": [)" + plc("M1", m1.port()) + "," + plc("M2", m2.port()) + R"(], "tags": [
    {"var": "a", "plc": "M1", "table": "holding", "address": 0, "type": "uint8"},
    {"var": "b", "plc": "M2", "table": "holding", "address": 0, "type": "uint8"},
    {"var": "b missing", "quality_of": "b"},
    {"var": "a missing", "quality_of": "a"}]})",
          2);
  EXPECT_EQ(rt.store.held("a"), Value::integer(1));
  EXPECT_EQ(rt.store.held("b"), Value::integer(2));

  m2.down();
  ASSERT_TRUE(rt.until([&] { return rt.store.held("b missing") == Value::boolean(true); }));
  EXPECT_EQ(rt.store.held("a missing"), Value::boolean(false));
  EXPECT_EQ(rt.store.read("a"), Value::integer(1));
  rt.store.write("a", Value::integer(5));
  EXPECT_NE(writeFailure(rt.store, "b", Value::integer(6)).find("PLC M2"), std::string::npos);
  // M1 received its own write and nothing of the one meant for M2.
  EXPECT_EQ(m1.writes(), std::vector<std::string>{"hr 0 5"});
}

// An exception answer is an answer, so the link is sound and only the tag at fault is marked.
// Register 150 lies outside the server's 100 and is refused for reading and writing alike.
TEST(ModbusChannel, ExceptionAnswerMarksOnlyItsTagAndKeepsTheLink) {
  ServerProcess server(100);  // registers 0..99 exist
  ChannelRuntime rt;
  rt.open(tagMap(server.port(), tag("mapped", "holding", 0, "uint8") + "," +
                                    tag("unmapped", "holding", 150, "uint8") + "," +
                                    quality("mappedMissing", "mapped") + "," +
                                    quality("unmappedMissing", "unmapped")));
  EXPECT_EQ(rt.store.held("unmappedMissing"), Value::boolean(true));
  EXPECT_EQ(rt.store.held("mappedMissing"), Value::boolean(false));
  EXPECT_NE(readFailure(rt.store, "unmapped").find("Illegal data address"), std::string::npos);
  EXPECT_NE(writeFailure(rt.store, "unmapped", Value::integer(1)).find("Illegal data address"),
            std::string::npos);

  // The link stays up: values still arrive, and writes go out.
  server.set("hr", 0, {5});
  // A value changed at the server after the exceptions still arrives, which it would not do if
  // they had cost the link.
  ASSERT_TRUE(rt.until([&] { return rt.store.held("mapped") == Value::integer(5); }));
  rt.store.write("mapped", Value::integer(6));
  EXPECT_EQ(server.get("hr", 0, 1), std::vector<int>{6});
}

// The server answers after 600 ms where the channel waits 200 ms. The first write reaches the
// server but is not confirmed in time; from then on the link counts as faulty, until answers are
// punctual again.
TEST(ModbusChannel, ServerSlowerThanTheTimeoutCountsAsNotReceived) {
  ServerProcess server;
  server.set("hr", 0, {1});
  ChannelRuntime rt;
  rt.open(tagMap(server.port(), tag("v", "holding", 0, "uint8") + "," + quality("vMissing", "v"),
                 50, 200));
  ASSERT_EQ(rt.store.held("vMissing"), Value::boolean(false));

  server.delay(600);
  // A write that gets no answer in time may have arrived; the next one
  // fails at once and never leaves.
  EXPECT_NE(writeFailure(rt.store, "v", Value::integer(7)).find("may or may not have been written"),
            std::string::npos);
  // The second failure gives the fault of the link and must not speak of doubt, because this value
  // was certainly not sent.
  std::string second = writeFailure(rt.store, "v", Value::integer(8));
  EXPECT_NE(second.find("no answer within the timeout"), std::string::npos) << second;
  EXPECT_EQ(second.find("may or may not"), std::string::npos) << second;
  ASSERT_TRUE(rt.until([&] { return rt.store.held("vMissing") == Value::boolean(true); }));
  EXPECT_NE(readFailure(rt.store, "v").find("no answer within the timeout"), std::string::npos);

  // The new value is there before the answers come in time again.
  server.set("hr", 0, {2});
  // The delay ends only after the register has been set to 2, so the first value received again is
  // already the new one and not the 7 written before.
  server.delay(0);
  ASSERT_TRUE(rt.until([&] { return rt.store.held("vMissing") == Value::boolean(false); }));
  EXPECT_EQ(rt.store.held("v"), Value::integer(2));
  // The 7 was carried out late and the 8 never arrived, which is what the two different messages
  // told the operator.
  EXPECT_EQ(server.writes(), std::vector<std::string>{"hr 0 7"});
}

// The server's log shows the order and the raw form of what was sent. Values that do not fit their
// tag are refused before anything goes out, so the log must not grow in the second half.
TEST(ModbusChannel, WritesGoOutAtOnceInOrderAndBadOnesNeverReachThePlc) {
  ServerProcess server;
  ChannelRuntime rt;
  std::string tags;
  // Registers 10 to 15, one for each of soll1 to soll6.
  for (int k = 0; k < 6; ++k)
    tags += tag("soll" + std::to_string(k + 1), "holding", 10 + k, "uint8") + ",";
  rt.open(tagMap(server.port(), tags + tag("signed", "holding", 20, "int16") + "," +
                                    tag("unsigned", "holding", 21, "uint16") + "," +
                                    tag("array", "holding", 22, "uint16", 3) + "," +
                                    tag("coil", "coil", 0, "bool") + "," +
                                    tag("coils", "coil", 1, "bool", 2) + "," +
                                    tag("input", "input", 0, "uint16") + "," +
                                    quality("sollMissing", "soll1")));

  for (int k = 1; k <= 6; ++k) rt.store.write("soll" + std::to_string(k), Value::integer(k * 10));
  // Goes out as the 16-bit pattern 65534, which the log shows unsigned; reading the tag gives -2
  // again.
  rt.store.write("signed", Value::integer(-2));
  rt.store.write("unsigned", Value::long32(40000));
  rt.store.write("array", Value::array({1, 2, 3}));
  rt.store.write("coil", Value::boolean(true));
  // -1 is sent as a set coil, so the log has "co 1 0 1": start address 1, then the values 0 and 1.
  rt.store.write("coils", Value::array({0, -1}));
  rt.store.write("soll3", Value("31"));  // a number as text, as an input field may hold it
  EXPECT_EQ(server.writes(),
            (std::vector<std::string>{"hr 10 10", "hr 11 20", "hr 12 30", "hr 13 40", "hr 14 50",
                                      "hr 15 60", "hr 20 65534", "hr 21 40000", "hr 22 1 2 3",
                                      "co 0 1", "co 1 0 1", "hr 12 31"}));
  // What the PLC confirmed is what the runtime holds, at once.
  EXPECT_EQ(rt.store.held("soll3"), Value::integer(31));
  EXPECT_EQ(rt.store.read("signed"), Value::integer(-2));
  // Further polls must not bring back an older reading in place of the value just confirmed.
  rt.cycles(4);
  EXPECT_EQ(rt.store.held("soll3"), Value::integer(31));

  // Covers both ends of a type's range: 8-bit tags take 0 to 255, signed ones end at 32767, and
  // unsigned ones take nothing below 0. An array for a single tag, a single value for an array and
  // an array of the wrong length are refused too, as are inputs and quality variables.
  struct Refused {
    const char* var;
    Value value;
    const char* says;
  } refused[] = {
      {"soll1", Value::integer(256), "Overflow"},
      {"soll1", Value::integer(-1), "Overflow"},
      {"signed", Value::long32(40000), "Overflow"},
      {"unsigned", Value::integer(-1), "Overflow"},
      {"soll1", Value("abc"), "Type mismatch"},
      {"soll1", Value(), "the value is Empty"},
      {"soll1", Value::null(), "the value is Null"},
      {"soll1", Value::array({1}), "Type mismatch"},
      {"array", Value::array({1, 2}), "takes 3 elements"},
      {"array", Value::integer(1), "Type mismatch"},
      {"input", Value::integer(1), "read-only"},
      {"sollMissing", Value::boolean(false), "is not written"},
  };
  for (const auto& r : refused)
    EXPECT_NE(writeFailure(rt.store, r.var, r.value).find(r.says), std::string::npos)
        << r.var << " " << r.says;
  // Still the twelve writes from above: none of the refused values left the runtime.
  EXPECT_EQ(server.writes().size(), 12u);
}

// Answers a server gives on purpose that no correct PLC gives: each is
// refused with what was expected and what came, and the link counts as
// faulty as after a timeout.
TEST(ModbusChannel, WrongAnswersAreRefusedAndCountAsALinkFault) {
  // The expected length of 5 counts the bytes after the length field when one register is read:
  // unit, function code, byte count and two bytes of data.
  struct Case {
    const char* mode;
    const char* says;
    bool onWrite;  // the answer to a write is wrong, reads are fine
  } cases[] = {
      {"mode unit 7", "wrong answer: expected unit 1, came 7", false},
      {"mode length 0", "wrong answer: expected an MBAP length of 5, came 0", false},
      {"mode length 65535", "wrong answer: expected an MBAP length of 5, came 65535", false},
      {"mode echo-address", "wrong answer: expected the echo of address 10, came 11", true},
      {"mode echo-value", "wrong answer: expected the echo of value 7, came 8", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new server and a new channel for each case, so that a link spoilt by one wrong answer does
    // not colour the next.
    ServerProcess server(100, MORVANTIS_WRONG_SERVER);
    server.set("hr", 10, {1});
    ChannelRuntime rt;
    rt.open(
        tagMap(server.port(), tag("v", "holding", 10, "uint16") + "," + quality("vMissing", "v")));
    ASSERT_EQ(rt.store.held("vMissing"), Value::boolean(false));
    // Sent only after the first poll has succeeded, so that the fault comes on a link that was
    // working.
    server.command(c.mode);
    // The echo faults can show only in the answer to a write, so these cases need one to bring the
    // fault about. The others show in polling, without any write.
    if (c.onWrite) {
      EXPECT_NE(writeFailure(rt.store, "v", Value::integer(7)).find(c.says), std::string::npos);
      // The next write does not go out over the doubtful link.
      EXPECT_NE(writeFailure(rt.store, "v", Value::integer(9)).find(c.says), std::string::npos);
      EXPECT_EQ(server.writes(), std::vector<std::string>{"hr 10 7"});
      // Read back over a fresh link: the PLC took it.
      EXPECT_EQ(rt.store.held("v"), Value::integer(7));
    } else {
      // Once polling has met the fault, a write is refused with the same reason and does not reach
      // the server.
      ASSERT_TRUE(rt.until([&] { return rt.store.held("vMissing") == Value::boolean(true); }));
      std::string why = readFailure(rt.store, "v");
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_NE(why.find("PLC M1 (127.0.0.1:"), std::string::npos) << why;
      EXPECT_NE(writeFailure(rt.store, "v", Value::integer(7)).find(c.says), std::string::npos);
      EXPECT_TRUE(server.writes().empty());
    }
    // With correct answers the channel recovers by itself: nothing is reopened here.
    server.command("mode normal");
    ASSERT_TRUE(rt.until([&] { return rt.store.held("vMissing") == Value::boolean(false); }));
  }
}

// One channel goes through the codes in turn. Codes without a name in the protocol are given by
// number, and the last case shows that a known one still gets its name.
TEST(ModbusChannel, ExceptionCodesOutsideTheProtocolAreNamedByNumber) {
  struct Case {
    int code;
    const char* says;
  } cases[] = {{0, "Modbus exception 0"},
               {9, "Modbus exception 9"},
               {99, "Modbus exception 99"},
               {2, "Illegal data address"}};
  ServerProcess server(100, MORVANTIS_WRONG_SERVER);
  ChannelRuntime rt;
  rt.open(
      tagMap(server.port(), tag("v", "holding", 10, "uint16") + "," + quality("vMissing", "v")));
  for (const auto& c : cases) {
    server.command("mode exception " + std::to_string(c.code));
    // Waits for the text and not for the quality variable, which is true from the first case on
    // and could not tell one code from the next.
    ASSERT_TRUE(rt.until([&] {
      return readFailure(rt.store, "v").find(c.says) != std::string::npos;
    })) << readFailure(rt.store, "v");
    EXPECT_EQ(rt.store.held("vMissing"), Value::boolean(true));
  }
}

// The PLC takes a write and its answer never comes: not confirmed, which is
// not "failed", and what the PLC holds shows once the link answers again.
TEST(ModbusChannel, AWriteWithoutAnswerIsNotConfirmedAndThePlcValueShowsAfterwards) {
  // This server can carry out a write and keep its answer back, which makes an arrived write look
  // from outside like a lost one.
  ServerProcess server(100, MORVANTIS_WRONG_SERVER);
  server.set("hr", 10, {1});
  ChannelRuntime rt;
  rt.open(tagMap(server.port(), tag("v", "holding", 10, "uint16") + "," + quality("vMissing", "v"),
                 50, 200));
  server.command("mode swallow-writes");
  int code = 0;
  std::string why = writeFailure(rt.store, "v", Value::integer(7), &code);
  // The separate code lets a caller tell doubt from refusal without reading the text.
  EXPECT_EQ(code, failures::kWriteUnconfirmed) << why;
  EXPECT_NE(why.find("may or may not have been written"), std::string::npos) << why;
  EXPECT_EQ(why.find("failed"), std::string::npos) << why;
  EXPECT_EQ(server.writes(), std::vector<std::string>{"hr 10 7"});

  server.command("mode normal");
  // The register is not set by the test after the write, so the 7 shows that the server had
  // carried it out; the next good poll settles the doubt.
  ASSERT_TRUE(rt.until([&] { return rt.store.held("v") == Value::integer(7); }));
  EXPECT_EQ(rt.store.read("v"), Value::integer(7));
}

// PLCs that change on every poll, a runtime that does not keep up: what
// waits for the runtime is one merged hand-over per PLC, the latest.
TEST(ModbusChannel, ARuntimeThatFallsBehindFindsOneMergedHandOverPerPlc) {
  // Checks that readings do not pile up while the dispatcher is not being run. Otherwise a busy
  // runtime would find a growing queue and work through outdated values first.
  ServerProcess m1(100, MORVANTIS_WRONG_SERVER), m2(100, MORVANTIS_WRONG_SERVER);
  // With a poll_ms of 0 the pollers do not pause between polls, so they go on without the harness
  // moving its clock. The long timeout keeps a slow test machine from looking like a lost link.
  auto plc = [](const char* name, int port) {
    return std::string(R"({"name": ")") + name + R"(", "host": "127.0.0.1", "port": )" +
           std::to_string(port) + R"(, "poll_ms": 0, "timeout_ms": 5000})";
  };
  ChannelRuntime rt;
  rt.open(R"({"plcs": [)" + plc("M1", m1.port()) + "," + plc("M2", m2.port()) + R"(], "tags": [
    {"var": "a", "plc": "M1", "table": "holding", "address": 0, "type": "uint16"},
    {"var": "b", "plc": "M2", "table": "holding", "address": 0, "type": "uint16"}]})",
          2);
  // Sent after open(), so the first readings have been handed over already and the queue checked
  // below holds only what came since.
  for (auto* s : {&m1, &m2}) {
    s->command("mode count");
    s->command("notify 300");
  }
  // The runtime's thread does nothing meanwhile.
  m1.awaitLine("reached");
  // Both servers must have got that far before the queue is looked at, or it might be short merely
  // because little had happened yet.
  m2.awaitLine("reached");
  // At most one hand-over for each of the two PLCs, however many polls went by.
  EXPECT_LE(rt.dispatcher.queued(), 2u);
  // The latest readings, not the oldest, are what the runtime then finds.
  EXPECT_TRUE(rt.until([&] {
    // The servers go on counting, so the values may lie above 300 by now; an exact comparison
    // could miss them.
    return rt.store.held("a").toDouble() >= 300 && rt.store.held("b").toDouble() >= 300;
  }));
}

}  // namespace
}  // namespace morvantis
