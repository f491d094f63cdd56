/*
 * Exercises three operator controls made by a StandardHost without a panel around them: the input
 * mask, the limit input field and the footer keys. Each test sets properties, acts as the operator
 * through calls such as type(), edit() or press(), and then compares the values read back with
 * what the callbacks recorded. The callbacks are set before the action, since the counts start
 * from zero there. Values outside their limits are pulled in, while a minimum above the maximum is
 * refused.
 */
#include <gtest/gtest.h>

#include "hostkit/standard_host.h"
#include "platform/failure.h"

namespace morvantis {
namespace {

// Limits are texts, as the field takes them, so a row can also hold an empty limit or one that is
// no number; neither bounds the value.
struct InputMaskCase {
  const char* what;
  const char* lower;
  const char* upper;
  Value before;
  Value typed;
  Value after;
  bool changed;
};

// googletest finds this by argument lookup and prints the row's name for a failing case instead of
// its bytes.
void PrintTo(const InputMaskCase& c, std::ostream* os) {
  *os << c.what;
}

class InputMaskEditing : public testing::TestWithParam<InputMaskCase> {};

// A change is judged after clamping: with limits 0 to 5 and an old value of 5, typing 9 gives 5
// again, so no change is raised and the colour stays.
TEST_P(InputMaskEditing, KeepsTheValueWithinTheFieldsLimitsAndMarksChanges) {
  const InputMaskCase& c = GetParam();
  StandardHost host({}, Clock::real());
  auto field = host.createVarIn("Sollwert", 1);
  field->setVariablenName("Ch-1.intern_v<.i1_01>");
  field->setUntergrenze(c.lower);
  field->setObergrenze(c.upper);
  field->setWert(c.before);
  auto mask = host.createInputMask();
  int changes = 0, finished = 0;
  mask->onEingabeAenderung = [&] { ++changes; };
  mask->onEingabefertig = [&] { ++finished; };
  // The mask edits the field it is given, so value and colour are read from the field below.
  mask->setEingabefeld(field.get());

  mask->type(c.typed);
  EXPECT_EQ(field->Wert().toDouble(), c.after.toDouble());
  EXPECT_EQ(changes, c.changed ? 1 : 0);
  EXPECT_EQ(field->foreColor(), c.changed ? 0x008000u : 0u);
  mask->enter();
  // Enter reports the end of the input whether or not the value changed.
  EXPECT_EQ(finished, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputMaskEditing,
    testing::Values(InputMaskCase{"within", "0", "255", Value::integer(1), Value::integer(7),
                                  Value::integer(7), true},
                    InputMaskCase{"above", "0", "100", Value::integer(1), Value::integer(300),
                                  Value::integer(100), true},
                    InputMaskCase{"below", "10", "100", Value::integer(50), Value::integer(3),
                                  Value::integer(10), true},
                    InputMaskCase{"same value", "0", "255", Value::integer(7), Value::number(7),
                                  Value::integer(7), false},
                    InputMaskCase{"clamped to the old value", "0", "5", Value::integer(5),
                                  Value::integer(9), Value::integer(5), false},
                    InputMaskCase{"empty limit does not bound", "", "", Value::integer(0),
                                  Value::integer(-40), Value::integer(-40), true},
                    InputMaskCase{"limit that is no number", "x", "y", Value::integer(0),
                                  Value::integer(1000), Value::integer(1000), true}));

// An edit takes minimum, maximum and pass together; std::nullopt leaves the one in its place as it
// was.
TEST(IniInputField, KeepsLimitsWithinTheAbsoluteBoundsAndRefusesMinAboveMax) {
  StandardHost host({}, Clock::real());
  std::vector<std::string> focus;
  Subscription heard = host.onFocus.listen([&](Element& e) { focus.push_back(e.displayName()); });
  auto ini = host.createIniInput();
  int lost = 0, done = 0;
  ini->onLostFocus = [&] { ++lost; };
  ini->onEingabeFertig = [&] { ++done; };
  ini->setAbsMin(0);
  ini->setAbsMax(100);
  ini->setMin(10);
  ini->setMax(20);

  // -5 and 500 are pulled to the absolute bounds 0 and 100, not to the earlier limits 10 and 20.
  ini->edit(-5, 500, std::int16_t{4});
  EXPECT_EQ(ini->Min(), 0);
  EXPECT_EQ(ini->Max(), 100);
  EXPECT_EQ(ini->Pass(), 4);

  ini->edit(60, 50, std::nullopt);  // refused as a whole
  EXPECT_EQ(ini->Min(), 0);
  EXPECT_EQ(ini->Max(), 100);

  // 30 is checked against the minimum kept from before, 0, and accepted.
  ini->edit(std::nullopt, 30, std::nullopt);
  EXPECT_EQ(ini->Max(), 30);

  ini->blur();  // not focused: nothing to lose
  EXPECT_EQ(lost, 0);
  ini->SetFocus();
  EXPECT_EQ(focus, std::vector<std::string>{"IniEingabe"});
  ini->blur();
  EXPECT_EQ(lost, 1);
  ini->enter();
  EXPECT_EQ(done, 1);
}

// A key starts grey and disabled, and a press counts once the key is enabled.
TEST(Footer, ReadsBackWhatWasWrittenAndRaisesOnlyEnabledKeys) {
  StandardHost host({}, Clock::real());
  host.texts().setText("1201", "Start");
  auto footer = host.createFooter();
  std::vector<int> pressed;
  footer->onTasteClick = [&](std::int16_t k) { pressed.push_back(k); };

  EXPECT_EQ(footer->TasteFarbeAktuell(4), 0xC0C0C0u);
  EXPECT_FALSE(footer->TasteFreigabe(1));
  footer->setTasteFarbe(4, 0x00FF00);
  EXPECT_EQ(footer->TasteFarbeAktuell(4), 0x00FF00u);
  // The key is given a text number; the caption comes from the host's texts, where 1201 was set
  // above.
  footer->setTasteText(1, 1201);
  EXPECT_EQ(footer->tasteBeschriftung(1), "Start");

  footer->press(1);  // disabled
  footer->setTasteFreigabe(1, true);
  footer->press(1);
  footer->press(12);  // no such key
  // One entry for three presses: the disabled key and the number 12 are passed over without an
  // error.
  EXPECT_EQ(pressed, std::vector<int>{1});
  // Setting a property is stricter than pressing: a key number outside the footer throws.
  EXPECT_THROW(footer->setTasteBild(0, "x"), Failure);
}

}  // namespace
}  // namespace morvantis
