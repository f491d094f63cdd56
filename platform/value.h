#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvantis {

// The runtime's dynamic value: what every variable, field and column holds.
// Conversions throw a Failure where the runtime would fail (overflow, type
// mismatch, invalid use of Null); Booleans are 16-bit, True -1 and False 0.
class Value {
 public:
  enum class Kind { Empty, Null, Integer, Long, Single, Double, Boolean, String, Array };

  Value() = default;
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}

  static Value integer(std::int16_t v) { return Value(Data(std::in_place_index<2>, v)); }
  static Value long32(std::int32_t v) { return Value(Data(std::in_place_index<3>, v)); }
  static Value single(float v) { return Value(Data(std::in_place_index<4>, v)); }
  static Value number(double v) { return Value(Data(std::in_place_index<5>, v)); }
  static Value boolean(bool v) { return Value(Data(std::in_place_index<6>, v)); }
  static Value array(std::vector<double> v) {
    return Value(Data(std::in_place_index<8>, std::move(v)));
  }
  static Value null() { return Value(Data(std::in_place_index<1>, NullTag{})); }
  // The smallest integer kind that holds v: Integer when 16 bits suffice, else Long.
  static Value whole(std::int64_t v);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isEmpty() const { return kind() == Kind::Empty; }
  bool isNull() const { return kind() == Kind::Null; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  // A number or a Boolean (the kinds that take part in arithmetic as they are).
  bool isNumeric() const;

  std::int16_t toInt16() const;  // round half to even; out of range is an overflow
  std::uint8_t toByte() const;   // 0..255, same rounding
  std::int32_t toInt32() const;
  double toDouble() const;
  float toSingle() const;  // overflow beyond the single range
  std::string toString() const;
  bool toBool() const;

  // The array's elements; a value that is no array is a type mismatch.
  const std::vector<double>& elements() const;
  // Element i of an array, indexed from 0; outside the array is an index failure.
  double element(std::size_t i) const;

  // Numeric comparison as the runtime makes it (`If flag = True`): Empty is 0,
  // a number text compares as its number, other texts are unequal.
  bool equalsNumber(double n) const;

  // Same kind and same content: what the runtime uses to tell a change.
  bool operator==(const Value& o) const { return data_ == o.data_; }

 private:
  struct NullTag {
    bool operator==(const NullTag&) const { return true; }
  };
  using Data = std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, float, double,
                            bool, std::string, std::vector<double>>;
  explicit Value(Data d) : data_(std::move(d)) {}
  Data data_;
};

// The standard number-to-text forms: shortest text that reads back as the
// same number of its own precision, '.' as decimal separator, no grouping.
std::string numberText(double v);
std::string singleText(float v);

// Names compare without regard to case over ASCII letters only, so that
// bytes of other code pages never fold.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The key such names compare by: ASCII letters upper-cased, other bytes kept.
std::string upperAscii(std::string_view s);

// Round half to even, as every integer conversion of the runtime does.
double roundHalfEven(double v);

}  // namespace morvantis
