#include "runtime/channels/modbus/tag_map.h"

#include <fstream>
#include <map>
#include <sstream>

#include "runtime/channels/modbus/positioned_json.h"

namespace morvantis::modbus {

using nlohmann::json;
using Pointer = json::json_pointer;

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
constexpr int kMaxTagBits = 1968;

struct MapError {
  TextPosition at;
  std::string message;
};

std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::null:
      return "null";
    default: {
      std::string text = v.dump();
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      return text;
    }
  }
}

std::string inQuotes(const std::string& s) {
  return json(s).dump();
}

// Checks the document and builds the map; the first fault found is thrown.
class Checker {
 public:
  explicit Checker(const PositionedJson& doc) : doc_(doc) {}

  TagMap check() {
    const Pointer root;
    object(root, "a tag map");
    keys(root, {"plcs", "tags"}, "the tag map");
    const json& plcs = array(need(root, "plcs", "the tag map"), "\"plcs\"");
    for (std::size_t i = 0; i < plcs.size(); ++i) map_.plcs.push_back(plc(root / "plcs" / i));
    const json& tags = array(need(root, "tags", "the tag map"), "\"tags\"");
    for (std::size_t i = 0; i < tags.size(); ++i) map_.tags.push_back(tag(root / "tags" / i));
    resolveQualities(root / "tags");
    return std::move(map_);
  }

 private:
  [[noreturn]] void fail(TextPosition at, std::string message) const {
    throw MapError{at, std::move(message)};
  }

  const json& value(const Pointer& p) const { return doc_.root().at(p); }

  const json& object(const Pointer& p, const std::string& what) const {
    const json& v = value(p);
    if (!v.is_object()) fail(doc_.at(p), "expected an object for " + what + ", found " + found(v));
    return v;
  }

  const json& array(const Pointer& p, const std::string& what) const {
    const json& v = value(p);
    if (!v.is_array()) fail(doc_.at(p), "expected an array for " + what + ", found " + found(v));
    return v;
  }

  void keys(const Pointer& p, std::initializer_list<const char*> allowed,
            const std::string& what) const {
    for (const auto& [k, v] : value(p).items()) {
      bool known = false;
      std::string list;
      for (const char* a : allowed) {
        known = known || k == a;
        list += (list.empty() ? "" : ", ") + std::string(a);
      }
      if (!known)
        fail(doc_.keyAt(p / k),
             "unknown key " + inQuotes(k) + " in " + what + "; expected one of " + list);
    }
  }

  bool has(const Pointer& p, const char* key) const { return value(p).contains(key); }

  Pointer need(const Pointer& p, const char* key, const std::string& what) const {
    if (!has(p, key)) fail(doc_.at(p), "missing key \"" + std::string(key) + "\" in " + what);
    return p / key;
  }

  std::string text(const Pointer& p, const char* key, const std::string& what) const {
    Pointer at = need(p, key, what);
    const json& v = value(at);
    if (!v.is_string() || v.get<std::string>().empty())
      fail(doc_.at(at),
           "expected a non-empty string for \"" + std::string(key) + "\", found " + found(v));
    return v.get<std::string>();
  }

  long long integer(const Pointer& at, const char* key, long long lo, long long hi) const {
    const json& v = value(at);
    if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
      fail(doc_.at(at), "expected an integer from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + " for \"" + key + "\", found " + found(v));
    return v.get<long long>();
  }

  int optionalInt(const Pointer& p, const char* key, long long lo, long long hi,
                  int fallback) const {
    return has(p, key) ? static_cast<int>(integer(p / key, key, lo, hi)) : fallback;
  }

  template <typename E>
  E choice(const Pointer& p, const char* key, const std::string& what,
           std::initializer_list<std::pair<const char*, E>> options) const {
    Pointer at = need(p, key, what);
    const json& v = value(at);
    std::string list;
    for (const auto& [name, e] : options) {
      if (v.is_string() && v.get<std::string>() == name) return e;
      list += (list.empty() ? "" : ", ") + std::string(name);
    }
    fail(doc_.at(at), "expected one of " + list + " for \"" + key + "\", found " + found(v));
  }

  PlcConfig plc(const Pointer& p) {
    const std::string what = "a PLC";
    object(p, what);
    keys(p, {"name", "host", "port", "unit", "poll_ms", "timeout_ms", "reconnect_max_ms"}, what);
    PlcConfig c;
    c.name = text(p, "name", what);
    for (std::size_t i = 0; i < map_.plcs.size(); ++i)
      if (map_.plcs[i].name == c.name)
        fail(doc_.at(p / "name"), "duplicate PLC name " + inQuotes(c.name));
    c.host = text(p, "host", what);
    c.port = static_cast<int>(integer(need(p, "port", what), "port", 1, 65535));
    c.unit = optionalInt(p, "unit", 0, 255, c.unit);
    c.pollMs = optionalInt(p, "poll_ms", 0, 3600000, c.pollMs);
    c.timeoutMs = optionalInt(p, "timeout_ms", 1, 60000, c.timeoutMs);
    c.reconnectMaxMs = optionalInt(p, "reconnect_max_ms", 100, 600000, c.reconnectMaxMs);
    return c;
  }

