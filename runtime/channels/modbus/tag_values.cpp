/*
 * Converts between the 16-bit words of a Modbus request and runtime values, following a tag's type
 * and count. Decoded elements pass through double, which holds every 16-bit number exactly.
 * Decoding takes any word, while encoding throws for a value that does not fit.
 */
#include "runtime/channels/modbus/tag_values.h"

#include "platform/failure.h"

namespace morvantis::modbus {

namespace {

double element(TagType type, std::uint16_t word) {
  switch (type) {
    case TagType::UInt8:
      return word & 0xFF;
    case TagType::UInt16:
      return word;
    case TagType::Int16:
      // Word 0xFFFE becomes -2, and word() turns -2 back into 0xFFFE.
      return static_cast<std::int16_t>(word);
    case TagType::Bool:
      // True is -1 as a number, which is what an array of bools will hold.
      return word != 0 ? -1 : 0;
  }
  return 0;
}

std::uint16_t word(TagType type, const Value& v) {
  switch (type) {
    case TagType::UInt8:
      return v.toByte();
    case TagType::UInt16: {
      // Goes through 32 bits because 40000 would not fit a signed 16-bit conversion.
      std::int32_t n = v.toInt32();
      if (n < 0 || n > 65535) throw failures::overflow();
      return static_cast<std::uint16_t>(n);
    }
    case TagType::Int16:
      return static_cast<std::uint16_t>(v.toInt16());
    case TagType::Bool:
      return v.toBool() ? 1 : 0;
  }
  return 0;
}

}  // namespace

Value decodeTag(const TagConfig& tag, const std::uint16_t* data) {
  if (tag.count > 0) {
    std::vector<double> elements(static_cast<std::size_t>(tag.count));
    for (int i = 0; i < tag.count; ++i) elements[i] = element(tag.type, data[i]);
    return Value::array(std::move(elements));
  }
  double e = element(tag.type, data[0]);
  switch (tag.type) {
    case TagType::Bool:
      return Value::boolean(e != 0);
    case TagType::UInt16:
      // Can reach 65535, too large for the 16-bit integer that serves UInt8 and Int16 below.
      return Value::whole(static_cast<std::int64_t>(e));
    default:
      return Value::integer(static_cast<std::int16_t>(e));
  }
}

Words encodeTag(const TagConfig& tag, const Value& value) {
  if (value.isEmpty() || value.isNull())
    throw Failure(failures::kTypeMismatch,
                  "No value to write to '" + tag.var + "': the value is " +
                      (value.isNull() ? "Null" : "Empty"),
                  "Modbus");
  if (tag.count == 0) {
    if (value.isArray()) throw failures::typeMismatch();
    return {word(tag.type, value)};
  }
  const auto& elements = value.elements();  // a type mismatch for a value that is no array
  if (elements.size() != static_cast<std::size_t>(tag.count))
    throw Failure(failures::kTypeMismatch,
                  "'" + tag.var + "' takes " + std::to_string(tag.count) + " elements, not " +
                      std::to_string(elements.size()),
                  "Modbus");
  Words words;
  // Each element passes the same checks as a single value; a throw here discards the words built
  // so far.
  for (double e : elements) words.push_back(word(tag.type, Value::number(e)));
  return words;
}

}  // namespace morvantis::modbus
