#pragma once

#include <memory>

#include "platform/database.h"

namespace morvantis {

// The preset database's engine on SQLite.
std::unique_ptr<DatabaseEngine> makeSqliteEngine();

}  // namespace morvantis
