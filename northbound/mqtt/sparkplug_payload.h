#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace morvantis::sparkplug {

// The Sparkplug B data types this station sends and takes.
enum class DataType : std::uint32_t {
  Int8 = 1,
  Int16 = 2,
  Int32 = 3,
  Int64 = 4,
  UInt8 = 5,
  UInt16 = 6,
  UInt32 = 7,
  UInt64 = 8,
  Float = 9,
  Double = 10,
  Boolean = 11,
  String = 12,
};

// A metric's or a property's value: null, or one of the kinds the data
// types map to (every whole type as a signed 64-bit number).
using Scalar = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct Property {
  std::string key;
  DataType type = DataType::Int32;
  Scalar value;
};

struct Metric {
  std::string name;
  std::optional<std::uint64_t> alias;
  std::uint64_t timestamp = 0;  // wall milliseconds since 1970
  DataType type = DataType::Int32;
  bool historical = false;
  Scalar value;  // monostate: the metric's value is null
  std::vector<Property> properties;
  const Property* property(const std::string& key) const;
};

struct Payload {
  std::uint64_t timestamp = 0;
  std::optional<std::uint64_t> seq;
  std::vector<Metric> metrics;
  const Metric* metric(const std::string& name) const;
};

// The protobuf encoding of a payload; the only code that calls protobuf-c.
std::string encode(const Payload& payload);
// A payload read from its bytes; what is no Sparkplug B payload, or a
// metric of a type this station does not take, is an error saying so.
Result<Payload> decode(const void* data, std::size_t size);

// Whole values of a type as they travel: Int8..Int32 in the 32-bit field
// as two's complement; the metric's value cast back from there.
std::int64_t wholeOf(DataType type, std::uint64_t wire);

}  // namespace morvantis::sparkplug
