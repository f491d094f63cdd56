/*
 * Keeps users as rows of one SQLite table and converts between rows and User values. open() checks
 * the file, makes the table, adds the two lock-out columns where it can, and records in lockOut_
 * whether they are there; the column list, the written values and the counting of failures all
 * depend on that flag. Lookups read the whole table through all(). update and remove first find a
 * row by name and then address it by rowid, while a failed sign-in is counted by a single SQL
 * statement instead of a read and a write.
 */
#include "station/users/sqlite_user_store.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>

#include "station/state_check.h"
#include "station/users/lock_out_sql.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "users";
// The order is a contract: values() writes and user() reads by position, and the RETURNING list of
// recordFailureSql has these six first, then the two lock-out columns.
const std::vector<std::string> kColumns = {"name",   "level",           "hash",
                                           "locked", "failed_attempts", "last_sign_in"};
// Added after the first files were made: such a file gets them when opened.
const std::vector<std::string> kLockOutColumns = {"lockout_failures", "locked_until"};
// SQLite refuses to add a NOT NULL column without a default that is not null. Rows already there
// thus read as no failures and no lock-out.
constexpr const char* kAddLockOut = R"(
ALTER TABLE users ADD COLUMN lockout_failures INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN locked_until INTEGER NOT NULL DEFAULT 0;
)";

// IF NOT EXISTS leaves a table of another shape untouched, which is why open() looks at the
// columns afterwards.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
  name TEXT PRIMARY KEY NOT NULL,
  level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 5),
  hash TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  last_sign_in TEXT NOT NULL DEFAULT '',
  lockout_failures INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0
);
)";

// Gives six cells, or eight with `lockOut`, which must be the flag columns_ was built with, or
// columns and values no longer pair up.
std::vector<Value> values(const User& u, bool lockOut) {
  std::vector<Value> v = {
      Value(u.name),           Value::long32(u.level),          Value(u.hash),
      Value::long32(u.locked), Value::long32(u.failedAttempts), Value(u.lastSignIn)};
  if (lockOut) {
    v.push_back(Value::long32(u.lockoutFailures));
    v.push_back(Value::whole(u.lockedUntil));
  }
  return v;
}

// Needs at least the six base cells. With fewer than eight, both lock-out fields keep their
// default 0. Cells are taken by the type they were stored with, since an SQLite column may hold
// values of other types than the declared one.
User user(const std::vector<SqliteFile::Cell>& c) {
  auto text = [](const SqliteFile::Cell& x) {
    if (auto* s = std::get_if<std::string>(&x)) return *s;
    if (auto* n = std::get_if<std::int64_t>(&x)) return std::to_string(*n);
    return std::string();
  };
  // Text and null read as 0, and a real is cut toward zero, so 2.9 gives 2. NaN fails both
  // comparisons and ends as INT64_MIN too.
  auto number = [](const SqliteFile::Cell& x) -> std::int64_t {
    if (auto* n = std::get_if<std::int64_t>(&x)) return *n;
    // A real outside the 64 bits is damaged too (and no cast may see it).
    if (auto* d = std::get_if<double>(&x))
      return *d > -9.2e18 && *d < 9.2e18 ? static_cast<std::int64_t>(*d) : INT64_MIN;
    return 0;
  };
  // Beyond an int it is damaged: kept out of range, so that Users::checkRow
  // refuses it rather than a wrapped value passing.
  auto small = [&](const SqliteFile::Cell& x) {
    // A plain cast would wrap 4294967297 to 1, a valid level; here it becomes INT_MIN.
    const std::int64_t n = number(x);
    return n < INT_MIN || n > INT_MAX ? INT_MIN : static_cast<int>(n);
  };
  User u{text(c[0]), small(c[1]), text(c[2]), number(c[3]) != 0, small(c[4]), text(c[5])};
  if (c.size() > 7) {
    u.lockoutFailures = small(c[6]);
    u.lockedUntil = number(c[7]);
  }
  return u;
}

bool hasColumn(const std::vector<SqliteFile::Column>& columns, const std::string& want) {
  return std::any_of(columns.begin(), columns.end(),
                     [&](const SqliteFile::Column& c) { return c.name == want; });
}

}  // namespace

// columns_ and lockOut_ are settled together and must stay in step, as each insert and update
// passes columns_ along with values(u, lockOut_).
SqliteUserStore::SqliteUserStore(std::unique_ptr<SqliteFile> file, bool lockOut)
    : file_(std::move(file)), lockOut_(lockOut) {
  columns_ = kColumns;
  if (lockOut_) columns_.insert(columns_.end(), kLockOutColumns.begin(), kLockOutColumns.end());
}
// Defined here because the header merely declares SqliteFile, and the unique_ptr needs the full
// type to delete it.
SqliteUserStore::~SqliteUserStore() = default;

