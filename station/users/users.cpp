/*
 * Applies the rules for users on top of a store: it checks input, hashes secrets through sodium
 * and decides sign-ins. The setters read the user, change the copy and hand it back whole. A
 * sign-in runs through attempt(), which refuses a damaged or locked-out row, has the store count a
 * failure, checks the secret, and on success has signedIn clear the counts again. verify() wraps
 * this with a clock and the default rule. Errors of the store are passed on to the caller.
 */
#include "station/users/users.h"

#include <algorithm>
#include <chrono>

#include "station/sodium/sodium.h"

namespace morvantis {

namespace {

// True for an empty string as well; checkSecret rules that out before asking.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A hash that matches nothing, to spend the same time on an unknown name.
const std::string& dummyHash() {
  // Made once and kept: hashing on each call would add its own time to the check, and an unknown
  // name would show by taking longer.
  static const std::string h = [] {
    auto made = sodium::hashPassword("no user has this password");
    return made ? *made : std::string();
  }();
  return h;
}

}  // namespace

Result<void> Users::checkName(const std::string& name) {
  // Must stay first, because front() and back() below are undefined on an empty string.
  if (name.empty()) return Error::of("the user name is empty");
  if (name.size() > 64) return Error::of("the user name '" + name + "' is longer than 64 bytes");
  if (name.front() == ' ' || name.back() == ' ')
    return Error::of("the user name '" + name + "' begins or ends with a blank");
  // As unsigned char, the bytes of UTF-8 letters stay above 0x7f; a signed char would be negative
  // and fall under the 0x20 test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return Error::of("the user name holds a control character");
  return {};
}

Result<void> Users::checkLevel(int level) {
  if (level < 0 || level > kMaxLevel)
    return Error::of("the level " + std::to_string(level) + " is outside 0..5");
  return {};
}

Result<void> Users::checkSecret(std::string_view secret) {
  if (secret.empty()) return Error::of("the password is empty");
  // PIN and password share one minimum, and allDigits merely picks the wording: "123" and "abc"
  // both fail, "1234" passes.
  if (secret.size() < static_cast<std::size_t>(kMinSecret))
    return Error::of(allDigits(secret) ? "the PIN has fewer than 4 digits"
                                       : "the password has fewer than 4 characters");
  return {};
}

Result<void> Users::checkHash(const User& user) {
  const std::string& h = user.hash;
  // rfind with position 0 is a starts-with test. Both Argon2 variants pass, and what follows the
  // prefix is not examined.
  if (h.rfind("$argon2id$", 0) != 0 && h.rfind("$argon2i$", 0) != 0)
    return Error::of("the user '" + user.name + "' has no Argon2 hash; it is not copied");
  return {};
}

Result<void> Users::checkRow(const User& u, std::int64_t now) {
  // 366 days, so that a leap year fits: 31622400000 ms, beyond a 32-bit int, hence the LL.
  constexpr std::int64_t kYear = 366LL * 24 * 3600 * 1000;
  std::string wrong;
  // The first field out of range is the one reported. The INT_MIN and INT64_MIN that
  // SqliteUserStore puts in for damaged numbers fail here as being below 0. For the lock-out's end
  // the signs are tested before the subtraction, so it cannot overflow; with a negative `now` the
  // one-year limit is not applied.
  if (u.level < 0 || u.level > kMaxLevel)
    wrong = "level " + std::to_string(u.level) + " is outside 0..5";
  else if (u.failedAttempts < 0)
    wrong = "failed_attempts " + std::to_string(u.failedAttempts) + " is below 0";
  else if (u.lockoutFailures < 0)
    wrong = "lockout_failures " + std::to_string(u.lockoutFailures) + " is below 0";
  else if (u.lockedUntil < 0 || (u.lockedUntil > 0 && now >= 0 && u.lockedUntil - now > kYear))
    wrong = "locked_until " + std::to_string(u.lockedUntil) +
            " is not a time within a year (ms since 1970 UTC, 0 for none)";
  if (wrong.empty()) return {};
  return Error::of("the row of user '" + u.name + "' is damaged: " + wrong +
                   "; refused until an administrator sets it again");
}

// Turns the store's empty answer into an error, so that callers can leave with MORVANTIS_TRY.
Result<User> Users::existing(const std::string& name) {
  auto found = MORVANTIS_TRY(store_.find(name));
  if (!found) return Error::of("there is no user '" + name + "'");
  return std::move(*found);
}

Result<void> Users::add(const std::string& name, int level, std::string_view secret) {
  MORVANTIS_TRY_VOID(checkName(name));
  MORVANTIS_TRY_VOID(checkLevel(level));
  MORVANTIS_TRY_VOID(checkSecret(secret));
  // Asked before hashing, which is slow by design. A name added in between is still refused by the
  // store's own add.
  if (MORVANTIS_TRY(store_.find(name))) return Error::of("a user '" + name + "' exists already");
  User u;
  u.name = name;
  u.level = level;
  u.hash = MORVANTIS_TRY(sodium::hashPassword(secret));
  MORVANTIS_TRY_VOID(prove(u, secret));
  return store_.add(u);
}

// The store receives the SHA-256 of the derived key, not the key. When attempt() renews a hash it
// derives the key again with the same salt and sends it as proofKey.
Result<void> Users::prove(User& u, std::string_view secret) {
  if (!store_.keepsProof()) return {};
  u.proofSalt = sodium::newSaltHex();
  u.proof = sodium::sha256Hex(MORVANTIS_TRY(sodium::deriveKeyHex(secret, u.proofSalt)));
  return {};
}

Result<void> Users::setSecret(const std::string& name, std::string_view secret) {
  MORVANTIS_TRY_VOID(checkSecret(secret));
  User u = MORVANTIS_TRY(existing(name));
  u.hash = MORVANTIS_TRY(sodium::hashPassword(secret));
  MORVANTIS_TRY_VOID(prove(u, secret));
  // A new secret also lifts a lock-out after failures, but `locked`, set by an administrator,
  // stays as it was.
  u.failedAttempts = 0;
  u.lockoutFailures = 0;
  u.lockedUntil = 0;
  return store_.update(u);
}

Result<void> Users::setLevel(const std::string& name, int level) {
  MORVANTIS_TRY_VOID(checkLevel(level));
  User u = MORVANTIS_TRY(existing(name));
  u.level = level;
  return store_.update(u);
}

// Locking leaves the failed counts and a running lock-out alone; they are cleared on unlocking.
Result<void> Users::setLocked(const std::string& name, bool locked) {
  User u = MORVANTIS_TRY(existing(name));
  u.locked = locked;
  if (!locked) {
    // Unlocking also lifts a lock-out of failed sign-ins.
    u.failedAttempts = 0;
    u.lockoutFailures = 0;
    u.lockedUntil = 0;
  }
  return store_.update(u);
}

Result<void> Users::remove(const std::string& name) {
  MORVANTIS_TRY_VOID(existing(name));
  return store_.remove(name);
}

Result<Users::Attempt> Users::attempt(const std::string& name, std::string_view secret,
                                      const std::string& nowText, std::int64_t now,
                                      const LockOutRule& rule) {
  Attempt a;
  auto found = MORVANTIS_TRY(store_.find(name));
  // A damaged row is refused before anything is counted or compared.
  if (found) MORVANTIS_TRY_VOID(checkRow(*found, now));
  // An end equal to `now` counts as over, matching `locked_until <= $5` in the store's statement.
  if (found && found->lockedUntil > now) {
    a.lockedOut = true;
    a.lockedUntil = found->lockedUntil;
    return a;
  }
  // Counted before the check, in one step of the store: stations trying one
  // name at once get no more checks between them than the rule allows.
  std::optional<User> after;
  if (found) {
    auto counted = store_.recordFailure(name, now, rule);
    if (!counted) {
      // A store that cannot count (a file that may not be written): checked
      // all the same, and a failure is the station's to count.
      if (!sodium::verifyPassword(found->hash, secret) || found->locked) return counted.error();
      // a.counted stays false, so the secret just verified is not checked a second time below.
      // `found` is copied, not moved, because its proofSalt is needed later.
      after = found;
    } else {
      // Empty when the name was removed since find(); it is then handled like an unknown one.
      after = std::move(*counted);
      a.counted = after.has_value();
    }
  }
  if (!after) {
    // Not there (or removed meanwhile): the same time spent as for a check.
    (void)sodium::verifyPassword(dummyHash(), secret);
    return a;
  }
  if (a.counted) {
    MORVANTIS_TRY_VOID(checkRow(*after, now));
    a.lockedUntil = after->lockedUntil;
    // With a limit of 5, the fifth try comes back as 5 and is still checked, so a right secret
    // signs in although the lock-out was just stored. A try running alongside that comes back as 6
    // is refused here.
    if (after->lockoutFailures > rule.maxFailures) {
      a.lockedOut = true;
      return a;
    }
    // The hash is verified before `locked` is looked at, so a locked user takes as long as any
    // other. On failure the count already stored stands.
    if (!sodium::verifyPassword(after->hash, secret) || after->locked) return a;
  }

  SignedIn s{name, after->hash, nowText};
  // A store that checks a proof gets one; without the user's, the hash stays.
  const bool proven = !store_.keepsProof() || !found->proofSalt.empty();
  if (sodium::needsRehash(after->hash) && proven) {
    // The plain secret is at hand during a sign-in, which is what makes renewing an outdated hash
    // possible here.
    s.newHash = MORVANTIS_TRY(sodium::hashPassword(secret));
    if (store_.keepsProof())
      s.proofKey = MORVANTIS_TRY(sodium::deriveKeyHex(secret, found->proofSalt));
  }
  // a.user is set after this has succeeded: if the sign-in cannot be recorded, the caller gets the
  // error and no user.
  MORVANTIS_TRY_VOID(store_.signedIn(s));
  User u = std::move(*after);
  // The row returned by the counting statement carries no salt, so it comes from the first read.
  u.proofSalt = found->proofSalt;
  u.failedAttempts = 0;
  u.lockoutFailures = 0;
  u.lockedUntil = 0;
  u.lastSignIn = nowText;
  // signedIn has cleared the failure counted above, so it is not reported as one.
  a.counted = false;
  a.lockedUntil = 0;
  a.user = std::move(u);
  return a;
}

Result<std::optional<User>> Users::verify(const std::string& name, std::string_view secret,
                                          const std::string& now, Clock& clock) {
  // floor rounds down before 1970 too: -1 microsecond gives -1 ms, where a plain duration_cast
  // gives 0.
  const auto ms =
      std::chrono::floor<std::chrono::milliseconds>(std::chrono::microseconds(clock.wallNow()))
          .count();
  auto a = MORVANTIS_TRY(attempt(name, secret, now, ms, LockOutRule{}));
  // A lock-out, a wrong secret and an unknown name all come back as an empty optional.
  return std::move(a.user);
}

}  // namespace morvantis
