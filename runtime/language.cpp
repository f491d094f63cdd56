#include "runtime/language.h"

namespace morvantis {

std::string LanguageTexts::text(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? key : it->second;
}

}  // namespace morvantis
