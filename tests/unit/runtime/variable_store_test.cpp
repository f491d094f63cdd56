/*
 * Checks how named variables in the host's store reach var servers, accesses and input fields, and
 * when that counts as a failure. A server takes its events from the variable whose name it is
 * given, whereas an access reads or writes by name on request and throws if that fails. A faulty
 * channel laid over the store makes chosen reads and writes fail without removing the variable.
 */
#include "runtime/variable_store.h"

#include <gtest/gtest.h>

#include "hostkit/standard_host.h"
#include "platform/failure.h"
#include "runtime/faulty_channel.h"

namespace morvantis {
namespace {

struct Event {
  std::int16_t index;
  Value value;
};

TEST(Runtime, BindingDeliversTheCurrentValueAndEveryChange) {
  StandardHost host({}, Clock::real());
  auto server = host.createVarServer("EingangEmpfang", 2);
  std::vector<Event> events;
  server->onChange = [&](std::int16_t i, const Value& v, const Value&, std::int32_t, double) {
    events.push_back({i, v});
  };

  server->setVariablenName("x");  // unknown yet: no event, no failure
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(server->Wert().isEmpty());

  host.store().set("x", Value::integer(5));  // defined now
  host.store().set("x", Value::integer(5));  // unchanged: no event
  host.store().set("x", Value::integer(6));
  ASSERT_EQ(events.size(), 2u);
  // The index is the 2 given at creation, not a position in the list of events.
  EXPECT_EQ(events[0].index, 2);
  EXPECT_EQ(events[1].value, Value::integer(6));

  auto late = host.createVarServer("AusgangEmpfang", 1);
  int delivered = 0;
  // The handler has to be in place before the name is set, because binding to a known variable
  // delivers its value, here 6, at once.
  late->onChange = [&](std::int16_t, const Value& v, const Value&, std::int32_t, double) {
    EXPECT_EQ(v, Value::integer(6));
    ++delivered;
  };
  late->setVariablenName("x");
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(late->Wert(), Value::integer(6));
}

TEST(Runtime, UnknownNamesAndFailingAccessFail) {
  StandardHost host({}, Clock::real());
  auto faults = FaultyChannel::over(host.store());
  auto access = host.createVariableAccess();
  EXPECT_THROW(access->VariableLesen("nope"), Failure);
  EXPECT_THROW(access->VariableSchreiben("nope", Value::integer(1)), Failure);

  host.store().set("v", Value::integer(1));
  faults->failReads("v", true);
  EXPECT_THROW(access->VariableLesen("v"), Failure);
  faults->failReads("v", false);
  EXPECT_EQ(access->VariableLesen("v"), Value::integer(1));

  std::vector<std::string> written;
  Subscription heard =
      host.onWritten.listen([&](const std::string& n, const Value&) { written.push_back(n); });
  faults->failWrites("v", true);
  EXPECT_THROW(access->VariableSchreiben("v", Value::integer(2)), Failure);
  faults->failWrites("v", false);
  access->VariableSchreiben("v", Value::integer(2));
  // One entry for two attempts: the failed write is not announced to onWritten.
  EXPECT_EQ(written, std::vector<std::string>{"v"});

  host.store().unset("v");
  EXPECT_THROW(access->VariableLesen("v"), Failure);
}

TEST(Runtime, SetpointVariablesExistFromTheStart) {
  StandardHost host({}, Clock::real());
  auto field = host.createVarIn("Sollwert", 1);
  field->setVariablenName("Ch-1.intern_v<.i1_01>");
  EXPECT_TRUE(field->Wert().isEmpty());
  // The test never defines this variable, yet the write succeeds, unlike the one to "nope" above.
  field->setWert(Value::integer(12));
  EXPECT_EQ(host.store().held("Ch-1.intern_v<.i1_01>"), Value::integer(12));
}

}  // namespace
}  // namespace morvantis
