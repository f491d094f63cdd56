// The seam to nlohmann-json: its parser reads the text, and this file turns
// its events into the project's own JsonValue tree with positions and its
// errors into the project's Error. Nothing else includes the library.
#include "runtime/json/positioned_json.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace morvantis {

using nlohmann::json;

namespace {

// Walks the text for the parser and tells how far it has read: the lexer
// reports no positions of its own to a SAX handler.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* p, const char** reached) : p_(p), reached_(reached) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    ++p_;
    *reached_ = p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  const char** reached_;
};

}  // namespace

std::string jsonQuoted(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

// At most `limit` bytes, not cutting a UTF-8 sequence, "..." when cut.
std::string shortened(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const JsonValue& member : items_)
    if (member.key_ == key) return &member;
  return nullptr;
}

std::string JsonValue::describe() const {
  switch (kind_) {
    case Kind::Object:
      return "an object";
    case Kind::Array:
      return "an array";
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return boolean_ ? "true" : "false";
    case Kind::Integer:
    case Kind::Number:
      return shortened(text_, 40);
    case Kind::String:
      return shortened(jsonQuoted(text_), 40);
  }
  return {};
}

// Builds the tree from the parser's events and notes where each value and
// key starts. The lexer has read exactly the current token when an event
// arrives, except for numbers, after which it has read one character more.
// Starts only move forward, so one cursor counts each line once.
class JsonBuilder : public nlohmann::json_sax<json> {
 public:
  JsonBuilder(const std::string& text, PositionedJson& doc, const char* const& reached)
      : text_(text), doc_(doc), reached_(reached) {}

