#include "platform/value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/failure.h"

namespace morvantis {

namespace failures {
// The functions of this namespace only build the Failure; throwing it is left to the caller.
Failure overflow() {
  return {kOverflow, "Overflow"};
}
Failure indexOutOfBounds() {
  return {kIndexOutOfBounds, "Index out of bounds"};
}
Failure divisionByZero() {
  return {kDivisionByZero, "Division by zero"};
}
Failure typeMismatch() {
  return {kTypeMismatch, "Type mismatch"};
}
Failure invalidNull() {
  return {kInvalidNull, "Invalid use of Null"};
}
Failure missingElement(const std::string& element) {
  return {kMissingElement, "Element '" + element + "' does not exist"};
}
Failure unknownProperty(const std::string& property) {
  return {kUnknownProperty, "Element has no property '" + property + "'"};
}
}  // namespace failures

namespace {

// A text as a number: surrounding blanks allowed, "True"/"False" count as -1/0.
std::optional<double> parseNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (equalsIgnoringAsciiCase(s, "True")) return -1.0;
  if (equalsIgnoringAsciiCase(s, "False")) return 0.0;
  // A blank text is no number, whereas an Empty value counts as 0. The test also guards the
  // front() call below.
  if (s.empty()) return std::nullopt;
  // from_chars takes a leading minus but no plus.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be consumed: "12 mm" stops after 12 and is rejected. from_chars also
  // reads "inf" and "nan", which the last test turns away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Rounds before checking the range: 32767.4 still fits 16 bits, while 32767.5 becomes 32768 and
// overflows. The limits of integers up to 32 bits are exact as doubles; those of a 64-bit type
// would not be.
template <typename Int>
Int toInteger(double v) {
  // NaN would pass both comparisons below and reach a cast that is undefined for it.
  if (!std::isfinite(v)) throw failures::overflow();
  double r = roundHalfEven(v);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max()))
    throw failures::overflow();
  return static_cast<Int>(r);
}

}  // namespace

// Folds the same a to z range as upperAscii and must keep doing so, since names equal here have to
// get the same key there.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// floor keeps diff between 0 and 1 for negative numbers too: -2.5 gives f = -3 and diff = 0.5, and
// as -3 is odd the result is -2.
double roundHalfEven(double v) {
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  // On a tie one of the two neighbours is even: 2.5 stays at 2, 3.5 goes to 4. fmod gives -1 for a
  // negative odd f, hence the comparison with 0 and not with 1.
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

namespace {
// Plain digits for the magnitudes a panel shows (100000, not 1e+05): the
// shortest such text that reads back as the same number; the exponent form
// only far outside them.
template <typename T>
std::string shortestText(T v) {
  if (v == 0) return "0";  // no "-0"
  char buf[64];
  T a = std::fabs(v);
  // The magnitude decides, so negative numbers get the same form as positive ones. NaN and
  // infinities fail the range test and take the general form.
  auto format = a >= T(1e-5) && a < T(1e15) ? std::chars_format::fixed : std::chars_format::general;
  auto r = std::to_chars(buf, buf + sizeof buf, v, format);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the end pointer has to bound the text.
  return std::string(buf, r.ptr);
}
}  // namespace

std::string numberText(double v) {
  return shortestText(v);
}
// Stays in single precision: 0.1f gives "0.1", but widened to a double first it would give
// "0.10000000149011612".
std::string singleText(float v) {
  return shortestText(v);
}

// 32767 becomes an Integer and 32768 a Long. Beyond 32 bits the result is a Double, which holds
// every whole number only up to 2^53.
Value Value::whole(std::int64_t v) {
  if (v >= std::numeric_limits<std::int16_t>::min() &&
      v <= std::numeric_limits<std::int16_t>::max())
    return integer(static_cast<std::int16_t>(v));
  if (v >= std::numeric_limits<std::int32_t>::min() &&
      v <= std::numeric_limits<std::int32_t>::max())
    return long32(static_cast<std::int32_t>(v));
  return number(static_cast<double>(v));
}

bool Value::isNumeric() const {
  switch (kind()) {
    case Kind::Integer:
    case Kind::Long:
    case Kind::Single:
    case Kind::Double:
    case Kind::Boolean:
      return true;
    default:
      return false;
  }
}

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Empty:
      return 0;
    case Kind::Null:
      throw failures::invalidNull();
    case Kind::Integer:
      return std::get<std::int16_t>(data_);
    case Kind::Long:
      return std::get<std::int32_t>(data_);
    case Kind::Single:
      return std::get<float>(data_);
    case Kind::Double:
      return std::get<double>(data_);
    case Kind::Boolean:
      return std::get<bool>(data_) ? -1 : 0;
    case Kind::String: {
      auto n = parseNumber(std::get<std::string>(data_));
      if (!n) throw failures::typeMismatch();
      return *n;
    }
    // Leaves the switch for the throw at the end. Without a default case, the compiler can warn
    // when a new Kind is not handled.
    case Kind::Array:
      break;
  }
  throw failures::typeMismatch();
}