  TagConfig tag(const Pointer& p) {
    const std::string what = "a tag";
    object(p, what);
    TagConfig t;
    t.var = text(p, "var", what);
    auto [first, fresh] = vars_.emplace(t.var, map_.tags.size());
    if (!fresh) {
      TextPosition before = doc_.at(p.parent_pointer() / first->second / "var");
      fail(doc_.at(p / "var"), "duplicate var " + inQuotes(t.var) +
                                   "; it is already mapped at line " + std::to_string(before.line) +
                                   ", column " + std::to_string(before.column));
    }

    if (has(p, "quality_of")) {
      keys(p, {"var", "quality_of"}, "a tag with \"quality_of\" (it has no Modbus address)");
      text(p, "quality_of", what);
      qualityTags_.push_back(map_.tags.size());
      t.qualityOf = 0;  // resolved once every tag is known
      return t;
    }

    keys(p, {"var", "plc", "table", "address", "type", "count"}, what);
    Pointer plcAt = need(p, "plc", what);
    std::string plcName = text(p, "plc", what);
    bool known = false;
    for (std::size_t i = 0; i < map_.plcs.size() && !known; ++i)
      if (map_.plcs[i].name == plcName) {
        t.plc = i;
        known = true;
      }
    if (!known) fail(doc_.at(plcAt), "plc " + inQuotes(plcName) + " is not one of \"plcs\"");

    t.table = choice<Table>(p, "table", what,
                            {{"holding", Table::Holding},
                             {"input", Table::Input},
                             {"coil", Table::Coil},
                             {"discrete", Table::Discrete}});
    Pointer addressAt = need(p, "address", what);
    t.address = static_cast<std::uint16_t>(integer(addressAt, "address", 0, 65535));
    Pointer typeAt = need(p, "type", what);
    t.type = choice<TagType>(p, "type", what,
                             {{"uint8", TagType::UInt8},
                              {"uint16", TagType::UInt16},
                              {"int16", TagType::Int16},
                              {"bool", TagType::Bool}});
    if (!isRegisterTable(t.table) && t.type != TagType::Bool)
      fail(doc_.at(typeAt), "expected \"bool\" for a tag of the " +
                                std::string(tableName(t.table)) + " table, found " +
                                found(value(typeAt)));

    bool registers = isRegisterTable(t.table);
    if (has(p, "count"))
      t.count = static_cast<int>(
          integer(p / "count", "count", 1, registers ? kMaxTagRegisters : kMaxTagBits));
    if (t.address + t.width() - 1 > 65535)
      fail(doc_.at(addressAt), "address " + std::to_string(t.address) + " with count " +
                                   std::to_string(t.width()) +
                                   " runs past the last address; expected at most " +
                                   std::to_string(65536 - t.width()));
    return t;
  }

  void resolveQualities(const Pointer& tags) {
    for (std::size_t i : qualityTags_) {
      Pointer at = tags / i / "quality_of";
      std::string of = value(at).get<std::string>();
      auto it = vars_.find(of);
      if (it == vars_.end() || map_.tags[it->second].qualityOf)
        fail(doc_.at(at), "quality_of " + inQuotes(of) +
                              " names no tag; expected the var of a tag with a Modbus address");
      map_.tags[i].qualityOf = it->second;
    }
  }

  const PositionedJson& doc_;
  TagMap map_;
  std::map<std::string, std::size_t> vars_;
  std::vector<std::size_t> qualityTags_;
};

std::string located(const std::string& file, TextPosition at, const std::string& message) {
  return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + message;
}

}  // namespace

TagMapResult parseTagMap(const std::string& text, const std::string& file) {
  TagMapResult result;
  auto parsed = PositionedJson::parse(text);
  if (!parsed.document) {
    result.error = located(file, parsed.errorAt, parsed.error);
    return result;
  }
  try {
    result.map = Checker(*parsed.document).check();
    result.map->file = file;
  } catch (const MapError& e) {
    result.error = located(file, e.at, e.message);
  }
  return result;
}

TagMapResult readTagMap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot be opened; expected a tag map file"};
  std::ostringstream text;
  text << in.rdbuf();
  return parseTagMap(text.str(), path);
}

}  // namespace morvantis::modbus
