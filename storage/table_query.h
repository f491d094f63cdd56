#pragma once

#include <string>

namespace morvantis {

// The one query form the engines' result sets serve: a whole table,
// "SELECT T.* FROM T" or "SELECT * FROM T". Returns T; any other query is a
// failure (failures::kDatabase) under `source`.
std::string wholeTableOf(const std::string& query, const char* source);

}  // namespace morvantis
