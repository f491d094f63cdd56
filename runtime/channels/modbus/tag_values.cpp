/*
 * Converts between the registers or bits a PLC exchanges and the runtime's values, in both
 * directions, with no state kept between calls. Reading goes from decodeTag through element, which
 * turns one element into a double, with gather joining the registers of wider types. Writing goes
 * from encodeTag through put, which checks one element against its type and appends its words,
 * with scatter splitting the wider ones. The tag's type, count and layout steer both paths, so a
 * layout that reads correctly also writes correctly. The range functions at the end supply the
 * limits that the write checks and their messages use.
 */
#include "runtime/channels/modbus/tag_values.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/failure.h"

namespace morvantis::modbus {

namespace {

// The shift works on an int, so the cast is what drops the bits above 16: 0x1234 becomes 0x3412.
std::uint16_t swapBytes(std::uint16_t w) {
  return static_cast<std::uint16_t>(w << 8 | w >> 8);
}

// The bits of an element of `n` registers, most significant word first, from
// the registers as the device lays them out, and back.
std::uint64_t gather(const std::uint16_t* data, int n, WordLayout layout) {
  std::uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    // With lowWordFirst the registers are walked from the last to the first: 0x5678, 0x1234 gives
    // 0x12345678.
    std::uint16_t w = data[layout.lowWordFirst ? n - 1 - i : i];
    bits = bits << 16 | (layout.lowByteFirst ? swapBytes(w) : w);
  }
  return bits;
}

// Appends to `out` instead of replacing it, so the elements of an array line up one after another.
void scatter(std::uint64_t bits, int n, WordLayout layout, Words& out) {
  std::size_t first = out.size();
  out.resize(first + static_cast<std::size_t>(n));
  // Runs from the least significant word up, since each step takes the low 16 bits and shifts them
  // away.
  for (int i = n - 1; i >= 0; --i) {
    auto w = static_cast<std::uint16_t>(bits & 0xFFFF);
    bits >>= 16;
    out[first + static_cast<std::size_t>(layout.lowWordFirst ? n - 1 - i : i)] =
        layout.lowByteFirst ? swapBytes(w) : w;
  }
}

// A double holds each of the integer types here exactly, so one return type serves them all. Reads
// as many registers from `data` as the type takes.
double element(const TagConfig& tag, const std::uint16_t* data) {
  const std::uint16_t word = data[0];
  switch (tag.type) {
    case TagType::UInt8:
      return word & 0xFF;
    case TagType::UInt16:
      return word;
    case TagType::Int16:
      return static_cast<std::int16_t>(word);
    case TagType::Bool:
      // True is -1 here, and array elements keep that number; a single tag is turned into a
      // boolean by decodeTag.
      return word != 0 ? -1 : 0;
    case TagType::Int32:
      // The cast reads the 32 bits as signed: 0xFFFF, 0xFFFE gives -2.
      return static_cast<std::int32_t>(gather(data, 2, tag.layout));
    case TagType::UInt32:
      return static_cast<double>(gather(data, 2, tag.layout));
    case TagType::Float32:
      return std::bit_cast<float>(static_cast<std::uint32_t>(gather(data, 2, tag.layout)));
    case TagType::Float64:
      return std::bit_cast<double>(gather(data, 4, tag.layout));
  }
  return 0;
}

Failure doesNotFit(const TagConfig& tag, double v) {
  return Failure(failures::kOverflow,
                 "Overflow: " + numberText(v) + " does not fit '" + tag.var + "', a " +
                     typeName(tag.type) + " (" + numberText(lowestOf(tag.type)) + " to " +
                     numberText(highestOf(tag.type)) + ")",
                 "Modbus");
}

// A whole number of the tag's range, never rounded or wrapped into it.
std::int64_t whole(const TagConfig& tag, double v) {
  // Written as a negated "in range" so that NaN, which fails both comparisons, is refused too. It
  // must come before the cast below, which is undefined for a double outside the integer's range.
  if (!(v >= lowestOf(tag.type) && v <= highestOf(tag.type))) throw doesNotFit(tag, v);
  if (v != std::floor(v))
    throw Failure(failures::kTypeMismatch,
                  "'" + tag.var + "' is a " + typeName(tag.type) +
                      " and takes whole numbers, not " + numberText(v),
                  "Modbus");
  return static_cast<std::int64_t>(v);
}

// One register types use the value's own conversions; the wider ones go through a double and are
// checked here.
void put(const TagConfig& tag, const Value& v, Words& out) {
  switch (tag.type) {
    case TagType::UInt8:
      out.push_back(v.toByte());
      return;
    case TagType::UInt16: {
      std::int32_t n = v.toInt32();
      // Checked by hand because an int32 is wider than the register: 65536 would otherwise be sent
      // as 0.
      if (n < 0 || n > 65535) throw failures::overflow();
      out.push_back(static_cast<std::uint16_t>(n));
      return;
    }
    case TagType::Int16:
      out.push_back(static_cast<std::uint16_t>(v.toInt16()));
      return;
    case TagType::Bool:
      // True goes out as 1, although element reads a set bit as -1.
      out.push_back(v.toBool() ? 1 : 0);
      return;
    default:
      break;
  }
  double d = v.toDouble();
  // Stops NaN and infinities for the float types as well, which do not pass through whole.
  if (!std::isfinite(d))
    throw Failure(failures::kOverflow, "'" + tag.var + "' takes a number, not " + numberText(d),
                  "Modbus");
  switch (tag.type) {
    case TagType::Int32:
      // A negative number goes out in two's complement: -2 becomes the words 0xFFFF and 0xFFFE
      // before the layout is applied.
      scatter(static_cast<std::uint32_t>(static_cast<std::int32_t>(whole(tag, d))), 2, tag.layout,
              out);
      return;
    case TagType::UInt32:
      scatter(static_cast<std::uint64_t>(whole(tag, d)), 2, tag.layout, out);
      return;
    case TagType::Float32:
      // Only the magnitude is checked; a number within range is rounded to the nearest float.
      if (std::fabs(d) > std::numeric_limits<float>::max()) throw doesNotFit(tag, d);
      scatter(std::bit_cast<std::uint32_t>(static_cast<float>(d)), 2, tag.layout, out);
      return;
    case TagType::Float64:
      scatter(std::bit_cast<std::uint64_t>(d), 4, tag.layout, out);
      return;
    default:
      return;
  }
}

}  // namespace

