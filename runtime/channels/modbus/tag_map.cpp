/*
 * Turns the JSON of a tag map into a checked TagMap, or into an error placed at the offending
 * text. PLCs are read before tags, since a tag stores the index of the PLC it names, and quality
 * tags are linked last, since they may name a tag further down. Lookup tables kept during the pass
 * hold indices and views into the document, while the finished map holds its own strings and
 * indices.
 */
#include "runtime/channels/modbus/tag_map.h"

#include <string_view>
#include <unordered_map>

#include "runtime/json/positioned_json.h"

namespace morvantis::modbus {

// Gives the same words the "table" key accepts, so messages match what the user wrote; "?" is
// reached only by a value outside the enum.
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

namespace {

// One request carries at most this many registers or bits (the smaller
// limits of the write functions, so that a tag always goes in one request).
constexpr int kMaxTagRegisters = 123;
// Both limits lie below the read limits of 125 and 2000 in poll_plan.h, so planPolls can open a
// request for a checked tag without testing its width.
constexpr int kMaxTagBits = 1968;

// Checks the document and builds the map, stopping at the first fault.
class Checker {
 public:
  explicit Checker(const PositionedJson& doc) : doc_(doc) {}

  Result<TagMap> check() {
    const JsonValue& root = doc_.root();
    MORVANTIS_TRY_VOID(object(root, "a tag map"));
    MORVANTIS_TRY_VOID(keys(root, {"plcs", "tags"}, "the tag map"));
    const JsonValue& plcs = *MORVANTIS_TRY(need(root, "plcs", "the tag map"));
    MORVANTIS_TRY_VOID(array(plcs, "\"plcs\""));
    // plc() runs before its result is appended, so inside it map_.plcs.size() is the index the new
    // PLC will get; tag() relies on the same order.
    for (const JsonValue& p : plcs.items()) map_.plcs.push_back(MORVANTIS_TRY(plc(p)));
    const JsonValue& tags = *MORVANTIS_TRY(need(root, "tags", "the tag map"));
    MORVANTIS_TRY_VOID(array(tags, "\"tags\""));
    map_.tags.reserve(tags.size());
    for (const JsonValue& t : tags.items()) map_.tags.push_back(MORVANTIS_TRY(tag(t)));
    MORVANTIS_TRY_VOID(resolveQualities());
    // Moving the map out leaves the checker spent, so check() is good for one call.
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

  // Catches misspelt optional keys, which would otherwise fall back to a default unnoticed:
  // "pollms" would leave polling at 100 ms. Optional keys must therefore be listed in `allowed`
  // too.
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

  // The pointer returned leads into the document. A missing key has no place of its own, so the
  // fault points at the enclosing object.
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

  // Callers narrow the result with a cast, so `hi` must fit their target: an address may be 65535
  // at most, as it goes into 16 bits.
  Result<long long> integer(const JsonValue& v, const char* key, long long lo, long long hi) const {
    if (!v.isInteger() || v.integer() < lo || v.integer() > hi)
      return fail(v.at(), "expected an integer from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + " for \"" + key + "\", found " + v.describe());
    return static_cast<long long>(v.integer());
  }

  Result<int> optionalInt(const JsonValue& v, const char* key, long long lo, long long hi,
                          int fallback) const {
    const JsonValue* member = v.find(key);
    if (!member) return fallback;
    return static_cast<int>(MORVANTIS_TRY(integer(*member, key, lo, hi)));
  }

  // Collects the names while it searches, so the list is complete by the time no option has
  // matched. A value that is no string matches nothing and gets the same message.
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

  Result<PlcConfig> plc(const JsonValue& p) {
    const std::string what = "a PLC";
    MORVANTIS_TRY_VOID(object(p, what));
    MORVANTIS_TRY_VOID(keys(
        p, {"name", "host", "port", "unit", "poll_ms", "timeout_ms", "reconnect_max_ms"}, what));
    PlcConfig c;
    c.name = MORVANTIS_TRY(text(p, "name", what));
    if (!plcIndex_.emplace(c.name, map_.plcs.size()).second)
      return fail(p.find("name")->at(), "duplicate PLC name " + jsonQuoted(c.name));
    c.host = MORVANTIS_TRY(text(p, "host", what));
    const JsonValue& port = *MORVANTIS_TRY(need(p, "port", what));
    c.port = static_cast<int>(MORVANTIS_TRY(integer(port, "port", 1, 65535)));
    c.unit = MORVANTIS_TRY(optionalInt(p, "unit", 0, 255, c.unit));
    c.pollMs = MORVANTIS_TRY(optionalInt(p, "poll_ms", 0, 3600000, c.pollMs));
    c.timeoutMs = MORVANTIS_TRY(optionalInt(p, "timeout_ms", 1, 60000, c.timeoutMs));
    c.reconnectMaxMs =
        MORVANTIS_TRY(optionalInt(p, "reconnect_max_ms", 100, 600000, c.reconnectMaxMs));
    return c;
  }

  Result<TagConfig> tag(const JsonValue& p) {
    const std::string what = "a tag";
    MORVANTIS_TRY_VOID(object(p, what));
    TagConfig t;
    t.var = MORVANTIS_TRY(text(p, "var", what));
    const JsonValue& var = *p.find("var");
    TextPosition varAt = var.at();
    // The key views the document's string, not t.var, whose characters may move when `t` goes into
    // map_.tags. Quality tags are entered as well, so a var can be mapped only once, whichever
    // kind of tag it is.
    auto [first, fresh] = vars_.emplace(var.string(), Mapped{map_.tags.size(), varAt});
    if (!fresh) {
      TextPosition before = first->second.at;
      return fail(varAt, "duplicate var " + jsonQuoted(t.var) + "; it is already mapped at line " +
                             std::to_string(before.line) + ", column " +
                             std::to_string(before.column));
    }

    if (const JsonValue* of = p.find("quality_of")) {
      MORVANTIS_TRY_VOID(
          keys(p, {"var", "quality_of"}, "a tag with \"quality_of\" (it has no Modbus address)"));
      // Checks only that this is a non-empty string; the value itself is kept by pointer, so that
      // a later fault can still point at it.
      MORVANTIS_TRY(text(p, "quality_of", what));
      qualityTags_.emplace_back(map_.tags.size(), of);
      t.qualityOf = 0;  // resolved once every tag is known
      return t;
    }

    MORVANTIS_TRY_VOID(keys(p, {"var", "plc", "table", "address", "type", "count"}, what));
    std::string plcName = MORVANTIS_TRY(text(p, "plc", what));
    auto known = plcIndex_.find(plcName);
    if (known != plcIndex_.end()) t.plc = known->second;
    if (known == plcIndex_.end())
      return fail(p.find("plc")->at(), "plc " + jsonQuoted(plcName) + " is not one of \"plcs\"");

    t.table = MORVANTIS_TRY(choice<Table>(p, "table", what,
                                          {{"holding", Table::Holding},
                                           {"input", Table::Input},
                                           {"coil", Table::Coil},
                                           {"discrete", Table::Discrete}}));
    const JsonValue& address = *MORVANTIS_TRY(need(p, "address", what));
    t.address = static_cast<std::uint16_t>(MORVANTIS_TRY(integer(address, "address", 0, 65535)));
    const JsonValue& type = *MORVANTIS_TRY(need(p, "type", what));
    t.type = MORVANTIS_TRY(choice<TagType>(p, "type", what,
                                           {{"uint8", TagType::UInt8},
                                            {"uint16", TagType::UInt16},
                                            {"int16", TagType::Int16},
                                            {"bool", TagType::Bool}}));
    // Bit tables hold single bits, so only "bool" fits. Registers take every type, "bool"
    // included, in which case any nonzero word reads as True.
    if (!isRegisterTable(t.table) && t.type != TagType::Bool)
      return fail(type.at(), "expected \"bool\" for a tag of the " +
                                 std::string(tableName(t.table)) + " table, found " +
                                 type.describe());

    bool registers = isRegisterTable(t.table);
    // Leaving "count" out is not the same as 1: without it the tag is a single value, with 1 it is
    // an array of one element, though both occupy one register or bit.
    if (const JsonValue* count = p.find("count"))
      t.count = static_cast<int>(
          MORVANTIS_TRY(integer(*count, "count", 1, registers ? kMaxTagRegisters : kMaxTagBits)));
    // Compares the last address used: 65530 with count 6 ends at 65535 and passes, while count 7
    // would end at 65536 and is told to start at 65529 or lower.
    if (t.address + t.width() - 1 > 65535)
      return fail(address.at(), "address " + std::to_string(t.address) + " with count " +
                                    std::to_string(t.width()) +
                                    " runs past the last address; expected at most " +
                                    std::to_string(65536 - t.width()));
    return t;
  }

  // Runs after all tags are in, so their order in the file does not matter. A tag whose qualityOf
  // is set, even to the placeholder 0, is refused as a target, so a quality tag cannot name itself
  // or another quality tag.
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

  struct Mapped {
    std::size_t index;
    TextPosition at;
  };

  // Must outlive the checker, as vars_ and qualityTags_ refer into it.
  const PositionedJson& doc_;
  TagMap map_;
  std::unordered_map<std::string, std::size_t> plcIndex_;
  std::unordered_map<std::string_view, Mapped> vars_;  // names held by the document
  std::vector<std::pair<std::size_t, const JsonValue*>> qualityTags_;
};

Result<TagMap> check(const PositionedJson& doc) {
  TagMap map = MORVANTIS_TRY(Checker(doc).check());
  map.file = doc.file();
  return map;
}

}  // namespace

Result<TagMap> parseTagMap(const std::string& text, const std::string& file) {
  return check(MORVANTIS_TRY(PositionedJson::parse(text, file)));
}

Result<TagMap> readTagMap(const std::string& path) {
  return check(MORVANTIS_TRY(PositionedJson::read(path, "a tag map file")));
}

}  // namespace morvantis::modbus
