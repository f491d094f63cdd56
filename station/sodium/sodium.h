#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace morvantis::sodium {

// The only code that calls libsodium. Its errors become Errors here.

// An Argon2id hash string of `secret` ("$argon2id$..."), made with libsodium's
// interactive limits and a fresh salt.
Result<std::string> hashPassword(std::string_view secret);
// Whether `secret` matches `hash`; a malformed hash matches nothing.
bool verifyPassword(const std::string& hash, std::string_view secret);
// Whether `hash` was made with other limits or another algorithm than
// hashPassword uses now, so that a successful sign-in should hash anew.
bool needsRehash(const std::string& hash);
// A fresh random salt for deriveKey, as 32 hex digits.
std::string newSaltHex();
// The 32-byte Argon2id key `secret` derives with the salt (32 hex digits)
// under the same limits as hashPassword, as 64 hex digits: a proof of the
// secret that its hash string does not give away.
Result<std::string> deriveKeyHex(std::string_view secret, const std::string& saltHex);
// The SHA-256 of `bytes`, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);
// `bytes` fresh random bytes as hex digits: a secret nobody can guess.
std::string randomHex(std::size_t bytes);
// Whether two secrets are the same, in a time that does not tell where they differ.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace morvantis::sodium
