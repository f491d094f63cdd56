/*
 * Turns the JSON text of a tag map into a checked TagMap, or into an error that points at the
 * place in the text, and holds the name, size and serial timing helpers of the map's types.
 * Parsing and reading both end in check(), which runs one Checker over the positioned document.
 * The Checker reads the PLCs first, then the tags, which look up their PLC by name and take over
 * its layout, write style and address base, and last of all the references between tags. Its
 * helpers return a Result, and a failed one ends the whole check through the MORVANTIS_TRY macros.
 */
#include "runtime/channels/modbus/tag_map.h"

#include <string_view>
#include <unordered_map>

#include "runtime/json/positioned_json.h"

namespace morvantis::modbus {

// The words are those the "table" key accepts, so that an error message names a table as the user
// has to write it. The final return is reached just for a value outside the enumerators.
const char* tableName(Table t) {
  switch (t) {
    case Table::Holding:
      return "holding";
    case Table::Input:
      return "input";
    case Table::Coil:
      return "coil";
    case Table::Discrete:
      return "discrete";
  }
  return "?";
}

// UInt8 and Bool fall under the default as well: in a register table such a value takes a whole
// register. The checker divides by this result and takes 1 to mean that word and byte order do not
// apply.
int registersOf(TagType t) {
  switch (t) {
    case TagType::Int32:
    case TagType::UInt32:
    case TagType::Float32:
      return 2;
    case TagType::Float64:
      return 4;
    default:
      return 1;
  }
}

// Spelled as the "type" key accepts them; a new type needs its name both here and in the choice
// list of Checker::tag().
const char* typeName(TagType t) {
  switch (t) {
    case TagType::UInt8:
      return "uint8";
    case TagType::UInt16:
      return "uint16";
    case TagType::Int16:
      return "int16";
    case TagType::Bool:
      return "bool";
    case TagType::Int32:
      return "int32";
    case TagType::UInt32:
      return "uint32";
    case TagType::Float32:
      return "float32";
    case TagType::Float64:
      return "float64";
  }
  return "?";
}

// One start bit, the data bits, a parity bit unless parity is N, and the stop bits: 8 data bits, E
// and 1 stop bit make 11 bits, about 1.15 ms at 9600 baud. The cast keeps the division from being
// an integer one, and baud must not be 0.
double SerialLine::characterSeconds() const {
  int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
  return static_cast<double>(bits) / baud;
}

// The silence of 3.5 characters that separates two frames. With 11-bit characters it is about 4 ms
// at 9600 baud and about 2 ms at 19200, the last rate that is still computed.
double SerialLine::frameGapSeconds() const {
  // Above 19200 baud the line's own timing is too fine for most UARTs: the
  // protocol fixes the gap instead.
  return baud > 19200 ? 0.00175 : 3.5 * characterSeconds();
}

// A serial line carries several PLCs, so the unit is needed to tell them apart. For TCP the unit
// is left out, and two PLCs on one host and port get the same text.
std::string PlcConfig::address() const {
  if (rtu) return rtu->device + " unit " + std::to_string(unit);
  return host + ":" + std::to_string(port);
}

namespace {

// One request carries at most this many registers or bits (the smaller
// limits of the write functions, so that a tag always goes in one request).
constexpr int kMaxTagRegisters = 123;
constexpr int kMaxTagBits = 1968;

// Checks the document and builds the map, stopping at the first fault.
class Checker {
 public:
  explicit Checker(const PositionedJson& doc) : doc_(doc) {}

