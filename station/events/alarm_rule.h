#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvantis {

// A project's alarm: a status bit that is an alarm while set, or a byte
// (no bit) that is one while not zero; its text in the project's languages.
struct AlarmRule {
  std::string var;
  std::optional<int> bit;
  std::vector<std::pair<std::string, std::string>> texts;  // language code, text

  // The text in `language`, else the first one given.
  const std::string& text(const std::string& language) const;
};

}  // namespace morvantis
