#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace morvantis {

// A place in a text file, both counted from 1; columns count characters.
struct TextPosition {
  int line = 1;
  int column = 1;
};

// One value of a JSON document, with where it starts in the text and, for
// a member of an object, its key and where the key starts.
class JsonValue {
 public:
  enum class Kind { Null, Boolean, Integer, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBoolean() const { return kind_ == Kind::Boolean; }
  // A whole number that fits 64 bits, written without fraction or exponent.
  bool isInteger() const { return kind_ == Kind::Integer; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Number; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  bool boolean() const { return boolean_; }
  std::int64_t integer() const { return integer_; }
  double number() const { return number_; }  // also for an integer
  const std::string& string() const { return text_; }

  // The elements of an array, or the members of an object in the order
  // they are written.
  const std::vector<JsonValue>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const JsonValue& operator[](std::size_t i) const { return items_[i]; }
  // The member with `key`, or null when the object has none.
  const JsonValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  TextPosition at() const { return at_; }
  // The key of an object member (empty otherwise) and where it starts.
  const std::string& key() const { return key_; }
  TextPosition keyAt() const { return keyed_ ? keyAt_ : at_; }

  // How a message names the value: "an object", "an array", or its JSON
  // text (shortened when long).
  std::string describe() const;

 private:
  friend class JsonBuilder;

  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  bool keyed_ = false;
  std::int64_t integer_ = 0;
  double number_ = 0;
  std::string text_;  // a string's value; a number as written
  std::vector<JsonValue> items_;
  std::string key_;
  TextPosition at_;
  TextPosition keyAt_;
};

// `s` as a JSON string, in quotes, as messages show names and texts.
std::string jsonQuoted(std::string_view s);

// Arrays and objects nested deeper than this are refused: no file the
// project reads needs more, and a hostile one cannot make the reader's time
// or memory grow beyond the size of the text.
inline constexpr int kMaxJsonDepth = 64;

enum class JsonSyntax {
  Strict,        // RFC 8259
  WithComments,  // also // and /* */ comments
};

// A JSON document read from a file's text. It is the one place that reads
// JSON: every mistake (syntax, duplicate keys, depth, numbers beyond the
// range of a double) comes back as an Error naming the file, the line and
// the column.
class PositionedJson {
 public:
  static Result<PositionedJson> parse(const std::string& text, const std::string& file,
                                      JsonSyntax syntax = JsonSyntax::Strict);
  // Reads `path`; `what` says what it should have been ("a tag map file").
  static Result<PositionedJson> read(const std::string& path, const std::string& what,
                                     JsonSyntax syntax = JsonSyntax::Strict);

  const JsonValue& root() const { return root_; }
  const std::string& file() const { return file_; }

  // An error at `at` in this document.
  Error error(TextPosition at, std::string message) const {
    return Error::at(file_, at.line, at.column, std::move(message));
  }

 private:
  friend class JsonBuilder;
  std::string file_;
  JsonValue root_;
};

}  // namespace morvantis
