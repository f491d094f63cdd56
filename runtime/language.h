#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace morvantis {

// The texts of the current language, by text key and by text number.
class LanguageTexts {
 public:
  void setText(const std::string& key, const std::string& text) { byKey_[key] = text; }
  // A key without a text shows as the key itself, so a missing text is seen.
  std::string text(const std::string& key) const;
  // Footer captions are looked up by their number as a key ("1201").
  std::string text(std::int32_t number) const { return text(std::to_string(number)); }
  bool has(const std::string& key) const { return byKey_.count(key) != 0; }
  // Hears each lookup of a key that has no text, as it happens.
  std::function<void(const std::string& key)> onMissing;

  bool rightToLeft = false;
  std::string code = "de";

 private:
  std::map<std::string, std::string> byKey_;
};

}  // namespace morvantis
