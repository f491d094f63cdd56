/*
 * Offers hand-built poll results to a PollMailbox and checks what one take returns after several
 * of them. An empty optional given to cycle becomes a failed reading with an error text, a number
 * becomes a good one.
 */
#include "runtime/channels/modbus/poll_mailbox.h"

#include <gtest/gtest.h>

namespace morvantis::modbus {
namespace {

PollResult cycle(bool linkUp, std::vector<std::optional<int>> values) {
  PollResult r;
  r.linkUp = linkUp;
  for (const auto& v : values)
    r.tags.push_back(v ? TagReading{true, Value::integer(static_cast<std::int16_t>(*v)), {}}
                       : TagReading{false, Value(), "gone"});
  return r;
}

bool offer(PollMailbox& box, PollResult r) {
  return box.offer(r);
}

TEST(PollMailbox, MergesCyclesLatestWinsAndKeepsWhatWasNotReceived) {
  PollMailbox box;
  EXPECT_TRUE(offer(box, cycle(true, {1, 10})));  // the runtime must be woken once
  // Both tags have failed by cycle three and are good again in cycle four, so the latest values
  // are 3 and 12 while lost and linkLost still recall the failures between.
  EXPECT_FALSE(offer(box, cycle(true, {std::nullopt, 11})));
  EXPECT_FALSE(offer(box, cycle(false, {std::nullopt, std::nullopt})));
  EXPECT_FALSE(offer(box, cycle(true, {3, 12})));

  auto m = box.take();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->latest.tags[0].value, Value::integer(3));
  EXPECT_EQ(m->latest.tags[1].value, Value::integer(12));
  EXPECT_EQ(m->lost, (std::vector<bool>{true, true}));
  EXPECT_TRUE(m->linkLost);
  // The take above emptied the box.
  EXPECT_FALSE(box.take());

  // After a hand-over nothing of the cycles before is carried on.
  EXPECT_TRUE(offer(box, cycle(true, {4, 13})));
  m = box.take();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lost, (std::vector<bool>{false, false}));
  EXPECT_FALSE(m->linkLost);
}

}  // namespace
}  // namespace morvantis::modbus
