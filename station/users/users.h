#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "station/users/user_store.h"

namespace morvantis {

// The rules for operators over a UserStore: what a name, a level and a
// password may be, hashing, and checking a password at sign-in.
class Users {
 public:
  static constexpr int kMinSecret = 4;
  static constexpr int kMaxLevel = 5;

  explicit Users(UserStore& store) : store_(store) {}

  // Each says what is wrong with its argument.
  static Result<void> checkName(const std::string& name);
  static Result<void> checkLevel(int level);
  // Not empty; a PIN (digits only) or password of at least kMinSecret.
  static Result<void> checkSecret(std::string_view secret);
  // An Argon2 hash string, as users are copied between stores; never a
  // password in the clear.
  static Result<void> checkHash(const User& user);
  // A row as a store gave it, which another program may have edited: every
  // field in its range, a lock-out ending at most a year after `now` (ms
  // since 1970 UTC). Such a row is refused, never trusted or overflowed.
  static Result<void> checkRow(const User& user, std::int64_t now);

  Result<void> add(const std::string& name, int level, std::string_view secret);
  Result<void> setSecret(const std::string& name, std::string_view secret);
  Result<void> setLevel(const std::string& name, int level);
  Result<void> setLocked(const std::string& name, bool locked);
  Result<void> remove(const std::string& name);
  Result<std::vector<User>> all() { return store_.all(); }

  struct Attempt {
    std::optional<User> user;  // signed in
    // Refused without checking the secret: the name is locked out.
    bool lockedOut = false;
    // The store counted the failure (it holds the name); the lock-out as
    // stored then, ms since 1970 UTC (0: none).
    bool counted = false;
    std::int64_t lockedUntil = 0;
  };
  // A sign-in at `now` (ms since 1970 UTC; `nowText` as stamped). The user
  // if `secret` is theirs, they are not locked and not locked out under
  // `rule`; a name that is not there costs a hash check as well, so that
  // time does not tell it apart. Each try is counted in the store before the
  // secret is checked, at once for every station, and a try beyond the
  // rule's count is refused unchecked. A good check resets the failed counts
  // and stamps the time (SignedIn), hashing anew when the hash's limits are
  // outdated and the store holds the user's proof.
  Result<Attempt> attempt(const std::string& name, std::string_view secret,
                          const std::string& nowText, std::int64_t now, const LockOutRule& rule);
  // The same at `clock`'s wall time under the default rule, stamped `now`:
  // the user or nothing.
  Result<std::optional<User>> verify(const std::string& name, std::string_view secret,
                                     const std::string& now, Clock& clock);

 private:
  Result<User> existing(const std::string& name);
  // The proof of `secret` in `u`, for a store that keeps one.
  Result<void> prove(User& u, std::string_view secret);
  UserStore& store_;
};

}  // namespace morvantis
