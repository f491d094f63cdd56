/*
 * Follows a Result through a chain of three helpers, each calling the one before: the try macros
 * unwrap a value or return early with the error. A good run turns 42 into 84, and a bad one must
 * deliver the first helper's file, line, column and message unchanged, even across different value
 * types.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace morvantis {
namespace {

Result<int> parsed(bool good) {
  if (!good) return Error::at("tags.json", 3, 7, "expected a number");
  return 42;
}

Result<std::unique_ptr<int>> doubled(bool good) {
  int value = MORVANTIS_TRY(parsed(good));
  return std::make_unique<int>(2 * value);
}

Result<void> checked(bool good) {
  MORVANTIS_TRY_VOID(doubled(good));
  return {};
}

TEST(Result, CarriesTheValueOrPassesTheErrorOnUnchanged) {
  auto good = doubled(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(**good, 84);
  auto bad = doubled(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "tags.json:3:7: expected a number");
  EXPECT_TRUE(checked(true).ok());
  EXPECT_EQ(checked(false).error().line, 3);
}

TEST(Result, ErrorTextLeavesOutWhatIsNotKnown) {
  EXPECT_EQ(Error::of("no display").text(), "no display");
  EXPECT_EQ(Error::in("a.mdb", "not a database").text(), "a.mdb: not a database");
  // Column 0 means not known, so the text ends its position at the line.
  EXPECT_EQ(Error::at("p.json", 5, 0, "unknown key").text(), "p.json:5: unknown key");
}

}  // namespace
}  // namespace morvantis