double lowestOf(TagType type) {
  switch (type) {
    case TagType::UInt8:
    case TagType::UInt16:
    case TagType::UInt32:
      return 0;
    case TagType::Int16:
      return -32768;
    case TagType::Bool:
      return -1;
    case TagType::Int32:
      return std::numeric_limits<std::int32_t>::min();
    case TagType::Float32:
      // The negated maximum, because min() of a floating type is its smallest positive normal
      // number.
      return -std::numeric_limits<float>::max();
    case TagType::Float64:
      return -std::numeric_limits<double>::max();
  }
  return 0;
}

double highestOf(TagType type) {
  switch (type) {
    case TagType::UInt8:
      return 255;
    case TagType::UInt16:
      return 65535;
    case TagType::Int16:
      return 32767;
    case TagType::Bool:
      return 1;
    case TagType::Int32:
      return std::numeric_limits<std::int32_t>::max();
    case TagType::UInt32:
      return std::numeric_limits<std::uint32_t>::max();
    case TagType::Float32:
      return std::numeric_limits<float>::max();
    case TagType::Float64:
      return std::numeric_limits<double>::max();
  }
  return 0;
}

// `bad` is written only when a value is bad, so a caller that reuses the string has to clear it
// first.
Value decodeTag(const TagConfig& tag, const std::uint16_t* data, std::string* bad) {
  const int step = registersOf(tag.type);
  const bool floats = tag.type == TagType::Float32 || tag.type == TagType::Float64;
  auto notANumber = [&](double e, int i) {
    if (!floats || std::isfinite(e)) return false;
    if (bad)
      *bad = std::string("bad value: the PLC sent ") + (std::isnan(e) ? "NaN" : "an infinity") +
             " for " + typeName(tag.type) +
             (tag.count > 0 ? " element " + std::to_string(i) : std::string());
    return true;
  };
  if (tag.count > 0) {
    std::vector<double> elements(static_cast<std::size_t>(tag.count));
    for (int i = 0; i < tag.count; ++i) {
      // Elements lie `step` registers apart: with two registers each, element 3 starts at register
      // 6.
      elements[i] = element(tag, data + i * step);
      // One bad element discards the whole array, and the first one found is the one named.
      if (notANumber(elements[i], i)) return Value();
    }
    return Value::array(std::move(elements));
  }
  double e = element(tag, data);
  if (notANumber(e, 0)) return Value();
  switch (tag.type) {
    case TagType::Bool:
      return Value::boolean(e != 0);
    // Kept apart from the default below, whose int16 cannot hold a register such as 40000.
    case TagType::UInt16:
    case TagType::Int32:
    case TagType::UInt32:
      // uint32 above the Long's range arrives as a Double, which holds it exactly.
      return Value::whole(static_cast<std::int64_t>(e));
    case TagType::Float32:
      return Value::single(static_cast<float>(e));
    case TagType::Float64:
      return Value::number(e);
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
  Words words;
  // A count of 0 means a single value; a count of 1 is still an array and needs an array of one
  // element.
  if (tag.count == 0) {
    if (value.isArray()) throw failures::typeMismatch();
    put(tag, value, words);
    return words;
  }
  const auto& elements = value.elements();  // a type mismatch for a value that is no array
  if (elements.size() != static_cast<std::size_t>(tag.count))
    throw Failure(failures::kTypeMismatch,
                  "'" + tag.var + "' takes " + std::to_string(tag.count) + " elements, not " +
                      std::to_string(elements.size()),
                  "Modbus");
  // If an element is refused, the exception discards the words gathered so far, so the caller
  // never gets part of an array.
  for (double e : elements) put(tag, Value::number(e), words);
  return words;
}

}  // namespace morvantis::modbus