std::int16_t Value::toInt16() const {
  return toInteger<std::int16_t>(toDouble());
}
// 255.4 rounds to 255 and fits; 255.5 rounds to 256 and overflows.
std::uint8_t Value::toByte() const {
  return toInteger<std::uint8_t>(toDouble());
}
std::int32_t Value::toInt32() const {
  return toInteger<std::int32_t>(toDouble());
}

float Value::toSingle() const {
  double d = toDouble();
  // Checked before the cast, which is undefined for a double outside the range of float. NaN
  // passes and stays NaN.
  if (std::fabs(d) > std::numeric_limits<float>::max()) throw failures::overflow();
  return static_cast<float>(d);
}

std::string Value::toString() const {
  switch (kind()) {
    case Kind::Empty:
      return {};
    case Kind::Null:
      throw failures::invalidNull();
    case Kind::Integer:
      return std::to_string(std::get<std::int16_t>(data_));
    case Kind::Long:
      return std::to_string(std::get<std::int32_t>(data_));
    case Kind::Single:
      return singleText(std::get<float>(data_));
    case Kind::Double:
      return numberText(std::get<double>(data_));
    case Kind::Boolean:
      return std::get<bool>(data_) ? "True" : "False";
    case Kind::String:
      return std::get<std::string>(data_);
    case Kind::Array:
      break;
  }
  throw failures::typeMismatch();
}

bool Value::toBool() const {
  switch (kind()) {
    case Kind::Empty:
      return false;
    case Kind::Boolean:
      return std::get<bool>(data_);
    case Kind::String: {
      auto n = parseNumber(std::get<std::string>(data_));
      if (!n) throw failures::typeMismatch();
      return *n != 0;
    }
    case Kind::Null:
      throw failures::invalidNull();
    case Kind::Array:
      throw failures::typeMismatch();
    default:
      return toDouble() != 0;
  }
}

const std::vector<double>& Value::elements() const {
  if (kind() != Kind::Array) throw failures::typeMismatch();
  return std::get<std::vector<double>>(data_);
}

// elements() runs first, so a value of another kind is a type mismatch whatever the index. A
// negative index converted to size_t becomes huge and fails the bounds test.
double Value::element(std::size_t i) const {
  const auto& e = elements();
  if (i >= e.size()) throw failures::indexOutOfBounds();
  return e[i];
}

bool Value::equalsNumber(double n) const {
  switch (kind()) {
    case Kind::Null:
      return false;
    case Kind::Array:
      throw failures::typeMismatch();
    case Kind::String: {
      auto v = parseNumber(std::get<std::string>(data_));
      return v && *v == n;
    }
    default:
      return toDouble() == n;
  }
}

}  // namespace morvantis
