/*
 * Checks how a Value converts to other types and which failure code results when it cannot. A
 * table of cases feeds one parameterised test: convert calls the conversion that a case asks for
 * and renders the result as text, and the test compares either that text or the code of the thrown
 * Failure. Working in text lets one table serve integers, floating-point numbers, strings and
 * Booleans. Separate tests cover numeric comparison, the choice of integer kind and array access.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace morvantis {
namespace {

enum class To { Int16, Byte, Double, Single, String, Bool };

struct Case {
  const char* what;
  Value in;
  To to;
  // A null pointer and an empty string differ here: "" is a valid expected result, as for an empty
  // Value converted to a string.
  const char* expected;  // the result as text, or nullptr for "fails"
  int code = 0;          // the failure's code when it fails
};

// Lets a Failure from the conversion pass through to the caller. Singles need their own formatter,
// so that 0.8 prints as "0.8" and not with the extra digits it has when widened to a double.
std::string convert(const Value& v, To to) {
  switch (to) {
    case To::Int16:
      return std::to_string(v.toInt16());
    case To::Byte:
      return std::to_string(v.toByte());
    case To::Double:
      return numberText(v.toDouble());
    case To::Single:
      return singleText(v.toSingle());
    case To::String:
      return v.toString();
    case To::Bool:
      return v.toBool() ? "True" : "False";
  }
  return {};
}

// GoogleTest finds this overload by argument-dependent lookup and prints the description in place
// of the raw bytes of the case.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class ValueConversion : public testing::TestWithParam<Case> {};

TEST_P(ValueConversion, ConvertsOrFails) {
  const Case& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(convert(c.in, c.to), c.expected) << c.what;
  } else {
    try {
      convert(c.in, c.to);
      // Records a failure without throwing, so the handler below, which takes only Failure, does
      // not swallow it.
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.code, c.code) << c.what;
    }
  }
}

using namespace failures;
INSTANTIATE_TEST_SUITE_P(
    Table, ValueConversion,
    testing::Values(Case{"half rounds to even (down)", Value::number(2.5), To::Int16, "2"},
                    Case{"half rounds to even (up)", Value::number(3.5), To::Int16, "4"},
                    Case{"negative half to even", Value::number(-2.5), To::Int16, "-2"},
                    Case{"above half rounds up", Value::number(2.51), To::Int16, "3"},
                    Case{"16-bit top", Value::number(32767.4), To::Int16, "32767"},
                    Case{"16-bit overflow", Value::number(32767.5), To::Int16, nullptr, kOverflow},
                    Case{"16-bit bottom", Value::long32(-32768), To::Int16, "-32768"},
                    Case{"16-bit underflow", Value::long32(-32769), To::Int16, nullptr, kOverflow},
                    Case{"number text", Value(" 12 "), To::Int16, "12"},
                    Case{"text that is no number", Value("abc"), To::Int16, nullptr, kTypeMismatch},
                    Case{"empty is zero", Value(), To::Int16, "0"},
                    Case{"True is -1", Value::boolean(true), To::Int16, "-1"},
                    Case{"Null fails", Value::null(), To::Int16, nullptr, kInvalidNull},
                    Case{"array fails", Value::array({1}), To::Int16, nullptr, kTypeMismatch},
                    Case{"byte top", Value::number(255.4), To::Byte, "255"},
                    Case{"byte overflow", Value::integer(256), To::Byte, nullptr, kOverflow},
                    Case{"byte below zero", Value::integer(-1), To::Byte, nullptr, kOverflow},
                    Case{"byte half to even", Value::number(0.5), To::Byte, "0"},
                    Case{"double from text", Value("1.5"), To::Double, "1.5"},
                    Case{"single precision", Value::number(0.8), To::Single, "0.8"},
                    Case{"single overflow", Value::number(1e39), To::Single, nullptr, kOverflow},
                    Case{"integer text", Value::integer(4660), To::String, "4660"},
                    Case{"shortest double", Value::number(0.1), To::String, "0.1"},
                    Case{"no exponent for whole", Value::number(8050.78125), To::String,
                         "8050.78125"},
                    Case{"single keeps its precision", Value::single(0.8f), To::String, "0.8"},
                    Case{"no exponent for a large whole", Value::number(100000), To::String, "100000"},
        Case{"no exponent for a small part", Value::number(0.00025), To::String, "0.00025"},
        Case{"exponent far outside", Value::number(1e20), To::String, "1e+20"},
        Case{"Boolean text", Value::boolean(false), To::String, "False"},
                    Case{"empty text", Value(), To::String, ""},
                    Case{"non-zero is true", Value::number(0.5), To::Bool, "True"},
                    Case{"zero is false", Value::integer(0), To::Bool, "False"},
                    Case{"empty is false", Value(), To::Bool, "False"},
                    Case{"text True", Value("true"), To::Bool, "True"},
                    Case{"text False", Value("False"), To::Bool, "False"},
                    Case{"number text", Value("1"), To::Bool, "True"},
                    Case{"other text fails", Value("yes"), To::Bool, nullptr, kTypeMismatch},
                    Case{"array fails", Value::array({}), To::Bool, nullptr, kTypeMismatch}));

TEST(Value, BooleansAreMinusOneAndZero) {
  EXPECT_TRUE(Value::boolean(true).equalsNumber(-1));
  EXPECT_FALSE(Value::integer(1).equalsNumber(-1));
  EXPECT_TRUE(Value().equalsNumber(0));
  // 40000 is above 32767, the 16-bit top, so whole picks the Long kind; -1 fits and stays an
  // Integer.
  EXPECT_EQ(Value::whole(40000).kind(), Value::Kind::Long);
  EXPECT_EQ(Value::whole(-1).kind(), Value::Kind::Integer);
}

TEST(Value, ArrayElementsFromZero) {
  Value a = Value::array({7, 8});
  EXPECT_EQ(a.element(0), 7);
  EXPECT_EQ(a.element(1), 8);
  try {
    // Index 2 equals the element count and is the first one out of bounds.
    a.element(2);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.code, kIndexOutOfBounds);
  }
}

}  // namespace
}  // namespace morvantis
