#include "runtime/channels/modbus/positioned_json.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace morvantis::modbus {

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

TextPosition positionOf(const std::string& text, std::size_t offset) {
  TextPosition pos;
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++pos.line;
      pos.column = 1;
    } else if ((c & 0xC0) != 0x80) {  // UTF-8 continuation bytes share a column
      ++pos.column;
    }
  }
  return pos;
}

std::string escapeToken(const std::string& token) {
  std::string out;
  for (char c : token) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Builds the document from the parser's events and notes where each value
// and key starts. The lexer has read exactly the current token when an event
// arrives, except for numbers, after which it has read one character more.
class PositionRecorder : public nlohmann::json_sax<json> {
 public:
  PositionRecorder(const std::string& text, PositionedJson& doc, const char* const& reached)
      : text_(text), doc_(doc), reached_(reached) {}

  bool null() override { return value(nullptr, read() - 4); }
  bool boolean(bool v) override { return value(v, read() - (v ? 4 : 5)); }
  bool number_integer(number_integer_t v) override { return value(v, numberStart()); }
  bool number_unsigned(number_unsigned_t v) override { return value(v, numberStart()); }
  bool number_float(number_float_t v, const string_t&) override { return value(v, numberStart()); }
  bool string(string_t& v) override { return value(v, stringStart()); }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    std::size_t start = stringStart();
    const Frame& f = stack_.back();
    std::string path = f.path + "/" + escapeToken(k);
    if (f.node->contains(k)) {
      errorAt = positionOf(text_, start);
      TextPosition first = doc_.keys_[path];
      error = "duplicate key \"" + k + "\"; it is already given at line " +
              std::to_string(first.line) + ", column " + std::to_string(first.column);
      return false;
    }
    doc_.keys_[path] = positionOf(text_, start);
    key_ = k;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& ex) override {
    // Point at the start of the token that did not fit.
    std::size_t start = position > 0 ? position - 1 : 0;
    if (!token.empty() && token.size() <= position &&
        text_.compare(position - token.size(), token.size(), token) == 0)
      start = position - token.size();
    errorAt = positionOf(text_, start);
    std::string what = ex.what();
    // Drop the library's own prefix and position; ours is in front.
    auto at = what.find(": ");
    error = at == std::string::npos ? what : what.substr(at + 2);
    return false;
  }

  TextPosition errorAt;
  std::string error;

 private:
  struct Frame {
    json* node;
    std::string path;
  };

  std::size_t read() const { return static_cast<std::size_t>(reached_ - text_.data()); }

  static bool inNumber(char c) { return c != '\0' && std::strchr("0123456789+-.eE", c); }

  std::size_t numberStart() const {
    std::size_t end = read();
    if (end > 0 && !inNumber(text_[end - 1])) --end;
    while (end > 0 && inNumber(text_[end - 1])) --end;
    return end;
  }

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

  // Places `v` where the parser stands: the root, an object member or the
  // next array element; returns where it went.
  Frame place(json v, std::size_t start) {
    Frame placed;
    if (stack_.empty()) {
      doc_.root_ = std::move(v);
      placed = {&doc_.root_, ""};
    } else {
      Frame& parent = stack_.back();
      if (parent.node->is_object()) {
        json& slot = (*parent.node)[key_];
        slot = std::move(v);
        placed = {&slot, parent.path + "/" + escapeToken(key_)};
      } else {
        std::string path = parent.path + "/" + std::to_string(parent.node->size());
        parent.node->push_back(std::move(v));
        placed = {&parent.node->back(), path};
      }
    }
    doc_.values_[placed.path] = positionOf(text_, start);
    return placed;
  }

  bool value(json v, std::size_t start) {
    place(std::move(v), start);
    return true;
  }
  bool open(json container) {
    stack_.push_back(place(std::move(container), read() - 1));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  const std::string& text_;
  PositionedJson& doc_;
  const char* const& reached_;
  std::vector<Frame> stack_;
  std::string key_;
};

PositionedJson::Parsed PositionedJson::parse(const std::string& text) {
  PositionedJson doc;
  const char* reached = text.data();
  PositionRecorder recorder(text, doc, reached);
  TrackingIterator first(text.data(), &reached), last(text.data() + text.size(), &reached);
  Parsed parsed;
  if (json::sax_parse(first, last, &recorder)) {
    parsed.document = std::move(doc);
  } else {
    parsed.errorAt = recorder.errorAt;
    parsed.error = recorder.error.empty() ? "not a JSON document" : recorder.error;
  }
  return parsed;
}

TextPosition PositionedJson::at(const json::json_pointer& pointer) const {
  auto it = values_.find(pointer.to_string());
  return it == values_.end() ? TextPosition{} : it->second;
}

TextPosition PositionedJson::keyAt(const json::json_pointer& pointer) const {
  auto it = keys_.find(pointer.to_string());
  return it == keys_.end() ? at(pointer) : it->second;
}

}  // namespace morvantis::modbus
