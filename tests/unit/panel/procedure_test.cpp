/*
 * Procedure runs code in steps whose exceptions become error reports, so that the code after a
 * failed step still runs. The tests send failures through step, when and loop and look at what the
 * TestHost recorded and at the counter and service object held by the shared module. The last two
 * check the errors that element arrays, bounded arrays and elements raise themselves.
 */
#include "module/procedure.h"

#include <gtest/gtest.h>

#include "panel/element_array.h"
#include "platform/element.h"
#include "test_host.h"

namespace morvantis {
namespace {

// The report text with the identity fields at their defaults, an empty string, false and 0,
// followed by the procedure's name.
const char* kTextOf = "###U:### ###B:false### ###F:0###UserControl_Show";

TEST(FehlerMeldung, FirstReportCreatesTheServiceAndLaterOnesReuseIt) {
  test::TestHost t;
  Procedure p("UserControl_Show", modul());
  p.step([] { throw failures::overflow(); });
  p.step([] { throw Failure(77, "outside", "Runtime"); });

  ASSERT_EQ(t.rec.reports.size(), 2u);
  EXPECT_EQ(t.rec.reports[0].text, kTextOf);
  EXPECT_TRUE(t.rec.reports[0].first);
  EXPECT_EQ(t.rec.reports[0].code, failures::kOverflow);
  EXPECT_EQ(t.rec.reports[0].source, "Morvantis");  // the panel's own failure
  EXPECT_FALSE(t.rec.reports[1].first);
  EXPECT_EQ(t.rec.reports[1].code, 77);
  EXPECT_EQ(t.rec.reports[1].source, "Runtime");
  EXPECT_EQ(modul().fehlerAnzahl, 2);
}

TEST(FehlerMeldung, ReportTextCarriesTheIdentityFields) {
  test::TestHost t;
  modul().kennungU = "u";
  modul().kennungB = true;
  modul().kennungF = -5;
  EXPECT_EQ(modul().berichtText("X"), "###U:u### ###B:true### ###F:-5###X");
}

// A report that does not get through is dropped and leaves the counter at 0, so the next one
// delivered still counts as the first.
TEST(FehlerMeldung, FailingServiceNeverDisturbsTheReporterAndCountsNothing) {
  test::TestHost t;
  t.rec.failErrMessage = true;
  Procedure p("P", modul());
  int after = 0;
  p.step([] { throw failures::overflow(); });
  p.step([&] { ++after; });
  EXPECT_EQ(after, 1);
  EXPECT_EQ(modul().fehlerAnzahl, 0);

  // Reachable again: the next report starts anew with the first-report flag.
  t.rec.failErrMessage = false;
  p.step([] { throw failures::overflow(); });
  ASSERT_EQ(t.rec.reports.size(), 1u);
  EXPECT_TRUE(t.rec.reports[0].first);

  // A service that cannot be created is no failure of the reporter either.
  t.errorServices->setDown(true);
  // Without this the existing service would be used again and its creation would not be tried.
  modul().fehlerObjekt.reset();
  EXPECT_TRUE(p.step([] {}));
  p.step([] { throw failures::overflow(); });
  // Still 1 from the report delivered earlier; the one that found no service adds nothing.
  EXPECT_EQ(modul().fehlerAnzahl, 1);
}

TEST(FehlerMeldung, ReportAfterReleaseCreatesANewServiceAndCountSaturates) {
  test::TestHost t;
  Procedure p("P", modul());
  p.step([] { throw failures::overflow(); });
  modul().fehlerObjekt.reset();  // another panel's shutdown released it
  p.step([] { throw failures::overflow(); });
  ASSERT_EQ(t.rec.reports.size(), 2u);
  // The first-report flag follows the counter and not the service object: the count is already 1,
  // so a newly created service does not make this a first report.
  EXPECT_FALSE(t.rec.reports[1].first);

  // 32767 is the top of a 16-bit signed integer; one more report must leave it there.
  modul().fehlerAnzahl = 32767;
  p.step([] { throw failures::overflow(); });
  EXPECT_EQ(modul().fehlerAnzahl, 32767);
}

TEST(Procedure, FailingTestContinuesInTheTrueBranch) {
  test::TestHost t;
  Procedure p("P", modul());
  std::string path;
  // A condition that throws is reported and counts as true, so callers must expect the guarded
  // branch to run after a failure.
  if (p.when([]() -> bool { throw failures::typeMismatch(); }))
    path = "true";
  else
    path = "false";
  EXPECT_EQ(path, "true");
  EXPECT_FALSE(p.when([] { return false; }));
  EXPECT_EQ(t.rec.reports.size(), 1u);
}

TEST(Procedure, FailureInALoopBodyIsReportedPerPassAndTheLoopRunsToItsEnd) {
  test::TestHost t;
  Procedure p("P", modul());
  std::int16_t i = 0;
  std::vector<int> seen;
  p.loop(
      i, std::int16_t{1}, [] { return 4; },
      [&](std::int16_t k) {
        // The inner step catches the failure, so push_back still runs for 2 and 4, the two passes
        // that are reported.
        p.step([&] {
          if (k % 2 == 0) throw failures::overflow();
        });
        seen.push_back(k);
      });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(t.rec.reports.size(), 2u);
}

TEST(Procedure, FailingLoopHeadContinuesInTheBody) {
  test::TestHost t;
  Procedure p("P", modul());
  std::uint8_t i = 0;
  int passes = 0;
  p.loop(
      i, std::uint8_t{1}, [] { return Value::integer(300).toByte(); },
      [&](std::uint8_t) { ++passes; });
  EXPECT_EQ(passes, 1);
  ASSERT_EQ(t.rec.reports.size(), 1u);
  EXPECT_EQ(t.rec.reports[0].code, failures::kOverflow);

  // A counter at its type's top ends the loop instead of wrapping.
  passes = 0;
  // Passes run for 254 and 255. Stepping a byte past 255 gives 0, which is again below the limit,
  // so a plain loop would not end.
  p.loop(
      i, std::uint8_t{254}, [] { return std::uint8_t{255}; }, [&](std::uint8_t) { ++passes; });
  EXPECT_EQ(passes, 2);
}

TEST(Procedure, AnyExceptionIsReportedNotPassedOn) {
  test::TestHost t;
  Procedure p("P", modul());
  EXPECT_FALSE(p.step([] { throw std::runtime_error("boom"); }));
  ASSERT_EQ(t.rec.reports.size(), 1u);
  // Exceptions of other types are caught as well, and their text ends up in the description.
  EXPECT_NE(t.rec.reports[0].description.find("boom"), std::string::npos);
}

TEST(ElementArray, OnlyItsIndexRangeExists) {
  // Both bounds belong to the range, so 0 to 7 takes eight elements, and -1 and 8 are the nearest
  // indexes that must fail.
  ElementArray<Image> a("EingangLinks", 0, 7);
  for (int j = 0; j <= 7; ++j) a.add(std::make_unique<Image>("EingangLinks", j));
  EXPECT_EQ(a(0).index(), 0);
  EXPECT_EQ(a(7).displayName(), "EingangLinks(7)");
  for (int bad : {-1, 8}) {
    try {
      a(bad);
      FAIL() << bad;
    } catch (const Failure& f) {
      EXPECT_EQ(f.code, failures::kMissingElement);
      EXPECT_NE(f.description.find("EingangLinks(" + std::to_string(bad) + ")"), std::string::npos);
    }
  }
  // Bounded also includes both ends, here 1 and 6, and its call operator returns a reference that
  // can be assigned to.
  Bounded<std::int16_t, 1, 6> b;
  EXPECT_THROW(b(0), Failure);
  EXPECT_THROW(b(7), Failure);
  b(6) = 3;
  EXPECT_EQ(b(6), 3);
}

TEST(Element, PropertiesAnElementDoesNotHaveFail) {
  Image i("PosBeschrIma", 1);
  try {
    i.font();
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.code, failures::kUnknownProperty);
  }
  morvantis::Timer timer("Timer");
  EXPECT_THROW(timer.setLeft(1), Failure);
  // Looking up a property by name gives an empty result where the typed accessors throw.
  EXPECT_FALSE(i.property("Caption", 0).has_value());
}

}  // namespace
}  // namespace morvantis
