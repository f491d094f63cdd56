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

// A channel posts every cycle: its host is woken once for what waits, and
// again only for work posted after it ran what waited; a host set anew is
// woken by the next post.
TEST(Dispatcher, WakesItsHostOncePerBatchItRuns) {
  Dispatcher d{Clock::real()};
  int first = 0, second = 0, ran = 0;
  d.setWakeUp([&] { ++first; });
  struct Step {
    const char* what;
    std::function<void()> act;
    int first, second, ran;
  } const steps[] = {
      {"three posts",
       [&] {
         for (int i = 0; i < 3; ++i) d.post([&] { ++ran; });
       },
       1, 0, 0},
      {"the batch run", [&] { EXPECT_EQ(d.runPending(), 3); }, 1, 0, 3},
      {"an empty run", [&] { EXPECT_EQ(d.runPending(), 0); }, 1, 0, 3},
      {"a post after it", [&] { d.post([&] { ++ran; }); }, 2, 0, 3},
      {"another host while it waits", [&] { d.setWakeUp([&] { ++second; }); }, 2, 0, 3},
      {"its next post", [&] { d.post([&] { ++ran; }); }, 2, 1, 3},
      {"the batch run", [&] { EXPECT_EQ(d.runPending(), 2); }, 2, 1, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(first, s.first);
    EXPECT_EQ(second, s.second);
    EXPECT_EQ(ran, s.ran);
  }
}

}  // namespace
}  // namespace morvantis
