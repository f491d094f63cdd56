/*
 * Checks who is called when a Hook fires, and in what order, while Subscriptions come, go and
 * move. The listeners write to locals captured by reference, so comparing the collected values
 * afterwards shows calls that were missing, extra or out of turn.
 */
#include "platform/hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morvantis {
namespace {

TEST(Hook, EveryListenerHearsInTheOrderItCame) {
  Hook<const std::string&> hook;
  std::vector<std::string> heard;
  Subscription a = hook.listen([&](const std::string& s) { heard.push_back("a " + s); });
  Subscription b = hook.listen([&](const std::string& s) { heard.push_back("b " + s); });
  hook("x");
  EXPECT_EQ(heard, (std::vector<std::string>{"a x", "b x"}));
}

TEST(Hook, ADroppedSubscriptionStopsOnlyItsListener) {
  Hook<int> hook;
  std::vector<int> a, b;
  Subscription keep = hook.listen([&](int v) { a.push_back(v); });
  {
    Subscription dropped = hook.listen([&](int v) { b.push_back(v); });
    hook(1);
  }
  hook(2);
  // Had the reset failed, the next call would put 30 into b; the factor tells this listener from
  // the dropped one, which would put 3.
  Subscription reset = hook.listen([&](int v) { b.push_back(10 * v); });
  reset.reset();
  EXPECT_FALSE(reset.active());
  hook(3);
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b, (std::vector<int>{1}));
  EXPECT_FALSE(hook.empty());
  keep.reset();
  EXPECT_TRUE(hook.empty());
}

TEST(Hook, AListenerMayRemoveItselfOrAnotherDuringTheCall) {
  Hook<> hook;
  std::vector<std::string> heard;
  Subscription first, second, third;
  // The lambda's captures live in the listener that its own call removes.
  auto text = std::make_shared<std::string>("first");
  first = hook.listen([&, text] {
    first.reset();
    heard.push_back(*text);
  });
  second = hook.listen([&] {
    heard.push_back("second");
    third.reset();
  });
  third = hook.listen([&] { heard.push_back("third"); });
  Subscription late;
  // Added during a running call, late is not heard until the next one. In that next call, second
  // resets third again although it is already inactive, which must do no harm.
  Subscription adder = hook.listen([&] {
    if (!late.active()) late = hook.listen([&] { heard.push_back("late"); });
  });
  hook();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  heard.clear();
  hook();
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "late"}));
}

TEST(Hook, ASubscriptionMayOutliveItsHookAndMove) {
  Subscription kept;
  int heard = 0;
  {
    Hook<> hook;
    Subscription s = hook.listen([&] { ++heard; });
    kept = std::move(s);
    hook();
    EXPECT_TRUE(kept.active());
  }
  EXPECT_FALSE(kept.active());
  // With the hook gone there is nothing left to unregister from, so this reset has to be harmless.
  kept.reset();
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace morvantis
