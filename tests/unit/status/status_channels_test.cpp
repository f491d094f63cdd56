#include <vector>

#include "status_panel.h"

namespace morvantis {
namespace {

using names::Kanal;

// The three channels are built alike; each runs the same cases with its own
// servers, labels and rows.
class StatusChannels : public test::StatusPanel, public ::testing::WithParamInterface<Kanal> {
 protected:
  Label& label(int j) {
    switch (GetParam()) {
      case Kanal::Eingang:
        return panel.EingangIstwert(j);
      case Kanal::Ausgang:
        return panel.AusgangIstwert(j);
      default:
        return panel.MerkerIstwert(j);
    }
  }
  std::string labels() {
    return label(1).caption() + " " + label(2).caption() + " " + label(3).caption();
  }
  int art(int b) const { return 2 * static_cast<int>(GetParam()) + b; }
};

TEST_P(StatusChannels, LabelsAndWordFollowTheShownTexts) {
  struct Schritt {
    bool flag;  // the event is one of a not-received flag
    int b;
    Value wert;
    const char* labels;  // byte 1, byte 2, word
    const char* zeile1;  // bit pictures of byte 1 and byte 2 afterwards
    const char* zeile2;
  };
  const char* leer = "--------";  // never drawn
  const std::vector<Schritt> schritte = {
      {false, 1, Value::integer(18), "18 00000 4608", "01001000", leer},
      {false, 2, Value::integer(52), "18 52 4660", "01001000", "00101100"},
      {false, 1, Value::integer(1), "1 52 308", "10000000", "00101100"},
      {true, 2, Value::boolean(true), "1 xxx xxxxx", "10000000", "xxxxxxxx"},
      {true, 1, Value::boolean(true), "xxx xxx xxxxx", "xxxxxxxx", "xxxxxxxx"},
      // The word keeps its marker while the other byte still shows "xxx".
      {true, 2, Value::boolean(false), "xxx 52 xxxxx", "xxxxxxxx", "00101100"},
      {true, 1, Value::boolean(false), "1 52 308", "10000000", "00101100"},
      // Only True marks the label; the pictures take every flag that is true.
      {true, 1, Value::integer(1), "1 52 308", "xxxxxxxx", "00101100"},
      {true, 1, Value::integer(0), "1 52 308", "10000000", "00101100"},
      // The text of a value that is not whole, and a word in double precision.
      {false, 1, Value::number(1.5), "1.5 52 436", "01000000", "00101100"},
  };
  binde();
  for (const auto& s : schritte) {
    SCOPED_TRACE(s.labels);
    set(s.flag ? kon(GetParam(), s.b) : ist(GetParam(), s.b), s.wert);
    EXPECT_EQ(labels(), s.labels);
    EXPECT_EQ(bilder(art(1)), s.zeile1);
    EXPECT_EQ(bilder(art(2)), s.zeile2);
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_P(StatusChannels, TextThatIsNoNumberLeavesTheWordAsItWas) {
  binde();
  set(ist(GetParam(), 1), Value::integer(1));
  set(ist(GetParam(), 2), Value::integer(2));
  set(ist(GetParam(), 1), Value("aus"));
  EXPECT_EQ(labels(), "aus 2 258");
  const char* handler[] = {"EingangEmpfang_Change", "AusgangEmpfang_Change",
                           "MerkerEmpfang_Change"};
  EXPECT_EQ(berichte(handler[static_cast<int>(GetParam())]), 1);
  EXPECT_EQ(berichte("Werteanzeigen"), 16 + 1);  // bit tests, comparisons, remembering
}

// A panel made while its PLC cannot be reached: every byte server delivers
// no value at binding; each report names its variable and why it is missing.
TEST_P(StatusChannels, AByteNotReceivedIsReportedWithItsVariableAndTheReadsReason) {
  for (int b = 1; b <= 2; ++b) {
    set(ist(GetParam(), b), Value());
    t.faults->failReads(ist(GetParam(), b), true);
  }
  binde(false);
  const char* handler[] = {"EingangEmpfang_Change", "AusgangEmpfang_Change",
                           "MerkerEmpfang_Change"};
  const auto& r = t.rec.reports;
  ASSERT_EQ(berichte(handler[static_cast<int>(GetParam())]), 2);
  for (std::size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(r[i].description);
    EXPECT_EQ(r[i].code, failures::kTypeMismatch);
    EXPECT_EQ(r[i].source, "Morvantis");
    EXPECT_NE(r[i].description.find("Type mismatch: Reading variable '" + ist(GetParam(), 1) +
                                    "' failed"),
              std::string::npos);
  }
}

std::string kanalName(const ::testing::TestParamInfo<Kanal>& info) {
  static const char* const kNamen[] = {"Eingang", "Ausgang", "Merker"};
  return kNamen[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kanaele, StatusChannels,
                         ::testing::Values(Kanal::Eingang, Kanal::Ausgang, Kanal::Merker),
                         kanalName);

class StatusIndex : public test::StatusPanel {};

// Any index but 1 is byte 2; the servers themselves deliver only 1 and 2.
TEST_F(StatusIndex, AnyIndexButOneIsByteTwo) {
  binde();
  set(kon(Kanal::Ausgang, 2), Value::boolean(true));
  for (std::int16_t index : {0, 3, -1}) {
    SCOPED_TRACE(index);
    panel.AusgangIstwert(2).setCaption("");
    panel.AusgangEmpfang_Change(index, Value::integer(9), Value::integer(0), 0, 0.0);
    EXPECT_EQ(panel.AusgangIstwert(2).caption(), "xxx");  // byte 2's flag decides
    EXPECT_EQ(panel.AusgangIstwert(1).caption(), "00000");
    EXPECT_EQ(panel.AusgangLinks(0).picture(), nullptr);
    EXPECT_NE(panel.AusgangRechts(0).picture(), nullptr);
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(StatusIndex, NotReceivedHandlerWithoutItsValueElementReportsAndEnds) {
  binde();
  panel.MerNichtEmpfang_Change(3, Value::boolean(true), Value::integer(0), 0, 0.0);
  EXPECT_EQ(berichte("MerNichtEmpfang_Change"), 1);
  EXPECT_EQ(t.rec.reports.size(), 1u);
  EXPECT_EQ(panel.MerkerIstwert(2).caption(), "00000");
  EXPECT_EQ(panel.MerkerRechts(0).picture(), nullptr);
}

}  // namespace
}  // namespace morvantis
