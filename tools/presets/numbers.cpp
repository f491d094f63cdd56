/*
 * Converts between text and 64-bit integers or doubles, refusing a text that the stored number
 * would not reproduce. std::from_chars does the reading, so the locale plays no part, and blanks
 * or a leading plus are refused; the whole text must be used up. For a double, the text and the
 * written form of the result are both broken down into decimal digits and compared. No state is
 * kept between calls.
 */
#include "tools/presets/numbers.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/value.h"

namespace morvantis::presets {

namespace {

// A decimal number as sign, significant digits and the power of ten of the
// last digit, so that two spellings of one value compare equal.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  // Example: "1200.50" and "1.2005e3" both become digits 12005 with exponent -1.
  long long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// Gives nullopt unless the whole text is a decimal number with at least one digit before any
// exponent.
std::optional<Decimal> decimalOf(const std::string& s) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  std::string digits;
  long long pointShift = 0;
  bool seenPoint = false, seenDigit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      seenDigit = true;
      if (seenPoint) --pointShift;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!seenDigit) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negExp = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      // Stops growing once it reaches 100000000, so a very long exponent cannot overflow; its
      // further digits are still checked.
      if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negExp) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  const auto first = digits.find_first_not_of('0');
  // Sign and exponent are dropped, so "-0.00" equals "0".
  if (first == std::string::npos) return Decimal{};  // zero, whatever its sign
  const auto last = digits.find_last_not_of('0');
  d.digits = digits.substr(first, last - first + 1);
  // Dropped trailing zeros raise the exponent: for "1200.50" it is -2 from the point plus 1 for
  // the last zero.
  d.exponent = exponent + pointShift + static_cast<long long>(digits.size() - 1 - last);
  return d;
}

}  // namespace

Result<std::int64_t> readWhole(const std::string& text) {
  std::int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [end, ec] = std::from_chars(b, e, v);
  // from_chars passes over all the digits even on overflow, so end == e means a proper number that
  // is too large; with a letter after it, the text gets the message below.
  if (ec == std::errc::result_out_of_range && end == e)
    return Error::of(
        "expected a whole number from -9223372036854775808 to 9223372036854775807, found '" + text +
        "'");
  if (ec != std::errc() || end != e)
    return Error::of("expected a whole number, found '" + text + "'");
  return v;
}

Result<double> readReal(const std::string& text) {
  double v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [end, ec] = std::from_chars(b, e, v, std::chars_format::general);
  // Also rejects "inf" and "nan", which from_chars accepts.
  const auto written = decimalOf(text);
  if (!written || end != e || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return Error::of("expected a number, found '" + text + "'");
  // A text such as "1e400" gets here and not into the check above, so that the message speaks of
  // the range.
  if (ec == std::errc::result_out_of_range || !std::isfinite(v))
    return Error::of("expected a number within the range of a double, found '" + text + "'");
  const std::string stored = numberText(v);
  if (decimalOf(stored) != written)
    return Error::of("expected a number that a double holds exactly, found '" + text +
                     "' (it would be stored as " + stored + ")");
  return v;
}

std::string wholeText(std::int64_t v) {
  return std::to_string(v);
}

std::string realText(double v) {
  return std::isfinite(v) ? numberText(v) : std::string();
}

}  // namespace morvantis::presets
