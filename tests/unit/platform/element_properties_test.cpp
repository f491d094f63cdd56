/*
 * Exercises access to control properties by name, as opposed to the typed setters and getters. A
 * write goes through setProperty, which answers false for a property that is absent or read-only
 * and throws a Failure for a value of the wrong kind; a read goes through property, which gives an
 * empty optional when there is nothing to read. The revision counter ties the two together: an
 * accepted write must raise it, while a refused write or a plain read must leave it alone.
 */
#include <gtest/gtest.h>

#include "controls/footer.h"
#include "platform/element.h"
#include "platform/failure.h"
#include "runtime/language.h"

namespace morvantis {
namespace {

std::string text(const std::optional<Property>& p) {
  if (!p) return "<none>";
  if (const auto* v = std::get_if<Value>(&*p)) return v->toString();
  if (const auto* s = std::get_if<BorderStyle>(&*p)) return "style " + std::to_string(int(*s));
  return "<other>";
}

struct Fixture {
  // Declared ahead of footer, which is constructed from it.
  LanguageTexts texts;
  Label label{"PosBeschrLab", 3};
  Shape shape{"Rahmen"};
  morvantis::Timer timer{"Timer"};
  FooterControl footer{texts};

  Element& byName(std::string_view n) {
    if (n == "label") return label;
    if (n == "shape") return shape;
    if (n == "timer") return timer;
    // An unknown name also ends here, so a misspelt element in the table is tested as the footer.
    return footer;
  }
};

struct Write {
  const char* element;
  const char* property;
  int key;
  Property value;
  const char* readBack;  // nullptr: the write is refused (read-only or absent)
};

TEST(ElementProperties, WritesByNameReachTheSetterAndReadBackThroughTheGetter) {
  const Write writes[] = {
      {"label", "Caption", 0, Value("3="), "3="},
      {"label", "ForeColor", 0, Value::long32(0x00FF00), "65280"},
      {"label", "Left", 0, Value::integer(765), "765"},
      {"label", "FontSize", 0, Value::integer(10), "10"},
      {"label", "FontName", 0, Value("Arial"), nullptr},  // hosts only read it
      {"shape", "BorderStyle", 0, BorderStyle::Dot, "style 1"},
      {"shape", "BorderWidth", 0, Value::integer(3), nullptr},
      {"timer", "Interval", 0, Value::integer(100), "100"},
      {"timer", "Left", 0, Value::integer(1), nullptr},  // a timer has no place
      {"footer", "TasteText", 10, Value::integer(36), "36"},
      {"footer", "TasteFarbe", 11, Value::long32(0xFF), "255"},
      {"footer", "TasteText", 12, Value::integer(1), nullptr},  // keys are 1..11
      {"footer", "Caption", 0, Value("x"), nullptr},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(std::string(w.element) + "." + w.property + "(" + std::to_string(w.key) + ")");
    // A new fixture for each row keeps an earlier write from changing the revision or the value
    // read back.
    Fixture f;
    Element& e = f.byName(w.element);
    std::uint64_t before = e.revision();
    EXPECT_EQ(e.setProperty(w.property, w.value, w.key), w.readBack != nullptr);
    if (!w.readBack) {
      EXPECT_EQ(e.revision(), before);
      continue;
    }
    EXPECT_GT(e.revision(), before);
    EXPECT_EQ(text(e.property(w.property, w.key)), w.readBack);
  }
}

TEST(ElementProperties, ReadsWhatTheTypedGettersHold) {
  Fixture f;
  f.label.setCaption("7=");
  f.label.setGeometry(765, 9435, 780, 480);
  f.footer.setTasteBild(4, "Bilder\\Grenzen.bmp");
  EXPECT_EQ(text(f.label.property("Caption")), "7=");
  EXPECT_EQ(text(f.label.property("Top")), "9435");
  // 12632256 is 0xC0C0C0, the label's colour before anything sets it.
  EXPECT_EQ(text(f.label.property("BackColor")), "12632256");
  EXPECT_EQ(text(f.label.property("FontName")), "Lucida Sans Unicode");
  EXPECT_EQ(text(f.footer.property("TasteBild", 4)), "Bilder\\Grenzen.bmp");
  EXPECT_EQ(text(f.footer.property("Visible", 4)), "True");
  EXPECT_EQ(text(f.shape.property("Caption")), "<none>");
  EXPECT_EQ(text(f.timer.property("FontSize")), "<none>");
  // Key 0 lies below the footer's first key, 1, so the read finds nothing instead of failing.
  EXPECT_EQ(text(f.footer.property("TasteBild", 0)), "<none>");
}

TEST(ElementProperties, AWriteOfTheWrongKindIsATypeMismatch) {
  Fixture f;
  try {
    f.label.setProperty("Caption", BorderStyle::Dot);
    // Reached only when no exception came; without it a silently accepted write would pass the
    // test.
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.code, failures::kTypeMismatch);
  }
  EXPECT_THROW(f.timer.setProperty("Interval", Value("many")), Failure);
  // The failed conversion must leave the interval at its initial 0.
  EXPECT_EQ(text(f.timer.property("Interval")), "0");
}

TEST(ElementProperties, ReadingAFontIsNoChange) {
  Fixture f;
  // Through the base reference, so that the reads and the write use Element's own interface.
  Element& e = f.label;
  std::uint64_t before = e.revision();
  EXPECT_EQ(e.font().size, 12);
  EXPECT_EQ(e.revision(), before);
  e.setFontSize(8);
  EXPECT_GT(e.revision(), before);
  EXPECT_EQ(e.font().size, 8);
  EXPECT_THROW(f.shape.setFontSize(8), Failure);
}

}  // namespace
}  // namespace morvantis
