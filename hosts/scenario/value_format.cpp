/*
 * Turns values and element properties into the text the script driver prints. valueText picks a
 * form by the value's kind, and propertyText hands plain values to it and handles the other
 * alternatives itself. Strings and picture names go through quoted(), so the string "Null" can be
 * told from a Null value.
 */
#include "hosts/scenario/value_format.h"

#include <charconv>
#include <cmath>

namespace morvantis::scenario {

namespace {

// Counts digits from the first nonzero one, skipping sign and point: "0.05" has 1 and "8050.78125"
// has 9. Zeros after that first digit count.
int significantDigits(const std::string& s) {
  int n = 0;
  bool leading = true;
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++n;
  }
  return n;
}

std::string doubleText(double v) {
  return numberText(v);
}

// A single whose exact value has few digits prints exactly (8050.78125),
// any other as the shortest text of single precision (0.8).
std::string floatText(float v) {
  std::string exact = doubleText(static_cast<double>(v));
  // Nine significant digits are enough to identify any single. 8050.78125 just fits, while 0.8
  // widened to double shows 0.800000011920929, 15 digits, and takes the short form.
  if (significantDigits(exact) <= 9) return exact;
  return singleText(v);
}

}  // namespace

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Both characters need the escape: a"b becomes "a\"b", and a bare backslash would read as the
    // start of an escape.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string valueText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return "Empty";
    case Value::Kind::Null:
      return "Null";
    case Value::Kind::Integer:
      return std::to_string(v.toInt16());
    case Value::Kind::Long:
      return std::to_string(v.toInt32());
    case Value::Kind::Single:
      return floatText(v.toSingle());
    case Value::Kind::Double:
      return doubleText(v.toDouble());
    case Value::Kind::Boolean:
      return v.toBool() ? "True" : "False";
    case Value::Kind::String:
      return quoted(v.toString());
    case Value::Kind::Array: {
      std::string out = "[";
      // An empty array prints as [].
      for (std::size_t i = 0; i < v.elements().size(); ++i) {
        if (i) out += ", ";
        out += doubleText(v.elements()[i]);
      }
      return out + "]";
    }
  }
  return "?";
}

std::string propertyText(const Property& p) {
  if (const Value* v = std::get_if<Value>(&p)) return valueText(*v);
  if (const PictureHandle* pic = std::get_if<PictureHandle>(&p))
    return *pic ? quoted((*pic)->name) : "Nothing";
  if (const Element* const* e = std::get_if<const Element*>(&p))
    return *e ? (*e)->displayName() : "Nothing";
  // std::get throws std::bad_variant_access if the property holds none of the alternatives tested
  // here.
  switch (std::get<BorderStyle>(p)) {
    case BorderStyle::Solid:
      return "solid";
    case BorderStyle::Dot:
      return "dot";
    case BorderStyle::DashDot:
      return "dashdot";
  }
  return "?";
}

}  // namespace morvantis::scenario
