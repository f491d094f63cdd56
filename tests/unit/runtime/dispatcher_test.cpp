#include "runtime/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/manual_clock.h"

namespace morvantis {
namespace {

using std::chrono::milliseconds;

// Work that keeps coming, each item a millisecond of the runtime's time:
// a timed run ends at its deadline, not when the work stops.
TEST(Dispatcher, TimedRunEndsAtItsDeadlineWhileWorkKeepsComing) {
  testing::ManualClock clock;
  Dispatcher d(clock);
  int ran = 0;
  std::function<void()> work = [&] {
    ++ran;
    clock.advance(milliseconds(1));
    if (ran < 10000) d.post(work);
  };
  d.post(work);
  d.runFor(milliseconds(20));
  EXPECT_GE(ran, 20);
  EXPECT_LE(ran, 21);
  EXPECT_EQ(d.queued(), 1u);
}

// A run until a condition stops at the batch that makes it true, and one
// whose condition never comes ends at its limit, on the runtime's time.
TEST(Dispatcher, RunUntilStopsWhenTheConditionHoldsOrAtItsLimit) {
  testing::ManualClock clock;
  Dispatcher d(clock);
  int ran = 0;
  std::function<void()> work = [&] {
    if (++ran < 10) d.post(work);
  };
  d.post(work);
  EXPECT_TRUE(d.runUntil([&] { return ran == 5; }, std::chrono::hours(1)));
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(d.queued(), 1u);

  // The rest of the work runs, then nobody posts: the run waits on the
  // clock until the test moves it on.
  std::thread mover([&] {
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(milliseconds(20));
  });
  EXPECT_FALSE(d.runUntil([&] { return ran == 1000; }, milliseconds(20)));
  mover.join();
  EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace morvantis
