#pragma once

#include <chrono>
#include <cstdint>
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
  // The lock-out after too many failures, kept with the user so that every
  // station and a restarted one see it: failures since the last good
  // sign-in or the last lock-out's end, and the lock-out's end in
  // milliseconds since 1970 UTC (0: none).
  int lockoutFailures = 0;
  std::int64_t lockedUntil = 0;
  // What proves the secret to a store that never sees it, in a store that
  // keeps it (keepsProof): a salt, and the SHA-256 of the key the secret
  // derives with it (sodium::deriveKeyHex). Empty for users made before, and
  // `proof` is never read back.
  std::string proofSalt{};
  std::string proof{};
};

// A good sign-in as the store records it: the failed counts cleared and the
// time stamped, only while `checkedHash` (what the secret was checked
// against) is still the user's and no administrator locked them; with
// `newHash`, the hash made anew, proven by `proofKey` (hex).
struct SignedIn {
  std::string name;
  std::string checkedHash;
  std::string stamp;
  std::string newHash{};
  std::string proofKey{};
};

// How many failures in a row lock a name out, and for how long.
struct LockOutRule {
  int maxFailures = 5;
  std::chrono::milliseconds lockFor{60000};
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
  // Counts one failed sign-in at `now` (ms since 1970 UTC) in one statement,
  // so that stations counting failures of one user at once lose none; the
  // failure that reaches the rule's count locks the name out, and the first
  // after a lock-out has ended counts from one again. The user as stored
  // after it; none for a name not there.
  virtual Result<std::optional<User>> recordFailure(const std::string& name, std::int64_t now,
                                                    const LockOutRule& rule) = 0;
  // Records a good sign-in; fails, recording nothing, when the user is not
  // there, their hash changed meanwhile or they were locked.
  virtual Result<void> signedIn(const SignedIn& s) = 0;
  // Fails for a name not there.
  virtual Result<void> remove(const std::string& name) = 0;
  // Whether users' proofs are kept (User::proof), so that making one is worth it.
  virtual bool keepsProof() const { return false; }
};

}  // namespace morvantis
