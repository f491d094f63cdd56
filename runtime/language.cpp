/*
 * Answers a missing key with the key itself, after telling onMissing if set.
 */
#include "runtime/language.h"

namespace morvantis {

std::string LanguageTexts::text(const std::string& key) const {
  auto it = byKey_.find(key);
  if (it != byKey_.end()) return it->second;
  if (onMissing) onMissing(key);
  return key;
}

}  // namespace morvantis
