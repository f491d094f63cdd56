#include "runtime/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

}  // namespace
}  // namespace morvantis
