#pragma once

#include <memory>
#include <string>

#include "station/users/user_store.h"

namespace morvantis {

// The user store a name gives: a SQLite file ("FILE" or "sqlite:PATH",
// made when missing), or the plant database's users ("postgresql://...",
// "postgresql:CONNINFO"; see DatabaseChoice), as an administrator's tool
// or a script reaches them, without an offline copy.
Result<std::unique_ptr<UserStore>> openUserStore(const std::string& db);

}  // namespace morvantis