  // The order matters, not the order in the file: tag() needs every PLC in place, and a quality_of
  // may name a tag further down. The map is moved out and the name indexes stay filled, so a
  // Checker serves for one run.
  Result<TagMap> check() {
    const JsonValue& root = doc_.root();
    MORVANTIS_TRY_VOID(object(root, "a tag map"));
    MORVANTIS_TRY_VOID(keys(root, {"plcs", "tags"}, "the tag map"));
    const JsonValue& plcs = *MORVANTIS_TRY(need(root, "plcs", "the tag map"));
    MORVANTIS_TRY_VOID(array(plcs, "\"plcs\""));
    // plc() enters the name under the present size of map_.plcs, so its result has to be appended
    // at once, with nothing in between. The same holds for tag() and map_.tags below.
    for (const JsonValue& p : plcs.items()) map_.plcs.push_back(MORVANTIS_TRY(plc(p)));
    const JsonValue& tags = *MORVANTIS_TRY(need(root, "tags", "the tag map"));
    MORVANTIS_TRY_VOID(array(tags, "\"tags\""));
    map_.tags.reserve(tags.size());
    for (const JsonValue& t : tags.items()) map_.tags.push_back(MORVANTIS_TRY(tag(t)));
    MORVANTIS_TRY_VOID(resolveQualities());
    return std::move(map_);
  }

 private:
  Error fail(TextPosition at, std::string message) const {
    return doc_.error(at, std::move(message));
  }

  Result<void> object(const JsonValue& v, const std::string& what) const {
    if (!v.isObject())
      return fail(v.at(), "expected an object for " + what + ", found " + v.describe());
    return {};
  }

  Result<void> array(const JsonValue& v, const std::string& what) const {
    if (!v.isArray())
      return fail(v.at(), "expected an array for " + what + ", found " + v.describe());
    return {};
  }

  // An unknown key is an error and not ignored, since a misspelt optional key would otherwise
  // leave its default in force without a word. Callers make sure first that `v` is an object.
  Result<void> keys(const JsonValue& v, std::initializer_list<const char*> allowed,
                    const std::string& what) const {
    for (const JsonValue& member : v.items()) {
      bool known = false;
      for (const char* a : allowed) known = known || member.key() == a;
      if (known) continue;
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      return fail(member.keyAt(), "unknown key " + jsonQuoted(member.key()) + " in " + what +
                                      "; expected one of " + list);
    }
    return {};
  }

  // On success the pointer is not null and points into the document, so callers dereference it
  // directly.
  Result<const JsonValue*> need(const JsonValue& v, const char* key,
                                const std::string& what) const {
    const JsonValue* member = v.find(key);
    if (!member) return fail(v.at(), "missing key \"" + std::string(key) + "\" in " + what);
    return member;
  }

  Result<std::string> text(const JsonValue& v, const char* key, const std::string& what) const {
    const JsonValue& member = *MORVANTIS_TRY(need(v, key, what));
    if (!member.isString() || member.string().empty())
      return fail(member.at(), "expected a non-empty string for \"" + std::string(key) +
                                   "\", found " + member.describe());
    return member.string();
  }

  // Both bounds are inclusive. The range is tested before any narrowing, so callers may cast the
  // result to a smaller type that holds `lo` to `hi`.
  Result<long long> integer(const JsonValue& v, const char* key, long long lo, long long hi) const {
    if (!v.isInteger() || v.integer() < lo || v.integer() > hi)
      return fail(v.at(), "expected an integer from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + " for \"" + key + "\", found " + v.describe());
    return static_cast<long long>(v.integer());
  }

  // The fallback is returned without a range check; callers pass the value the configuration
  // already holds.
  Result<int> optionalInt(const JsonValue& v, const char* key, long long lo, long long hi,
                          int fallback) const {
    const JsonValue* member = v.find(key);
    if (!member) return fallback;
    return static_cast<int>(MORVANTIS_TRY(integer(*member, key, lo, hi)));
  }