Result<std::unique_ptr<SqliteUserStore>> SqliteUserStore::open(const std::string& path) {
  std::error_code ec;
  // With `ec` an error gives false instead of an exception, so a path that cannot be examined goes
  // to create().
  const bool exists = std::filesystem::exists(path, ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  // Has to come before kSchema, the first statement here that may change an existing file.
  if (exists) MORVANTIS_TRY_VOID(checkBeforeWriting(*file));
  bool lockOut = false;
  // SQLite's errors name the file already.
  MORVANTIS_TRY_VOID(file->execute(kSchema));
  auto columns = MORVANTIS_TRY(file->columns(kTable));
  // Comes before kAddLockOut, so that a foreign table that happens to be called users is refused
  // without being altered.
  for (const auto& want : kColumns)
    if (!hasColumn(columns, want))
      return Error::in(
          path, std::string("its table users has no column ") + want + "; expected a user store");
  if (!hasColumn(columns, kLockOutColumns[0])) {
    // A file of an earlier version; one that may not be written (an
    // installed demo) is read without them, and its failures are not kept.
    (void)file->execute(kAddLockOut);
    // Read again because the result of the ALTERs was dropped: what counts is which columns the
    // table now has.
    columns = MORVANTIS_TRY(file->columns(kTable));
  }
  lockOut = hasColumn(columns, kLockOutColumns[0]) && hasColumn(columns, kLockOutColumns[1]);
  return std::unique_ptr<SqliteUserStore>(new SqliteUserStore(std::move(file), lockOut));
}

Result<std::vector<User>> SqliteUserStore::all() {
  std::vector<User> out;
  for (const auto& r : MORVANTIS_TRY(file_->cellRows(kTable, columns_)))
    out.push_back(user(r.cells));
  // Sorted by bytes, so "Z" comes before "a".
  std::sort(out.begin(), out.end(), [](const User& a, const User& b) { return a.name < b.name; });
  return out;
}

Result<std::optional<User>> SqliteUserStore::find(const std::string& name) {
  for (User& u : MORVANTIS_TRY(all()))
    if (u.name == name) return std::optional<User>(std::move(u));
  return std::optional<User>();
}

Result<void> SqliteUserStore::add(const User& u) {
  if (MORVANTIS_TRY(find(u.name)))
    return Error::in(file_->path(), "a user '" + u.name + "' exists already");
  MORVANTIS_TRY(file_->insert(kTable, columns_, values(u, lockOut_)));
  return {};
}

Result<void> SqliteUserStore::addAll(const std::vector<User>& users) {
  std::vector<User> there = MORVANTIS_TRY(all());
  std::vector<std::string> names;
  for (const User& u : there) names.push_back(u.name);
  for (const User& u : users) {
    // `names` grows with each accepted user, so a list holding "a" twice fails at the second one,
    // before a transaction is begun.
    if (std::find(names.begin(), names.end(), u.name) != names.end())
      return Error::in(file_->path(), "a user '" + u.name + "' exists already; none was added");
    names.push_back(u.name);
  }
  // Wrapped in a lambda so that an early return from begin, an insert or commit arrives at the one
  // rollback below.
  auto added = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file_->begin());
    for (const User& u : users) MORVANTIS_TRY(file_->insert(kTable, columns_, values(u, lockOut_)));
    return file_->commit();
  }();
  if (added) return added;
  (void)file_->rollback();
  return Error::of(added.error().message + "; none was added");
}

// All of columns_ is written, so a field the caller left at its default replaces the stored one;
// pass a user read from the store and then changed.
Result<void> SqliteUserStore::update(const User& u) {
  for (const auto& r : MORVANTIS_TRY(file_->rows(kTable, {"name"})))
    if (r.values[0].toString() == u.name) {
      MORVANTIS_TRY(file_->update(kTable, r.rowid, columns_, values(u, lockOut_)));
      return {};
    }
  return Error::in(file_->path(), "there is no user '" + u.name + "'");
}

// With a rule of 5 failures and 60000 ms, a row at 4 failures and no lock-out comes back with 5
// and an end of now + 60000. A further try before that end makes it 6 and leaves the end alone.
// For an unknown name no row is returned, so `after` stays empty.
Result<std::optional<User>> SqliteUserStore::recordFailure(const std::string& name,
                                                           std::int64_t now,
                                                           const LockOutRule& rule) {
  if (!lockOut_)
    return Error::in(file_->path(), "its table users cannot keep failed sign-ins (read-only)");
  static const std::string sql = recordFailureSql('?');
  std::optional<User> after;
  // The cells bind to ?1 to ?5 in this order. `now` goes in twice: ?2 is where a new lock-out
  // starts, ?5 decides whether an old one has ended.
  MORVANTIS_TRY(file_->run(
      sql,
      {SqliteFile::Cell(name), SqliteFile::Cell(now),
       SqliteFile::Cell(std::int64_t{rule.maxFailures}),
       SqliteFile::Cell(static_cast<std::int64_t>(rule.lockFor.count())), SqliteFile::Cell(now)},
      [&](std::vector<SqliteFile::Cell>& row) { after = user(row); }));
  return after;
}

Result<void> SqliteUserStore::signedIn(const SignedIn& s) {
  // Read afresh, so that the decision rests on the row as it is now and not as it was when the
  // secret was checked.
  auto found = MORVANTIS_TRY(find(s.name));
  if (!found || found->hash != s.checkedHash || found->locked)
    return Error::in(file_->path(),
                     "the user '" + s.name + "' was changed or locked meanwhile; not signed in");
  User u = std::move(*found);
  // An empty newHash keeps the stored hash. proofKey is not looked at, as this store leaves
  // keepsProof() false.
  if (!s.newHash.empty()) u.hash = s.newHash;
  u.failedAttempts = 0;
  u.lockoutFailures = 0;
  u.lockedUntil = 0;
  u.lastSignIn = s.stamp;
  return update(u);
}

Result<void> SqliteUserStore::remove(const std::string& name) {
  for (const auto& r : MORVANTIS_TRY(file_->rows(kTable, {"name"})))
    if (r.values[0].toString() == name) {
      MORVANTIS_TRY(file_->remove(kTable, r.rowid));
      return {};
    }
  return Error::in(file_->path(), "there is no user '" + name + "'");
}

}  // namespace morvantis
