/*
 * Translates between the station's own Payload and the Sparkplug B wire format, using the C
 * structs generated by protobuf-c. `encode` builds a tree of those structs that borrows its
 * strings from the payload and packs it into one byte string. `decode` unpacks the bytes, checks
 * the data types and copies what it keeps, so its result does not depend on the input. `put` and
 * `take` are the two directions for a single value and serve metrics and properties alike;
 * `wholeOf` restores the sign and width of integers, which the wire carries as unsigned.
 */
#include "northbound/mqtt/sparkplug_payload.h"

#include <memory>

#include "sparkplug_b.pb-c.h"

namespace morvantis::sparkplug {

namespace {

using PbPayload = Org__Eclipse__Tahu__Protobuf__Payload;
using PbMetric = Org__Eclipse__Tahu__Protobuf__Payload__Metric;
using PbPropertySet = Org__Eclipse__Tahu__Protobuf__Payload__PropertySet;
using PbPropertyValue = Org__Eclipse__Tahu__Protobuf__Payload__PropertyValue;

// Only the 64-bit types travel in `long_value`; the narrower integers share the 32-bit
// `int_value`.
bool wideType(DataType t) {
  return t == DataType::Int64 || t == DataType::UInt64;
}
bool wholeType(DataType t) {
  // In Sparkplug's numbering 1 to 8 are the integers from Int8 to UInt64, and 0 is Unknown.
  return static_cast<std::uint32_t>(t) >= 1 && static_cast<std::uint32_t>(t) <= 8;
}

// Writes `v` into the oneof of a metric or a property, which protobuf-c
// lays out alike; the strings stay owned by `v`.
template <typename Pb, typename Case>
void put(Pb& pb, DataType type, const Scalar& v, Case intCase, Case longCase, Case doubleCase,
         Case floatCase, Case boolCase, Case stringCase) {
  // The alternative held in `v` picks the kind of field and `type` only its width. An empty scalar
  // matches no branch, so the oneof stays unset as the init left it.
  if (const auto* b = std::get_if<bool>(&v)) {
    pb.value_case = boolCase;
    pb.boolean_value = *b;
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    if (wideType(type)) {
      pb.value_case = longCase;
      pb.long_value = static_cast<std::uint64_t>(*i);
    } else {
      pb.value_case = intCase;
      // Keeps the low 32 bits. An Int16 of -5 goes out as 4294967291, from which `wholeOf` gets -5
      // again; a UInt32 of 4000000000 passes through both casts unchanged.
      pb.int_value = static_cast<std::uint32_t>(static_cast<std::int32_t>(*i));
    }
  } else if (const auto* d = std::get_if<double>(&v)) {
    if (type == DataType::Float) {
      pb.value_case = floatCase;
      pb.float_value = static_cast<float>(*d);
    } else {
      pb.value_case = doubleCase;
      pb.double_value = *d;
    }
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    pb.value_case = stringCase;
    // protobuf-c declares its strings without const, but packing only reads them. `v` has to
    // outlive the packing, since no copy is made.
    pb.string_value = const_cast<char*>(s->c_str());
  }
}

// The reverse of `put`: the field that was filled decides the kind, and `type` only how an integer
// is read. A float is widened to double, so a Scalar has one floating kind.
template <typename Pb, typename Case>
Result<Scalar> take(const Pb& pb, DataType type, Case intCase, Case longCase, Case doubleCase,
                    Case floatCase, Case boolCase, Case stringCase, const std::string& what) {
  if (pb.value_case == intCase) return Scalar(wholeOf(type, pb.int_value));
  if (pb.value_case == longCase) return Scalar(wholeOf(type, pb.long_value));
  if (pb.value_case == doubleCase) return Scalar(pb.double_value);
  if (pb.value_case == floatCase) return Scalar(static_cast<double>(pb.float_value));
  if (pb.value_case == boolCase) return Scalar(static_cast<bool>(pb.boolean_value));
  if (pb.value_case == stringCase) return Scalar(std::string(pb.string_value));
  // Zero is protobuf-c's mark for a oneof that was not set; this gives an empty scalar, not an
  // error.
  if (static_cast<int>(pb.value_case) == 0) return Scalar();
  return Error::of(what +
                   ": a value of a kind this station does not take (datasets, templates, "
                   "bytes)");
}

}  // namespace

// Cuts the wire value to the type's width and then extends it by the type's sign. For Int8 both
// 251 and 4294967291 give -5, so it does not matter whether the sender extended the sign to 32
// bits; for UInt8 both give 251.
std::int64_t wholeOf(DataType type, std::uint64_t wire) {
  switch (type) {
    case DataType::Int8:
      return static_cast<std::int8_t>(wire);
    case DataType::Int16:
      return static_cast<std::int16_t>(wire);
    case DataType::Int32:
      return static_cast<std::int32_t>(wire);
    case DataType::UInt8:
      return static_cast<std::uint8_t>(wire);
    case DataType::UInt16:
      return static_cast<std::uint16_t>(wire);
    case DataType::UInt32:
      return static_cast<std::uint32_t>(wire);
    default:
      // Int64, UInt64 and a missing type end here with their bits unchanged. A UInt64 above 2^63-1
      // therefore shows as negative, and `put` turns it back into the same bits.
      return static_cast<std::int64_t>(wire);
  }
}

// Returns the first match if a key occurs twice, or null if there is none. The pointer leads into
// `properties` and is valid only until that vector changes.
const Property* Metric::property(const std::string& key) const {
  for (const Property& p : properties)
    if (p.key == key) return &p;
  return nullptr;
}

// Also the first match or null. A metric that was sent with its alias alone has an empty name
// after `decode` and is not found by its real one.
const Metric* Payload::metric(const std::string& name) const {
  for (const Metric& m : metrics)
    if (m.name == name) return &m;
  return nullptr;
}

std::string encode(const Payload& payload) {
  const std::size_t n = payload.metrics.size();
  // The message is a tree of pointers into these vectors, so they get their full size now: growing
  // one later would move its elements and leave the pointers dangling. They also have to live
  // until the packing at the end.
  std::vector<PbMetric> metrics(n);
  std::vector<PbMetric*> metricPointers(n);
  std::vector<PbPropertySet> sets(n);
  std::vector<std::vector<PbPropertyValue>> values(n);
  std::vector<std::vector<PbPropertyValue*>> valuePointers(n);
  std::vector<std::vector<char*>> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Metric& m = payload.metrics[i];
    PbMetric& pb = metrics[i];
    // The init sets the type descriptor that packing relies on and clears the optional fields, so
    // what is not assigned below is left out of the message.
    org__eclipse__tahu__protobuf__payload__metric__init(&pb);
    pb.name = const_cast<char*>(m.name.c_str());
    if (m.alias) {
      pb.has_alias = true;
      pb.alias = *m.alias;
    }
    pb.has_timestamp = true;
    pb.timestamp = m.timestamp;
    pb.has_datatype = true;
    pb.datatype = static_cast<std::uint32_t>(m.type);
    if (m.historical) pb.has_is_historical = pb.is_historical = true;
    // An empty value needs this explicit mark, because `put` leaves the oneof unset for it.
    if (std::holds_alternative<std::monostate>(m.value)) pb.has_is_null = pb.is_null = true;
    put(pb, m.type, m.value, ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE,
        ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_LONG_VALUE,
        ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_DOUBLE_VALUE,
        ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_FLOAT_VALUE,
        ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE,
        ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_STRING_VALUE);
    if (!m.properties.empty()) {
      const std::size_t k = m.properties.size();
      // Sized once before the loop, for the same reason as the outer vectors: the addresses of the
      // elements are taken inside it.
      values[i].resize(k);
      valuePointers[i].resize(k);
      keys[i].resize(k);
      for (std::size_t j = 0; j < k; ++j) {
        const Property& p = m.properties[j];
        PbPropertyValue& v = values[i][j];
        org__eclipse__tahu__protobuf__payload__property_value__init(&v);
        v.has_type = true;
        v.type = static_cast<std::uint32_t>(p.type);
        if (std::holds_alternative<std::monostate>(p.value)) v.has_is_null = v.is_null = true;
        put(v, p.type, p.value,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_INT_VALUE,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_LONG_VALUE,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_DOUBLE_VALUE,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_FLOAT_VALUE,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_BOOLEAN_VALUE,
            ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE);
        valuePointers[i][j] = &v;
        keys[i][j] = const_cast<char*>(p.key.c_str());
      }
      PbPropertySet& set = sets[i];
      org__eclipse__tahu__protobuf__payload__property_set__init(&set);
      // Keys and values are two parallel lists on the wire; a key belongs to the value at the same
      // index, so both have to be equally long.
      set.n_keys = k;
      set.keys = keys[i].data();
      set.n_values = k;
      set.values = valuePointers[i].data();
      pb.properties = &set;
    }
    metricPointers[i] = &pb;
  }
  PbPayload pb;
  org__eclipse__tahu__protobuf__payload__init(&pb);
  pb.has_timestamp = true;
  pb.timestamp = payload.timestamp;
  // Zero is a valid sequence number, so its absence is told by an empty optional and not by a
  // value.
  if (payload.seq) {
    pb.has_seq = true;
    pb.seq = *payload.seq;
  }
  pb.n_metrics = n;
  pb.metrics = metricPointers.data();
  // Packing writes without a bound of its own, so the buffer is first made exactly as long as the
  // computed size. The string holds binary data and may contain zero bytes.
  std::string out(org__eclipse__tahu__protobuf__payload__get_packed_size(&pb), '\0');
  org__eclipse__tahu__protobuf__payload__pack(&pb, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

Result<Payload> decode(const void* data, std::size_t size) {
  // Unpacking returns null for malformed bytes. The deleter frees the whole tree on each way out,
  // including the early returns for a refused metric.
  std::unique_ptr<PbPayload, void (*)(PbPayload*)> pb(
      org__eclipse__tahu__protobuf__payload__unpack(nullptr, size,
                                                    static_cast<const std::uint8_t*>(data)),
      [](PbPayload* p) { org__eclipse__tahu__protobuf__payload__free_unpacked(p, nullptr); });
  if (!pb) return Error::of("not a Sparkplug B payload (" + std::to_string(size) + " bytes)");
  Payload out;
  out.timestamp = pb->has_timestamp ? pb->timestamp : 0;
  if (pb->has_seq) out.seq = pb->seq;
  for (std::size_t i = 0; i < pb->n_metrics; ++i) {
    const PbMetric& m = *pb->metrics[i];
    Metric metric;
    // The name is optional on the wire, as a sender may use only the alias once a birth has told
    // both.
    metric.name = m.name ? m.name : "";
    if (m.has_alias) metric.alias = m.alias;
    metric.timestamp = m.has_timestamp ? m.timestamp : 0;
    metric.type = static_cast<DataType>(m.has_datatype ? m.datatype : 0);
    const std::string what = "metric \"" + metric.name + "\"";
    // A missing data type is let through, since data after a birth may omit it; one that is
    // present has to be an integer, Float, Double, Boolean or String. A DateTime, for example, is
    // refused, and with it the whole payload.
    if (m.has_datatype && !wholeType(metric.type) && metric.type != DataType::Float &&
        metric.type != DataType::Double && metric.type != DataType::Boolean &&
        metric.type != DataType::String)
      return Error::of(what + ": data type " + std::to_string(m.datatype) +
                       " is not one this station takes");
    metric.historical = m.has_is_historical && m.is_historical;
    // With the null mark set, the value stays empty even if a field was filled too.
    if (!(m.has_is_null && m.is_null))
      metric.value = MORVANTIS_TRY(
          take(m, metric.type, ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE,
               ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_LONG_VALUE,
               ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_DOUBLE_VALUE,
               ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_FLOAT_VALUE,
               ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE,
               ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_STRING_VALUE, what));
    if (const PbPropertySet* set = m.properties) {
      // A sender may give lists of different length; only complete pairs are read, so 3 keys with
      // 2 values yield 2 properties.
      for (std::size_t j = 0; j < set->n_keys && j < set->n_values; ++j) {
        const PbPropertyValue& v = *set->values[j];
        Property p;
        p.key = set->keys[j];
        p.type = static_cast<DataType>(v.has_type ? v.type : 0);
        if (!(v.has_is_null && v.is_null)) {
          // Unlike with a metric, a value that `take` refuses does not fail the payload: the
          // property is kept with its key and type and an empty value.
          auto value = take(
              v, p.type, ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_INT_VALUE,
              ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_LONG_VALUE,
              ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_DOUBLE_VALUE,
              ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_FLOAT_VALUE,
              ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_BOOLEAN_VALUE,
              ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE,
              what + " property \"" + p.key + "\"");
          // Nested property sets say nothing this station uses.
          if (value) p.value = std::move(*value);
        }
        metric.properties.push_back(std::move(p));
      }
    }
    out.metrics.push_back(std::move(metric));
  }
  return out;
}

}  // namespace morvantis::sparkplug
