#include "hosts/scenario/value_format.h"

namespace morvantis::scenario {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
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
      return singleText(v.toSingle());
    case Value::Kind::Double:
      return numberText(v.toDouble());
    case Value::Kind::Boolean:
      return v.toBool() ? "True" : "False";
    case Value::Kind::String:
      return quoted(v.toString());
    case Value::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.elements().size(); ++i) {
        if (i) out += ", ";
        out += numberText(v.elements()[i]);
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
