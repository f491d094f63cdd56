// The keypad checks what the operator types against what the field's PLC
// variable can hold, and tells a clamp to the field's limits before it closes.
#include <QPushButton>
#include <iostream>
#include <map>
#include "hosts/hmi/footer_widget.h"

#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/numeric_keypad.h"
#include "hosts/hmi/touch_size.h"
#include "panel/names.h"
#include "platform/runtime_elements.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

class KeypadTest : public StationTest {
 protected:
  InputMaskWidget* open(int field) {
    click(element("Sollwert", field));
    InputMaskWidget* mask = station_->view()->inputMask();
    EXPECT_TRUE(mask->isVisible());
    return mask;
  }
  void type(InputMaskWidget* mask, const QString& keys) {
    for (QChar c : keys) mask->pressKey(QString(c));
    QApplication::processEvents();
  }
  QString text(const char* key) const {
    return QString::fromStdString(station_->host().texts().text(std::string("@Controls.") + key));
  }
  Value plc(int k) { return station_->simulatedPlc()->plcValue(names::sollwert("M1", k)); }
};

// The simulated PLC holds 16-bit integers.
TEST_F(KeypadTest, AnIntegerFieldTakesNoDecimalPointAndRefusesWhatItsTagCannotHold) {
  start();
  EXPECT_EQ(station_->host().typeOf(names::sollwert("M1", 1)).integer, true);
  struct Case {
    const char* keys;
    QString typed;
    QString notice;
  } cases[] = {
      {"50.7", "507", text("whole")},  // the point is refused, and 507 is typed on
      {"40000", "40000", text("range").arg("-32768", "32767")},
      {"-40000", "-40000", text("range").arg("-32768", "32767")},
  };
  InputMaskWidget* mask = open(1);
  EXPECT_FALSE(mask->button(".")->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    mask->pressKey("clear");
    int dot = QString(c.keys).indexOf('.');
    type(mask, QString(c.keys).left(dot < 0 ? 99 : dot + 1));
    if (dot >= 0) {
      EXPECT_EQ(mask->notice(), c.notice);
      EXPECT_FALSE(mask->typed().contains('.'));
      type(mask, QString(c.keys).mid(dot + 1));
      EXPECT_EQ(mask->typed(), c.typed);
      continue;
    }
    EXPECT_EQ(mask->typed(), c.typed);
    mask->pressKey("ok");
    QApplication::processEvents();
    EXPECT_TRUE(mask->isVisible());  // refused: the keypad stays open
    EXPECT_EQ(mask->notice(), c.notice);
    EXPECT_NE(static_cast<VarIn&>(element("Sollwert", 1)).Wert().toString(), c.typed.toStdString());
  }
  EXPECT_TRUE(text("range").contains("%1"));
}

TEST_F(KeypadTest, AClampToALimitIsToldBeforeTheKeypadCloses) {
  start();
  auto& field = static_cast<VarIn&>(element("Sollwert", 1));
  ASSERT_EQ(field.Obergrenze(), "200");
  ASSERT_FALSE(field.Untergrenze().empty());
  InputMaskWidget* mask = open(1);
  type(mask, "250");
  mask->pressKey("ok");
  QApplication::processEvents();
  EXPECT_TRUE(mask->isVisible());
  EXPECT_EQ(mask->notice(), text("clamped_max").arg("200"));
  EXPECT_EQ(mask->notice(), "max 200");
  EXPECT_EQ(field.Wert().toInt32(), 200);
  mask->settle();
  QApplication::processEvents();
  EXPECT_FALSE(mask->isVisible());

  // Below Min the other limit is told; any key closes the keypad at once.
  std::string lo = field.Untergrenze();
  mask = open(1);
  mask->pressKey("clear");
  type(mask, "5-");
  mask->pressKey("ok");
  QApplication::processEvents();
  EXPECT_EQ(mask->notice(), text("clamped_min").arg(QString::fromStdString(lo)));
  mask->pressKey("7");
  QApplication::processEvents();
  EXPECT_FALSE(mask->isVisible());
  EXPECT_EQ(field.Wert().toString(), lo);

  // Within the limits the keypad closes without a word.
  mask = open(1);
  type(mask, "123");
  mask->pressKey("ok");
  QApplication::processEvents();
  EXPECT_FALSE(mask->isVisible());
  EXPECT_TRUE(mask->notice().isEmpty());
  click(&station_->view()->footer()->key(10));
  EXPECT_EQ(plc(1).toInt32(), 123);
}

