#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/database.h"

namespace morvantis {

// One limit of a preset row changed by a save: Min, Max or Pass.
struct LimitChange {
  std::string machine, variable, field, oldValue, newValue;
};

// A database engine over `inner` that tells `changed`, once a save is
// committed, of every Min, Max and Pass whose stored value it changed (one
// call per field). It sits on the host side, so the panel's save stays as it
// is and every save that changes a limit is told, whichever engine stores it.
std::unique_ptr<DatabaseEngine> tellLimitChanges(std::unique_ptr<DatabaseEngine> inner,
                                                 std::function<void(const LimitChange&)> changed);

}  // namespace morvantis