  bool null() override { return scalar(JsonValue::Kind::Null, read() - 4); }
  bool boolean(bool v) override {
    JsonValue* placed = scalar(JsonValue::Kind::Boolean, read() - (v ? 4 : 5));
    placed->boolean_ = v;
    return true;
  }
  bool number_integer(number_integer_t v) override {
    JsonValue& placed = number(JsonValue::Kind::Integer, static_cast<double>(v));
    placed.integer_ = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    // Beyond 64 signed bits it is still a number, though no whole one we use.
    bool fits = v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
    JsonValue& placed =
        number(fits ? JsonValue::Kind::Integer : JsonValue::Kind::Number, static_cast<double>(v));
    if (fits) placed.integer_ = static_cast<std::int64_t>(v);
    return true;
  }
  bool number_float(number_float_t v, const string_t&) override {
    number(JsonValue::Kind::Number, v);
    return true;
  }
  bool string(string_t& v) override {
    JsonValue* placed = scalar(JsonValue::Kind::String, stringStart());
    placed->text_ = std::move(v);
    return true;
  }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
  bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    TextPosition at = positionOf(stringStart());
    Frame& f = stack_.back();
    if (const TextPosition* first = seen(f, k)) {
      return fail(at, "duplicate key \"" + k + "\"; it is already given at line " +
                          std::to_string(first->line) + ", column " +
                          std::to_string(first->column));
    }
    note(f, k, at);
    key_ = std::move(k);
    keyAt_ = at;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& ex) override {
    // Point at the start of the token that did not fit.
    std::size_t start = position > 0 ? position - 1 : 0;
    if (!token.empty() && token.size() <= position &&
        text_.compare(position - token.size(), token.size(), token) == 0)
      start = position - token.size();
    if (ex.id == 406)  // out_of_range: a number no double holds
      return fail(positionOf(start), "the number " + token +
                                         " is beyond the range of a double; expected a number "
                                         "from -1.7976931348623157e308 to 1.7976931348623157e308");
    std::string what = ex.what();
    // Drop the library's own prefix and position; ours is in front.
    auto at = what.find(": ");
    return fail(positionOf(start), at == std::string::npos ? what : what.substr(at + 2));
  }

  std::optional<Error> error;

 private:
  // An open array or object: where it waits in `pending_`, and where its
  // finished items begin there. Keys of a large object are found through an
  // index, so that checking for duplicates stays linear.
  struct Frame {
    std::size_t node;
    std::size_t first;
    std::optional<std::unordered_map<std::string, TextPosition>> index;
  };
  static constexpr std::size_t kIndexFrom = 16;

  const TextPosition* seen(const Frame& f, const std::string& k) const {
    if (f.index) {
      auto it = f.index->find(k);
      return it == f.index->end() ? nullptr : &it->second;
    }
    for (std::size_t i = f.first; i < pending_.size(); ++i)
      if (pending_[i].key_ == k) return &pending_[i].keyAt_;
    return nullptr;
  }
  void note(Frame& f, const std::string& k, TextPosition at) {
    if (!f.index && pending_.size() - f.first + 1 >= kIndexFrom) {
      f.index.emplace();
      for (std::size_t i = f.first; i < pending_.size(); ++i)
        f.index->emplace(pending_[i].key_, pending_[i].keyAt_);
    }
    if (f.index) f.index->emplace(k, at);
  }

  bool fail(TextPosition at, std::string message) {
    error = doc_.error(at, std::move(message));
    return false;
  }

  std::size_t read() const { return static_cast<std::size_t>(reached_ - text_.data()); }

  TextPosition positionOf(std::size_t offset) {
    if (offset > text_.size()) offset = text_.size();
    if (offset < cursor_) {  // only an error points back; count afresh
      cursor_ = 0;
      cursorAt_ = TextPosition{};
    }
    for (; cursor_ < offset; ++cursor_) {
      auto c = static_cast<unsigned char>(text_[cursor_]);
      if (c == '\n') {
        ++cursorAt_.line;
        cursorAt_.column = 1;
      } else if ((c & 0xC0) != 0x80) {  // UTF-8 continuation bytes share a column
        ++cursorAt_.column;
      }
    }
    return cursorAt_;
  }

  static bool inNumber(char c) { return c != '\0' && std::strchr("0123456789+-.eE", c); }

  std::size_t stringStart() const {
    // Back from the closing quote to the first quote not escaped by a backslash.
    std::size_t i = read() - 1;
    while (i > 0) {
      --i;
      if (text_[i] != '"') continue;
      std::size_t slashes = 0;
      while (i >= slashes + 1 && text_[i - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 0) return i;
    }
    return 0;
  }

  // Places `v` where the parser stands: the root, or after the finished
  // items of the open array or object, which takes them all at its end.
  JsonValue* place(JsonValue&& v) {
    if (stack_.empty()) {
      doc_.root_ = std::move(v);
      return &doc_.root_;
    }
    if (pending_[stack_.back().node].kind_ == JsonValue::Kind::Object) {
      v.key_ = std::move(key_);
      v.keyAt_ = keyAt_;
      v.keyed_ = true;
    }
    pending_.push_back(std::move(v));
    return &pending_.back();
  }

  JsonValue* scalar(JsonValue::Kind kind, std::size_t start) {
    JsonValue v;
    v.kind_ = kind;
    v.at_ = positionOf(start);
    return place(std::move(v));
  }

  JsonValue& number(JsonValue::Kind kind, double value) {
    std::size_t end = read();
    if (end > 0 && !inNumber(text_[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && inNumber(text_[start - 1])) --start;
    JsonValue* placed = scalar(kind, start);
    placed->number_ = value;
    placed->text_.assign(text_, start, end - start);
    return *placed;
  }

  bool open(JsonValue::Kind kind) {
    std::size_t start = read() - 1;
    if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth))
      return fail(positionOf(start),
                  "arrays and objects nested more than " + std::to_string(kMaxJsonDepth) +
                      " deep; expected at most " + std::to_string(kMaxJsonDepth) + " levels");
    JsonValue v;
    v.kind_ = kind;
    v.at_ = positionOf(start);
    if (stack_.empty()) {  // the root waits with the others and is placed at its end
      pending_.push_back(std::move(v));
    } else {
      place(std::move(v));
    }
    stack_.push_back(Frame{pending_.size() - 1, pending_.size(), std::nullopt});
    return true;
  }
  bool close() {
    const Frame& f = stack_.back();
    // One allocation of the right size per array or object.
    std::vector<JsonValue>& items = pending_[f.node].items_;
    items.reserve(pending_.size() - f.first);
    for (std::size_t i = f.first; i < pending_.size(); ++i) items.push_back(std::move(pending_[i]));
    pending_.resize(f.first);
    stack_.pop_back();
    if (stack_.empty()) {
      doc_.root_ = std::move(pending_.back());
      pending_.pop_back();
    }
    return true;
  }

  const std::string& text_;
  PositionedJson& doc_;
  const char* const& reached_;
  std::vector<Frame> stack_;
  std::vector<JsonValue> pending_;  // open containers and their finished items
  std::string key_;
  TextPosition keyAt_;
  std::size_t cursor_ = 0;
  TextPosition cursorAt_;
};

Result<PositionedJson> PositionedJson::parse(const std::string& text, const std::string& file,
                                             JsonSyntax syntax) {
  PositionedJson doc;
  doc.file_ = file;
  const char* reached = text.data();
  JsonBuilder builder(text, doc, reached);
  TrackingIterator first(text.data(), &reached), last(text.data() + text.size(), &reached);
  bool parsed = json::sax_parse(first, last, &builder, json::input_format_t::json, true,
                                syntax == JsonSyntax::WithComments);
  if (parsed) return doc;
  if (builder.error) return std::move(*builder.error);
  return doc.error(TextPosition{}, "not a JSON document");
}

Result<PositionedJson> PositionedJson::read(const std::string& path, const std::string& what,
                                            JsonSyntax syntax) {
  std::error_code ignored;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ignored))
    return Error::in(path, "cannot be opened; expected " + what);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error::in(path, "cannot be read; expected " + what);
  return parse(text.str(), path, syntax);
}

}  // namespace morvantis
