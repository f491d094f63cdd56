/*
 * Wraps libsodium's password hashing, key derivation, random bytes, SHA-256 and secret comparison
 * behind strings and Results. Each function that needs the library set up calls ready() first, so
 * callers have no order to keep; a failed set-up throws, while a failed Argon2id run returns an
 * Error.
 */
#include "station/sodium/sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace morvantis::sodium {

namespace {

// sodium_init is safe to call again; it fails only when the system gives it
// no randomness, which no hash can do without.
void ready() {
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("libsodium could not be initialised");
}

// hashPassword, needsRehash and deriveKeyHex share these limits. Changing them makes needsRehash
// report the older hashes, and makes deriveKeyHex give another key for the same secret and salt.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

Result<std::string> hashPassword(std::string_view secret) {
  ready();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), kOps, kMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return Error::of("hashing the password failed: not enough memory for Argon2id");
  return std::string(out);
}

bool verifyPassword(const std::string& hash, std::string_view secret) {
  ready();
  // The hash string carries its own salt and limits, so hashes made under other limits still
  // verify.
  return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

bool needsRehash(const std::string& hash) {
  ready();
  // A string that is no valid hash gives -1 and so counts as needing a new one.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), kOps, kMem) != 0;
}

std::string randomHex(std::size_t bytes) {
  ready();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 characters, and pop_back leaves 32.
  std::string hex(2 * bytes + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  sodium_memzero(raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

bool sameSecret(std::string_view a, std::string_view b) {
  // sodium_memcmp takes one length for both sides, so lengths must agree first.
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string newSaltHex() {
  ready();
  unsigned char salt[crypto_pwhash_SALTBYTES];
  randombytes_buf(salt, sizeof salt);
  char hex[2 * crypto_pwhash_SALTBYTES + 1];
  sodium_bin2hex(hex, sizeof hex, salt, sizeof salt);
  return hex;
}

Result<std::string> deriveKeyHex(std::string_view secret, const std::string& saltHex) {
  ready();
  unsigned char salt[crypto_pwhash_SALTBYTES];
  std::size_t got = 0;
  // Decoding stops at a character that is no hex digit, so both its result and the number of bytes
  // got are tested.
  if (saltHex.size() != 2 * sizeof salt ||
      sodium_hex2bin(salt, sizeof salt, saltHex.data(), saltHex.size(), nullptr, &got, nullptr) !=
          0 ||
      got != sizeof salt)
    return Error::of("the proof's salt is not 32 hex digits");
  unsigned char key[32];
  if (crypto_pwhash(key, sizeof key, secret.data(), secret.size(), salt, kOps, kMem,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    return Error::of("deriving the proof failed: not enough memory for Argon2id");
  char hex[2 * sizeof key + 1];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  // The raw key is wiped from the stack; the caller holds only the hex copy.
  sodium_memzero(key, sizeof key);
  return std::string(hex);
}

std::string sha256Hex(std::string_view bytes) {
  ready();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace morvantis::sodium