  // The key is required and the match is exact, capitals included. The list of names grows while
  // the options are tried, so it is complete when none matched; a member that is no string fails
  // the same way.
  template <typename E>
  Result<E> choice(const JsonValue& v, const char* key, const std::string& what,
                   std::initializer_list<std::pair<const char*, E>> options) const {
    const JsonValue& member = *MORVANTIS_TRY(need(v, key, what));
    std::string list;
    for (const auto& [name, e] : options) {
      if (member.isString() && member.string() == name) return e;
      list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return fail(member.at(),
                "expected one of " + list + " for \"" + key + "\", found " + member.describe());
  }

  // Strict about the type: 0, 1 or "true" in quotes is an error.
  Result<bool> optionalBool(const JsonValue& v, const char* key, bool fallback) const {
    const JsonValue* member = v.find(key);
    if (!member) return fallback;
    if (!member->isBoolean())
      return fail(member->at(), "expected true or false for \"" + std::string(key) + "\", found " +
                                    member->describe());
    return member->boolean();
  }

  // For values that form no range, such as baud rates or function codes. A missing key gives the
  // fallback, which is not compared with the allowed values.
  Result<int> oneOf(const JsonValue& v, const char* key, std::initializer_list<int> allowed,
                    int fallback) const {
    const JsonValue* member = v.find(key);
    if (!member) return fallback;
    std::string list;
    for (int a : allowed) {
      if (member->isInteger() && member->integer() == a) return a;
      list += (list.empty() ? "" : " or ") + std::to_string(a);
    }
    return fail(member->at(),
                "expected " + list + " for \"" + key + "\", found " + member->describe());
  }

  // word_order, byte_order: the PLC's, or a tag's over its PLC's.
  Result<WordLayout> layout(const JsonValue& v, WordLayout layout) const {
    // The pointers lead into the by-value parameter, so the caller's layout stays as it was. A
    // missing key keeps what was passed in: a tag that gives just byte_order still has its PLC's
    // word order.
    for (auto [key, lowFirst] : {std::pair{"word_order", &layout.lowWordFirst},
                                 std::pair{"byte_order", &layout.lowByteFirst}}) {
      const JsonValue* member = v.find(key);
      if (!member) continue;
      if (member->isString() && member->string() == "high_first")
        *lowFirst = false;
      else if (member->isString() && member->string() == "low_first")
        *lowFirst = true;
      else
        return fail(member->at(), std::string("expected one of high_first, low_first for \"") +
                                      key + "\", found " + member->describe());
    }
    return layout;
  }

  // register_write_function, coil_write_function, read_back.
  Result<WriteStyle> writeStyle(const JsonValue& v, WriteStyle style) const {
    // The present value of each field is its own fallback. A PLC therefore starts from the
    // built-in defaults and a tag from its PLC: with 6 set for the PLC, a tag without the key
    // writes with 6 as well.
    style.registerFunction =
        MORVANTIS_TRY(oneOf(v, "register_write_function", {6, 16}, style.registerFunction));
    style.coilFunction =
        MORVANTIS_TRY(oneOf(v, "coil_write_function", {5, 15}, style.coilFunction));
    style.readBack = MORVANTIS_TRY(optionalBool(v, "read_back", style.readBack));
    return style;
  }

  // The device is the one required key; the others keep the defaults of SerialLine.
  Result<SerialLine> serialLine(const JsonValue& v) const {
    const std::string what = "\"rtu\"";
    MORVANTIS_TRY_VOID(object(v, what));
    MORVANTIS_TRY_VOID(
        keys(v, {"device", "baud", "parity", "data_bits", "stop_bits", "rs485"}, what));
    SerialLine line;
    line.device = MORVANTIS_TRY(text(v, "device", what));
    line.baud = MORVANTIS_TRY(
        oneOf(v, "baud", {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400}, line.baud));
    if (const JsonValue* parity = v.find("parity")) {
      if (!parity->isString() ||
          (parity->string() != "N" && parity->string() != "E" && parity->string() != "O"))
        return fail(parity->at(),
                    "expected one of N, E, O for \"parity\", found " + parity->describe());
      // The test above has let through one-letter strings alone, so the first character is the
      // whole value.
      line.parity = parity->string()[0];
    }
    line.dataBits = MORVANTIS_TRY(oneOf(v, "data_bits", {7, 8}, line.dataBits));
    line.stopBits = MORVANTIS_TRY(oneOf(v, "stop_bits", {1, 2}, line.stopBits));
    line.rs485 = MORVANTIS_TRY(optionalBool(v, "rs485", line.rs485));
    return line;
  }

  Result<PlcConfig> plc(const JsonValue& p) {
    const std::string what = "a PLC";
    MORVANTIS_TRY_VOID(object(p, what));
    MORVANTIS_TRY_VOID(
        keys(p,
             {"name", "host", "port", "rtu", "unit", "poll_ms", "timeout_ms", "reconnect_max_ms",
              "word_order", "byte_order", "register_write_function", "coil_write_function",
              "read_back", "address_base"},
             what));
    PlcConfig c;
    c.name = MORVANTIS_TRY(text(p, "name", what));
    // The index is the place the PLC will take once check() appends it; emplace() refuses a name
    // that is already there.
    if (!plcIndex_.emplace(c.name, map_.plcs.size()).second)
      return fail(p.find("name")->at(), "duplicate PLC name " + jsonQuoted(c.name));
    if (const JsonValue* rtu = p.find("rtu")) {
      // keys() lets "host" and "port" pass because a TCP PLC needs them, so their clash with "rtu"
      // has to be caught here.
      for (const char* tcp : {"host", "port"})
        if (const JsonValue* member = p.find(tcp))
          return fail(member->keyAt(),
                      "a PLC on a serial line (\"rtu\") has no \"" + std::string(tcp) + "\"");
      c.rtu = MORVANTIS_TRY(serialLine(*rtu));
      // A serial bus answers unit ids 1 to 247; 0 is everyone's and answers nobody.
      c.unit = MORVANTIS_TRY(optionalInt(p, "unit", 1, 247, c.unit));
      // Must come after the unit is read, since units are compared. The PLC is not in map_.plcs
      // yet and so is not compared with itself.
      MORVANTIS_TRY_VOID(sameBus(c, *rtu, p));
    } else {
      // need() would report the missing key too, but without telling that "rtu" is the other way
      // to give a PLC.
      if (!p.find("host"))
        return fail(p.at(),
                    "missing key \"host\" in a PLC; expected \"host\" and \"port\", "
                    "or \"rtu\" for a serial line");
      c.host = MORVANTIS_TRY(text(p, "host", what));
      const JsonValue& port = *MORVANTIS_TRY(need(p, "port", what));
      c.port = static_cast<int>(MORVANTIS_TRY(integer(port, "port", 1, 65535)));
      c.unit = MORVANTIS_TRY(optionalInt(p, "unit", 0, 255, c.unit));
    }
    // 0 is allowed and makes the poller begin its next cycle without a pause.
    c.pollMs = MORVANTIS_TRY(optionalInt(p, "poll_ms", 0, 3600000, c.pollMs));
    c.timeoutMs = MORVANTIS_TRY(optionalInt(p, "timeout_ms", 1, 60000, c.timeoutMs));
    // The lower bound equals the poller's first retry pause of 100 ms, so capping the doubled
    // pause cannot make it shorter than the first.
    c.reconnectMaxMs =
        MORVANTIS_TRY(optionalInt(p, "reconnect_max_ms", 100, 600000, c.reconnectMaxMs));
    c.layout = MORVANTIS_TRY(layout(p, c.layout));
    c.writes = MORVANTIS_TRY(writeStyle(p, c.writes));
    c.addressBase = MORVANTIS_TRY(oneOf(p, "address_base", {0, 1}, c.addressBase));
    return c;
  }

  // PLCs on one serial device share its line: they must agree on how it is
  // set and each answer to a unit id of its own.
  Result<void> sameBus(const PlcConfig& c, const JsonValue& rtu, const JsonValue& p) const {
    // Looks at the PLCs read so far, so each pair on a device is compared once, when the later one
    // is read, and the error points at that later one.
    for (const PlcConfig& other : map_.plcs) {
      if (!other.rtu || other.rtu->device != c.rtu->device) continue;
      if (!(*other.rtu == *c.rtu))
        return fail(rtu.at(), "serial line " + jsonQuoted(c.rtu->device) +
                                  " is set otherwise for PLC " + jsonQuoted(other.name) +
                                  "; expected the same baud, parity, data_bits, stop_bits and "
                                  "rs485 for every PLC on it");
      // The unit may have come from the default, as when two PLCs on a line both leave it out;
      // then there is no "unit" to point at and the error points at the PLC.
      if (other.unit == c.unit)
        return fail(p.find("unit") ? p.find("unit")->at() : p.at(),
                    "unit " + std::to_string(c.unit) + " on serial line " +
                        jsonQuoted(c.rtu->device) + " is already PLC " + jsonQuoted(other.name) +
                        "'s; expected a unit id of its own");
    }
    return {};
  }

  Result<TagConfig> tag(const JsonValue& p) {
    const std::string what = "a tag";
    MORVANTIS_TRY_VOID(object(p, what));
    TagConfig t;
    t.var = MORVANTIS_TRY(text(p, "var", what));
    // Cannot be null, as text() has just found the key. The document's own string is needed
    // because vars_ keeps a view of its key: a view of t.var would dangle once the tag is
    // returned.
    const JsonValue& var = *p.find("var");
    TextPosition varAt = var.at();
    // On a duplicate, emplace() leaves the earlier entry alone, so `first` gives the position for
    // the message.
    auto [first, fresh] = vars_.emplace(var.string(), Mapped{map_.tags.size(), varAt});
    if (!fresh) {
      TextPosition before = first->second.at;
      return fail(varAt, "duplicate var " + jsonQuoted(t.var) + "; it is already mapped at line " +
                             std::to_string(before.line) + ", column " +
                             std::to_string(before.column));
    }

    // Such a tag is finished here: it takes no PLC, table or address, and any of those keys beside
    // "quality_of" is an error.
    if (const JsonValue* of = p.find("quality_of")) {
      MORVANTIS_TRY_VOID(
          keys(p, {"var", "quality_of"}, "a tag with \"quality_of\" (it has no Modbus address)"));
      // Called for its check alone: resolveQualities() later takes the value as a string without
      // testing it.
      MORVANTIS_TRY(text(p, "quality_of", what));
      qualityTags_.emplace_back(map_.tags.size(), of);
      t.qualityOf = 0;  // resolved once every tag is known
      return t;
    }

    MORVANTIS_TRY_VOID(
        keys(p,
             {"var", "plc", "table", "address", "type", "count", "word_order", "byte_order",
              "register_write_function", "coil_write_function", "read_back"},
             what));
    std::string plcName = MORVANTIS_TRY(text(p, "plc", what));
    auto known = plcIndex_.find(plcName);
    if (known != plcIndex_.end()) t.plc = known->second;
    if (known == plcIndex_.end())
      return fail(p.find("plc")->at(), "plc " + jsonQuoted(plcName) + " is not one of \"plcs\"");
    // The reference stays valid, since no PLC is added while tags are read.
    const PlcConfig& plc = map_.plcs[t.plc];

    t.table = MORVANTIS_TRY(choice<Table>(p, "table", what,
                                          {{"holding", Table::Holding},
                                           {"input", Table::Input},
                                           {"coil", Table::Coil},
                                           {"discrete", Table::Discrete}}));
    // With address_base 1 the file may say 1 to 65536, which becomes 0 to 65535 after the
    // subtraction, so the cast to 16 bits loses nothing.
    const JsonValue& address = *MORVANTIS_TRY(need(p, "address", what));
    // A one-based device's register 1 is the protocol's 0.
    t.address = static_cast<std::uint16_t>(
        MORVANTIS_TRY(integer(address, "address", plc.addressBase, 65535 + plc.addressBase)) -
        plc.addressBase);
    // Fetched apart from the choice below because later errors point at it or quote it.
    const JsonValue& type = *MORVANTIS_TRY(need(p, "type", what));
    t.type = MORVANTIS_TRY(choice<TagType>(p, "type", what,
                                           {{"uint8", TagType::UInt8},
                                            {"uint16", TagType::UInt16},
                                            {"int16", TagType::Int16},
                                            {"bool", TagType::Bool},
                                            {"int32", TagType::Int32},
                                            {"uint32", TagType::UInt32},
                                            {"float32", TagType::Float32},
                                            {"float64", TagType::Float64}}));
    if (!isRegisterTable(t.table) && t.type != TagType::Bool)
      return fail(type.at(), "expected \"bool\" for a tag of the " +
                                 std::string(tableName(t.table)) + " table, found " +
                                 type.describe());
    // Looks at the tag's own keys alone. An order set for the whole PLC is no error for its
    // single-register tags, which simply inherit it.
    for (const char* key : {"word_order", "byte_order"})
      if (const JsonValue* member = p.find(key); member && registersOf(t.type) == 1)
        return fail(member->keyAt(), "\"" + std::string(key) + "\" is for values of several " +
                                         "registers; expected a type of int32, uint32, float32 " +
                                         "or float64, found " + type.describe());
    t.layout = MORVANTIS_TRY(layout(p, plc.layout));
    const bool coil = t.table == Table::Coil;
    // Each function key fits one table. On the input and discrete tables neither does, so both are
    // refused there.
    for (auto [key, fits] : {std::pair{"register_write_function", t.table == Table::Holding},
                             std::pair{"coil_write_function", coil}})
      if (const JsonValue* member = p.find(key); member && !fits)
        return fail(member->keyAt(),
                    "\"" + std::string(key) + "\" does not fit a tag of the " + tableName(t.table) +
                        " table; expected " +
                        (coil ? "\"coil_write_function\"" : "\"register_write_function\"") +
                        (isWritable(t.table) ? "" : ", or none for a read-only table"));
    t.writes = MORVANTIS_TRY(writeStyle(p, plc.writes));

    bool registers = isRegisterTable(t.table);
    // Needs the type, which decides how many values fit: 123 for int16, 123 / 2 = 61 for int32,
    // 123 / 4 = 30 for float64, and 1968 for coils and discrete inputs. Without the key, t.count
    // keeps its default.
    if (const JsonValue* count = p.find("count"))
      t.count = static_cast<int>(MORVANTIS_TRY(integer(
          *count, "count", 1, registers ? kMaxTagRegisters / registersOf(t.type) : kMaxTagBits)));
    // The sum is done in int and cannot wrap at 16 bits. A width of 2 at address 65535 would end
    // at 65536 and is refused; the highest start is 65536 - 2 = 65534. The message adds the
    // address base back, so its numbers match the file's.
    if (t.address + t.width() - 1 > 65535)
      return fail(address.at(), "address " + std::to_string(t.address + plc.addressBase) +
                                    " with count " + std::to_string(t.elements()) +
                                    " runs past the last address; expected at most " +
                                    std::to_string(65536 - t.width() + plc.addressBase));
    return t;
  }

  // Runs once vars_ holds every tag, so a quality tag may stand before the one it refers to. The
  // target must have a Modbus address: a quality tag cannot refer to another quality tag.
  Result<void> resolveQualities() {
    for (const auto& [i, of] : qualityTags_) {
      auto it = vars_.find(of->string());
      if (it == vars_.end() || map_.tags[it->second.index].qualityOf)
        return fail(of->at(), "quality_of " + jsonQuoted(of->string()) +
                                  " names no tag; expected the var of a tag with a Modbus address");
      map_.tags[i].qualityOf = it->second.index;
    }
    return {};
  }

  // What is kept for a var: the tag's index in map_.tags, and where the var stands in the text,
  // for the message about a duplicate.
  struct Mapped {
    std::size_t index;
    TextPosition at;
  };

  // Must outlive the Checker: vars_ and qualityTags_ also refer into it.
  const PositionedJson& doc_;
  TagMap map_;
  std::unordered_map<std::string, std::size_t> plcIndex_;
  std::unordered_map<std::string_view, Mapped> vars_;  // names held by the document
  // The index of each quality tag with its "quality_of" value; the value is kept, not just its
  // text, so that an error can still give its position.
  std::vector<std::pair<std::size_t, const JsonValue*>> qualityTags_;
};

// The Checker knows nothing of the map's `file`, so it is filled in here for both entry points.
Result<TagMap> check(const PositionedJson& doc) {
  TagMap map = MORVANTIS_TRY(Checker(doc).check());
  map.file = doc.file();
  return map;
}

}  // namespace

// `file` is handed to the document, from which check() takes the map's file name; nothing is
// opened here.
Result<TagMap> parseTagMap(const std::string& text, const std::string& file) {
  return check(MORVANTIS_TRY(PositionedJson::parse(text, file)));
}

Result<TagMap> readTagMap(const std::string& path) {
  return check(MORVANTIS_TRY(PositionedJson::read(path, "a tag map file")));
}

}  // namespace morvantis::modbus
