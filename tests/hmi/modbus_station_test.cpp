// The station against a pymodbus server: what the operator sees while the
// PLC is stopped, when it is back, and when its set value changes there,
// also while the operator edits; what the keypad lets through for its tags.
#include <QAbstractButton>
#include <fstream>
#include <regex>
#include <sstream>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/touch_dialog.h"
#include "panel/names.h"
#include "platform/runtime_elements.h"
#include "station_fixture.h"
#include "tests/modbus/other_client.h"
#include "tests/modbus/server_process.h"

namespace morvantis::hmi::test {
namespace {

using Mark = PanelView::Mark;
using morvantis::testing::ServerProcess;

class ModbusStationTest : public StationTest {
 protected:
  // Its PLCs are real servers, polled in real time.
  ModbusStationTest() { stationClock_ = &Clock::real(); }
  VarIn& field(int k) { return static_cast<VarIn&>(element("Sollwert", k)); }
  int shown(int k) {
    Value v = field(k).Wert();
    return v.isNumeric() ? v.toInt32() : -1;
  }
  // The example map on the test's servers, with short reconnect waits.
  void startOn(ServerProcess& m1, ServerProcess& m2) {
    std::ifstream in(MORVANTIS_EXAMPLE_MAP);
    std::stringstream text;
    text << in.rdbuf();
    std::string map = std::regex_replace(text.str(), std::regex("\"port\": 1502"),
                                         "\"port\": " + std::to_string(m1.port()));
    map = std::regex_replace(map, std::regex("\"port\": 1503"),
                             "\"port\": " + std::to_string(m2.port()));
    map = std::regex_replace(map, std::regex("\"reconnect_max_ms\": \\d+"),
                             "\"reconnect_max_ms\": 200");
    std::ofstream(dir_ / "map.json") << map;
    start([&](Project& p) {
      p.simulated = false;
      p.channelFile = (dir_ / "map.json").string();
    });
  }
  // The set value of field k as the station last heard it from the PLC.
  int heard(int k) {
    Value v = station_->host().store().held(names::sollwert("M1", k));
    return v.isNumeric() ? v.toInt32() : -1;
  }
  InputMaskWidget* open(int k) {
    click(field(k));
    InputMaskWidget* mask = station_->view()->inputMask();
    EXPECT_TRUE(mask && mask->isVisible());
    return mask;
  }
  // The operator types `keys` for field k and closes the keypad with OK.
  void edit(int k, const QString& keys) {
    InputMaskWidget* mask = open(k);
    mask->pressKey("clear");
    for (QChar c : keys) mask->pressKey(QString(c));
    mask->pressKey("ok");
    QApplication::processEvents();
    EXPECT_FALSE(mask->isVisible()) << mask->notice().toStdString();
  }
  void pressOk() { click(&station_->view()->footer()->key(10)); }
  QString text(const char* key) const {
    return QString::fromStdString(station_->host().texts().text(std::string("@Controls.") + key));
  }
  // Another station on the same PLC, on a link of its own.
  static void otherStationWrites(ServerProcess& plc, int address, int value) {
    EXPECT_EQ(morvantis::testing::writeHoldingRegister(plc.port(), address, value), "");
  }
};

TEST_F(ModbusStationTest, StoppedPlcMarksItsValuesStaleAndItsReturnReadsTheFieldsAgain) {
  ServerProcess m1(200), m2(200);
  m1.set("hr", 10, {100, 50, 60, 20, 120, 10});
  startOn(m1, m2);
  // The first poll brings the set values into the idle fields.
  ASSERT_TRUE(waitFor([&] { return shown(1) == 100; })) << shown(1);
  EXPECT_FALSE(station_->view()->marked(field(1), Mark::Stale));

  m1.down();
  ASSERT_TRUE(waitFor([&] { return station_->view()->marked(field(1), Mark::Stale); }));
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(station_->view()->marked(field(k), Mark::Stale)) << k;
  EXPECT_FALSE(station_->machineLinks().at(0).online);

  m1.set("hr", 11, {77});
  m1.up();
  ASSERT_TRUE(waitFor([&] { return !station_->view()->marked(field(1), Mark::Stale); }));
  EXPECT_TRUE(waitFor([&] { return shown(2) == 77; })) << shown(2);
  // A change at the PLC reaches the idle field with the next poll.
  m1.set("hr", 14, {33});
  EXPECT_TRUE(waitFor([&] { return shown(5) == 33; }));
  EXPECT_TRUE(m1.writes().empty());
}

TEST_F(ModbusStationTest, WhileAnEditIsPendingAnUntouchedFieldFollowsAndOkWritesThePlcsValue) {
  ServerProcess m1(200), m2(200);
  m1.set("hr", 10, {100, 50, 60, 20, 120, 10});
  startOn(m1, m2);
  ASSERT_TRUE(waitFor([&] { return shown(2) == 50; })) << shown(2);
  edit(1, "42");
  otherStationWrites(m1, 11, 77);
  // Field 2 follows although a change waits for OK; field 1 keeps what was typed.
  ASSERT_TRUE(waitFor([&] { return shown(2) == 77; })) << shown(2);
  EXPECT_EQ(shown(1), 42);

  pressOk();
  // No question: nobody else changed field 1. All six arrive, field 2 with the PLC's 77.
  EXPECT_TRUE(messages_.empty()) << messages_.join('|').toStdString();
  EXPECT_EQ(m1.writes(), (std::vector<std::string>{"hr 11 77", "hr 10 42", "hr 11 77", "hr 12 60",
                                                   "hr 13 20", "hr 14 120", "hr 15 10"}));
  EXPECT_EQ(m1.get("hr", 10, 6), (std::vector<int>{42, 77, 60, 20, 120, 10}));
}

TEST_F(ModbusStationTest, AnEditedFieldChangedAtThePlcMeanwhileIsAskedAboutBeforeOkWrites) {
  ServerProcess m1(200), m2(200);
  m1.set("hr", 10, {100, 50, 60, 20, 120, 10});
  startOn(m1, m2);
  ASSERT_TRUE(waitFor([&] { return shown(1) == 100; })) << shown(1);
  // The test answers the question itself.
  closer_.stop();
  struct Case {
    const char* answer;
    int typed, plc, written;
  } cases[] = {
      {"write_mine", 42, 91, 42},
      {"keep_plc", 43, 92, 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    edit(1, QString::number(c.typed));
    otherStationWrites(m1, 10, c.plc);
    ASSERT_TRUE(waitFor([&] { return heard(1) == c.plc; })) << heard(1);
    EXPECT_EQ(shown(1), c.typed);  // the edited field waits for the operator
    const std::size_t before = m1.writes().size();

    pressOk();
    TouchDialog* box = station_->messages().box();
    ASSERT_TRUE(box);
    // By the field's captions, with both values; nothing written before the answer.
    const QString asked = box->text();
    EXPECT_TRUE(asked.contains(QString::fromUtf8("Eingänge, Byte 1"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QString::number(c.plc))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QString::number(c.typed))) << asked.toStdString();
    EXPECT_EQ(m1.writes().size(), before);
    EXPECT_TRUE(station_->messages().holding());

    QAbstractButton* button = nullptr;
    for (QPushButton* b : box->keys())
      if (b->text() == text(c.answer)) button = b;
    ASSERT_TRUE(button) << c.answer;
    button->click();
    QApplication::processEvents();
    EXPECT_FALSE(station_->messages().holding());
    EXPECT_EQ(shown(1), c.written);
    // The six-value write as ever, field 1 with the answer.
    std::vector<std::string> all = m1.writes();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<std::string>{"hr 10 " + std::to_string(c.written), "hr 11 50",
                                        "hr 12 60", "hr 13 20", "hr 14 120", "hr 15 10"}));
    EXPECT_EQ(m1.get("hr", 10, 1), std::vector<int>{c.written});
  }
}

TEST_F(ModbusStationTest, AFieldOfAUint8TagRefusesWhatTheTagCannotHold) {
  ServerProcess m1(200), m2(200);
  m1.set("hr", 10, {100, 50, 60, 20, 120, 10});
  startOn(m1, m2);
  ASSERT_TRUE(waitFor([&] { return shown(1) == 100; })) << shown(1);
  TagRange range = station_->host().typeOf(names::sollwert("M1", 1));
  EXPECT_TRUE(range.known && range.integer);
  EXPECT_EQ(range.max, 255);
  struct Case {
    const char* keys;
    QString typed;
  } cases[] = {
      {"50.7", "507"},  // the point is refused, 507 is typed on
      {"256", "256"},
      {"5-", "-5"},
  };
  InputMaskWidget* mask = open(1);
  EXPECT_FALSE(mask->button(".")->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    mask->pressKey("clear");
    for (QChar k : QString(c.keys)) {
      mask->pressKey(QString(k));
      if (k == '.') {
        EXPECT_EQ(mask->notice(), text("whole"));
      }
    }
    EXPECT_EQ(mask->typed(), c.typed);
    mask->pressKey("ok");
    QApplication::processEvents();
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(mask->notice(), text("range").arg("0", "255"));
    EXPECT_EQ(shown(1), 100);
  }
  mask->pressKey("esc");
  QApplication::processEvents();
  EXPECT_TRUE(m1.writes().empty());
  EXPECT_EQ(m1.get("hr", 10, 1), std::vector<int>{100});
}

}  // namespace
}  // namespace morvantis::hmi::test
