/*
 * Answers user requests from the plant database, or from a local SQLite copy while the server is
 * out of reach. Reads go through all(), which refreshes the copy on success and falls back to it
 * when the link is lost. A non-empty reason_ marks the store offline: sign-in writes then go
 * straight to the copy, while reading, adding and removing users go through server(), which tries
 * to connect again once retryAt_ has passed.
 */
#include "plant/postgresql/plant_users.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "plant/postgresql/pg_user_store.h"
#include "station/users/sqlite_user_store.h"

namespace morvantis {

PlantUserStore::PlantUserStore(std::string conninfo, std::string stateFolder, Clock& clock)
    : conninfo_(std::move(conninfo)),
      copy_(stateFolder.empty() ? "" : copyPath(stateFolder)),
      clock_(clock) {}

PlantUserStore::~PlantUserStore() = default;

std::string PlantUserStore::copyPath(const std::string& stateFolder) {
  return (std::filesystem::path(stateFolder) / "plant-users.db").string();
}

PgUserStore* PlantUserStore::server() {
  if (store_ && store_->alive()) return store_.get();
  store_.reset();
  // A first attempt is not held back, as reason_ is still empty then. After one that failed at
  // second 100, calls return null until second 130 and then connect again.
  if (offline() && clock_.now() < retryAt_) return nullptr;
  auto opened = PgUserStore::open(conninfo_);
  if (!opened) {
    reason_ = opened.error().text();
    retryAt_ = clock_.now() + kRetryAfter;
    return nullptr;
  }
  store_ = std::move(opened).value();
  reason_.clear();
  return store_.get();
}

// Tells a broken link from a request the server refused: with the connection still alive the error
// belongs to the caller, and falling back to the copy would hide it. Otherwise the store turns
// offline and the retry wait starts.
bool PlantUserStore::lost(const Error& e) {
  if (!store_ || store_->alive()) return false;
  store_.reset();
  reason_ = e.text();
  retryAt_ = clock_.now() + kRetryAfter;
  return true;
}

Result<std::vector<User>> PlantUserStore::all() {
  if (PgUserStore* s = server()) {
    auto users = s->all();
    if (users) {
      keepCopy(*users);
      return users;
    }
    if (!lost(users.error())) return users;
  }
  return fromCopy();
}

Result<std::optional<User>> PlantUserStore::find(const std::string& name) {
  // The whole table, few rows: the copy stays whole for when the server is down.
  for (User& u : MORVANTIS_TRY(all()))
    if (u.name == name) return std::optional<User>(std::move(u));
  return std::optional<User>();
}

Result<void> PlantUserStore::update(const User& user) {
  // While offline this does not try to reconnect, even after the wait is over; a later all(), add,
  // addAll or remove does that. A link lost during the call falls through to the copy.
  if (!offline()) {
    if (PgUserStore* s = server()) {
      auto done = s->update(user);
      if (done || !lost(done.error())) return done;
    }
  }
  // Checked first so that open is not asked for a file that does not exist; fromCopy() fails on
  // the same condition and words the error.
  if (copy_.empty() || !std::filesystem::exists(copy_)) return fromCopy().error();
  // Failures count in the copy until the server's users are read again.
  auto copy = MORVANTIS_TRY(SqliteUserStore::open(copy_));
  return copy->update(user);
}

Result<void> PlantUserStore::signedIn(const SignedIn& signedIn) {
  if (!offline()) {
    if (PgUserStore* s = server()) {
      auto done = s->signedIn(signedIn);
      if (done || !lost(done.error())) return done;
    }
  }
  if (copy_.empty() || !std::filesystem::exists(copy_)) return fromCopy().error();
  auto copy = MORVANTIS_TRY(SqliteUserStore::open(copy_));
  return copy->signedIn(signedIn);
}

Result<std::optional<User>> PlantUserStore::recordFailure(const std::string& name, std::int64_t now,
                                                          const LockOutRule& rule) {
  if (!offline()) {
    if (PgUserStore* s = server()) {
      auto done = s->recordFailure(name, now, rule);
      if (done || !lost(done.error())) return done;
    }
  }
  if (copy_.empty() || !std::filesystem::exists(copy_)) return fromCopy().error();
  // Cut off, the station's own failures still lock the name out here.
  auto copy = MORVANTIS_TRY(SqliteUserStore::open(copy_));
  return copy->recordFailure(name, now, rule);
}

Result<void> PlantUserStore::serverOnly(const char* what) {
  return Error::of(std::string("users are ") + what +
                   " only at the plant database, which cannot be reached: " + reason_);
}

Result<void> PlantUserStore::add(const User& user) {
  // A failure here is returned as it is, without lost(); a store whose link died is dropped by the
  // next server() call.
  if (PgUserStore* s = server()) return s->add(user);
  return serverOnly("added");
}

Result<void> PlantUserStore::addAll(const std::vector<User>& users) {
  if (PgUserStore* s = server()) return s->addAll(users);
  return serverOnly("added");
}

Result<void> PlantUserStore::remove(const std::string& name) {
  if (PgUserStore* s = server()) return s->remove(name);
  return serverOnly("removed");
}

Result<std::vector<User>> PlantUserStore::fromCopy() {
  if (copy_.empty() || !std::filesystem::exists(copy_))
    return Error::of(reason_ + "; signing in needs it, as no copy of its users was read before");
  auto copy = SqliteUserStore::open(copy_);
  if (!copy) return Error::of(reason_ + "; its copy of the users: " + copy.error().text());
  return (*copy)->all();
}

void PlantUserStore::keepCopy(const std::vector<User>& users) {
  if (copy_.empty()) return;
  // Made in a folder only the station's user may enter and readable by that
  // user alone (it holds the hashes), then put in place whole, so that a
  // station ended meanwhile keeps the copy before.
  namespace fs = std::filesystem;
  // Beside the copy, so that the rename stays within one file system. mkdtemp replaces the six X
  // in place.
  std::string dir = copy_ + ".XXXXXX";
  if (!mkdtemp(dir.data())) return;  // without a copy the station still signs in online
  const std::string tmp = (fs::path(dir) / "users.db").string();
  bool made = false;
  {
    // The scope closes the database before its file is given its permissions and moved.
    auto store = SqliteUserStore::open(tmp);
    made = store && (*store)->addAll(users);
  }
  std::error_code ec;
  if (made) fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (made && !ec) fs::rename(tmp, copy_, ec);
  // Runs after success and failure alike: it removes the emptied folder, or the unfinished file
  // with it.
  fs::remove_all(dir, ec);
}

}  // namespace morvantis
