/*
 * Keeps sessions in a table keyed by the SHA-256 of the cookie's value, which open, use and close
 * each compute to reach an entry. No timer ends a session: open sweeps out the expired ones and
 * use drops the one it meets.
 */
#include "northbound/web/web_sessions.h"

#include <algorithm>

#include "station/sodium/sodium.h"

namespace morvantis::web {

namespace {

constexpr std::size_t kSecretBytes = 32;

}  // namespace

// With the default limits, a session last used exactly 15 minutes ago is already over.
bool WebSessions::over(const WebSession& s, Clock::TimePoint now) const {
  return now - s.used >= limits_.idle || now - s.started >= limits_.longest;
}

std::string WebSessions::open(const std::string& user, int level, const std::string& remote) {
  const Clock::TimePoint now = clock_.now();
  // Expired sessions go first, so a live one is evicted only if the table is still full.
  std::erase_if(sessions_, [&](const auto& kv) { return over(kv.second, now); });
  while (sessions_.size() >= limits_.most) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](auto& a, auto& b) {
      return a.second.started < b.second.started;
    });
    sessions_.erase(oldest);
  }
  const std::string cookie = sodium::randomHex(kSecretBytes);
  WebSession s;
  s.user = user;
  s.level = level;
  s.csrf = sodium::randomHex(kSecretBytes);
  s.remote = remote;
  s.started = s.used = now;
  sessions_[sodium::sha256Hex(cookie)] = std::move(s);
  return cookie;
}

const WebSession* WebSessions::use(const std::string& cookie) {
  // 32 random bytes make 64 hex characters; any other length is refused before hashing.
  if (cookie.size() != 2 * kSecretBytes) return nullptr;
  auto it = sessions_.find(sodium::sha256Hex(cookie));
  if (it == sessions_.end()) return nullptr;
  const Clock::TimePoint now = clock_.now();
  if (over(it->second, now)) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.used = now;
  // Points into the table, so it dangles once a later call erases the entry.
  return &it->second;
}

void WebSessions::close(const std::string& cookie) {
  if (cookie.size() == 2 * kSecretBytes) sessions_.erase(sodium::sha256Hex(cookie));
}

}  // namespace morvantis::web
