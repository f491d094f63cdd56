#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace morvantis::modbus {

// A place in a text file, both counted from 1; columns count characters.
struct TextPosition {
  int line = 1;
  int column = 1;
};

// A JSON document that remembers where each of its values and object keys
// starts, so that a configuration error can point at the offending text.
class PositionedJson {
 public:
  struct Parsed;
  // Syntax errors and duplicate keys come back as an error with its position.
  static Parsed parse(const std::string& text);

  const nlohmann::json& root() const { return root_; }
  // Where the value at `pointer` starts (the document's start if unknown).
  TextPosition at(const nlohmann::json::json_pointer& pointer) const;
  // Where the key of the object member at `pointer` starts.
  TextPosition keyAt(const nlohmann::json::json_pointer& pointer) const;

 private:
  friend class PositionRecorder;
  nlohmann::json root_;
  std::map<std::string, TextPosition> values_;
  std::map<std::string, TextPosition> keys_;
};

struct PositionedJson::Parsed {
  std::optional<PositionedJson> document;
  TextPosition errorAt;
  std::string error;  // empty when the document was parsed
};

}  // namespace morvantis::modbus
