#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

// One operator who may sign in. `hash` is an Argon2id string, never a
// password; nothing shows it.
struct User {
  std::string name;
  int level = 0;  // 0..5, the password level signing in gives
  std::string hash;
  bool locked = false;     // by an administrator, until unlocked
  int failedAttempts = 0;  // failed sign-ins since the last good one
  std::string lastSignIn;  // UTC, ISO 8601; empty before the first
};

// Where the users are kept: the station's SQLite state database
// (SqliteUserStore), or another database engine that implements this.
// Names are compared exactly.
class UserStore {
 public:
  virtual ~UserStore() = default;
  virtual Result<std::optional<User>> find(const std::string& name) = 0;
  // In name order.
  virtual Result<std::vector<User>> all() = 0;
  // Fails for a name already there.
  virtual Result<void> add(const User& user) = 0;
  // All or none: fails, adding none, when a name is there already or twice.
  virtual Result<void> addAll(const std::vector<User>& users) = 0;
  // Stores every member of the user of that name; fails for a name not there.
  virtual Result<void> update(const User& user) = 0;
  // Fails for a name not there.
  virtual Result<void> remove(const std::string& name) = 0;
};

}  // namespace morvantis