// Places of the keypad's keys in the station's window.
std::map<QString, QRect> keyPlaces(InputMaskWidget* mask, QWidget* window) {
  std::map<QString, QRect> out;
  for (const auto& row : NumericKeypad::valueRows())
    for (const QString& k : row)
      if (QPushButton* b = mask->button(k))
        out[k] = QRect(b->mapTo(window, QPoint(0, 0)), b->size());
  return out;
}

// A refused value's notice stands in room kept for it: no key moves.
TEST_F(KeypadTest, ARefusalMovesNoKey) {
  start();
  InputMaskWidget* mask = open(1);
  QApplication::processEvents();
  const auto before = keyPlaces(mask, station_.get());
  type(mask, "40000");
  mask->pressKey("ok");
  QApplication::processEvents();
  ASSERT_FALSE(mask->notice().isEmpty());
  EXPECT_EQ(keyPlaces(mask, station_.get()), before);
}

// The limit dialog's keys are the set-value keypad's, whatever strip the
// panel gives the dialog, within the window at every width; a refusal moves
// no key and no limit entry.
TEST_F(KeypadTest, TheLimitDialogHasTheKeypadsSizeAndARefusalMovesNoKey) {
  using Entry = IniInputWidget::Entry;
  struct Case {
    int width, target;
  } cases[] = {{800, 32}, {1024, 41}, {1280, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    station_.reset();
    start([&](Project& p) {
      p.screenWidth = c.width;
      p.language = "en";
    });
    click(&station_->view()->footer()->key(4));
    click(element("Sollwert", 2));
    IniInputWidget* ini = station_->view()->iniInput();
    ASSERT_TRUE(ini->isVisible());
    QApplication::processEvents();
    ASSERT_EQ(touchTarget(ini), c.target);
    auto places = [&] {
      std::map<QString, QRect> out;
      for (const auto& row : NumericKeypad::valueRows())
        for (const QString& k : row)
          if (QPushButton* b = ini->button(k))
            out[k] = QRect(b->mapTo(station_.get(), QPoint(0, 0)), b->size());
      for (Entry e : {Entry::Min, Entry::Max, Entry::Pass})
        out[QStringLiteral("entry %1").arg(int(e))] = QRect(
            ini->entryButton(e)->mapTo(station_.get(), QPoint(0, 0)), ini->entryButton(e)->size());
      return out;
    };
    const auto before = places();
    const QRect window = station_->rect();
    QSize least(1 << 20, 1 << 20);
    for (const auto& [k, r] : before)
      if (!k.startsWith(QStringLiteral("entry"))) least = least.boundedTo(r.size());
    std::cout << "limit keys at " << c.width << ": at least " << least.width() << "x"
              << least.height() << " px\n";
    for (const auto& [k, r] : before) {
      EXPECT_GE(std::min(r.width(), r.height()), c.target) << k.toStdString();
      EXPECT_TRUE(window.contains(r)) << k.toStdString();
      if (k.startsWith(QStringLiteral("entry"))) continue;
      EXPECT_GE(r.width(), keypadKey(ini).width()) << k.toStdString();
      EXPECT_GE(r.height(), keypadKey(ini).height()) << k.toStdString();
    }
    click(ini->entryButton(Entry::Min));
    for (QChar k : QStringLiteral("300")) click(ini->button(QString(k)));
    click(&ini->okButton());
    ASSERT_FALSE(ini->notice().isEmpty());
    EXPECT_EQ(places(), before);
    click(ini->button("esc"));
  }
}

// Numeric keys keep calculator order where the station reads right to
// left: 7 8 9 from the left, as on every keypad a setter has used.
TEST_F(KeypadTest, KeypadsKeepCalculatorOrderInArabic) {
  start([](Project& p) { p.language = "ar"; });
  ASSERT_EQ(station_->layoutDirection(), Qt::RightToLeft);
  InputMaskWidget* mask = open(1);
  QApplication::processEvents();
  auto x = [&](const char* k) { return mask->button(k)->mapTo(station_.get(), QPoint(0, 0)).x(); };
  EXPECT_LT(x("7"), x("8"));
  EXPECT_LT(x("8"), x("9"));
  EXPECT_LT(x("1"), x("3"));
  EXPECT_LT(x("-"), x("."));
}

}  // namespace
}  // namespace morvantis::hmi::test
