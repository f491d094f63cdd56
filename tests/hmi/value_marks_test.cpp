// What the station marks over the panel's values while the PLC that feeds
// them is offline, what it does with set values the PLC did not take, and
// how the fields follow the PLC: the simulated line with its link taken down.
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "panel/names.h"
#include "platform/runtime_elements.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

using Mark = PanelView::Mark;

class ValueMarksTest : public StationTest {
 protected:
  VarIn& field(int k) { return static_cast<VarIn&>(element("Sollwert", k)); }
  // The values the panel shows: the six fields, then the bound cams.
  std::vector<Element*> values() {
    std::vector<Element*> all;
    for (int k = 1; k <= 6; ++k) all.push_back(&field(k));
    for (int i = 1; i <= 35; ++i) {
      auto* cam = static_cast<VarOut*>(station_->panel()->element("MaPosition", i));
      if (cam && cam->visible() && !cam->variablenName().empty()) all.push_back(cam);
    }
    return all;
  }
  void linkDown(bool down) {
    station_->simulatedPlc()->setLinkDown(0, down);
    station_->pump();
  }
  Value plc(int k) { return station_->simulatedPlc()->plcValue(names::sollwert("M1", k)); }
};

TEST_F(ValueMarksTest, ValuesOfAnOfflinePlcAreDrawnStaleUntilItIsBack) {
  start();
  std::vector<Element*> shown = values();
  ASSERT_GT(shown.size(), 6u);  // the demo's M1 has cams
  QImage before = shot();
  for (Element* e : shown) EXPECT_FALSE(station_->view()->marked(*e, Mark::Stale)) << e->name();

  linkDown(true);
  QImage down = shot();
  for (Element* e : shown) {
    EXPECT_TRUE(station_->view()->marked(*e, Mark::Stale)) << e->name() << e->index();
    // Drawn over the element, whose own colours stay as the panel set them.
    QRect r = PanelView::pixels(*e);
    EXPECT_NE(down.copy(r), before.copy(r)) << e->name() << e->index();
  }
  EXPECT_EQ(field(1).foreColor(), 0u);

  linkDown(false);
  for (Element* e : shown) EXPECT_FALSE(station_->view()->marked(*e, Mark::Stale)) << e->name();
  // A new panel (another machine and back) is marked as its PLC is.
  linkDown(true);
  station_->selectMachine(2);
  waitFor([&] { return station_->panelsCreated() == 2; });
  EXPECT_FALSE(station_->view()->marked(field(1), Mark::Stale));  // M2 is online
  station_->selectMachine(1);
  waitFor([&] { return station_->panelsCreated() == 3; });
  EXPECT_TRUE(station_->view()->marked(field(1), Mark::Stale));
}

TEST_F(ValueMarksTest,
       SetValuesNotWrittenStayMarkedAreToldByFieldAndAreReadAgainWhenTheLinkIsBack) {
  start();
  const Value was = plc(1);
  linkDown(true);
  click(field(1));
  InputMaskWidget* mask = station_->view()->inputMask();
  ASSERT_TRUE(mask->isVisible());
  for (const char* k : {"1", "2", "3", "ok"}) click(mask->button(k));
  click(&station_->view()->footer()->key(10));

  // One box, in the station's language, by the fields' captions, with the reason.
  ASSERT_TRUE(waitFor([&] { return !messages_.empty(); }));
  ASSERT_EQ(messages_.size(), 1);
  const QString text = messages_[0];
  EXPECT_TRUE(text.startsWith(QStringLiteral("Sollwerte nicht an die SPS übertragen")))
      << text.toStdString();
  for (const char* row : {"Eingänge, Byte 1", "Ausgänge, Byte 2", "Merker, Byte 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row;
  EXPECT_TRUE(text.contains(QStringLiteral("offline: link interrupted"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromStdString(names::sollwert("M1", 1))));
  // The panel's flow as ever: the field back in black, the value still in it.
  EXPECT_EQ(field(1).foreColor(), 0u);
  EXPECT_EQ(field(1).Wert().toInt32(), 123);
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(station_->view()->marked(field(k), Mark::NotWritten));

  linkDown(false);
  // Read again: what the PLC holds, which nothing wrote since.
  EXPECT_EQ(plc(1), was);
  EXPECT_EQ(field(1).Wert(), was);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_FALSE(station_->view()->marked(field(k), Mark::NotWritten)) << k;
    EXPECT_EQ(field(k).Wert(), plc(k)) << k;
  }
}

// The three outcomes of a write as the station hears them from the channel:
// each field is marked as its own outcome, and reading it again clears both.
TEST_F(ValueMarksTest, AFieldNotConfirmedIsMarkedSoAndNotAsNotWritten) {
  start();
  struct Case {
    int field;
    const char* error;
    bool notWritten, notConfirmed;
  } cases[] = {
      {1, "", false, false},
      {2, "Writing failed: Illegal data address", true, false},
      {3, "not confirmed: no answer within the timeout; check the machine", false, true},
  };
  for (const Case& c : cases)
    station_->host().onWriteResult(names::sollwert("M1", c.field), Value::integer(5), c.error);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(station_->view()->marked(field(c.field), Mark::NotWritten), c.notWritten);
    EXPECT_EQ(station_->view()->marked(field(c.field), Mark::NotConfirmed), c.notConfirmed);
  }
  // Written after all: the mark of the doubt goes.
  station_->host().onWriteResult(names::sollwert("M1", 3), Value::integer(5), "");
  EXPECT_FALSE(station_->view()->marked(field(3), Mark::NotConfirmed));
  station_->host().onRead(names::sollwert("M1", 2), Value::integer(5));
  EXPECT_FALSE(station_->view()->marked(field(2), Mark::NotWritten));
}

TEST_F(ValueMarksTest, AnIdleFieldFollowsThePlcAndAnEditedOneWaitsForTheOperator) {
  start();
  // Another station writes a set value: the idle field shows it at once.
  station_->simulatedPlc()->write(names::sollwert("M1", 2), Value::integer(77));
  station_->pump();
  EXPECT_EQ(field(2).Wert().toInt32(), 77);

  // While an edit is pending the operator's values stay as typed.
  click(field(1));
  InputMaskWidget* mask = station_->view()->inputMask();
  for (const char* k : {"4", "2", "ok"}) click(mask->button(k));
  station_->simulatedPlc()->write(names::sollwert("M1", 1), Value::integer(99));
  station_->pump();
  EXPECT_EQ(field(1).Wert().toInt32(), 42);
  // Changed at the PLC meanwhile: OK asks first; nothing is written before
  // the answer, and a box closed without one keeps the PLC's value.
  click(&station_->view()->footer()->key(10));
  EXPECT_EQ(plc(1).toInt32(), 99);
  ASSERT_TRUE(waitFor([&] { return !station_->messages().holding(); }));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("99"))) << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("42"))) << messages_[0].toStdString();
  EXPECT_EQ(plc(1).toInt32(), 99);
  EXPECT_EQ(field(1).Wert().toInt32(), 99);
}

}  // namespace
}  // namespace morvantis::hmi::test
