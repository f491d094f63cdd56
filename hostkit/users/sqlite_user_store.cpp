/*
 * Keeps the station's users in one SQLite table, with a row for each user and a name that occurs
 * once. Nothing is cached: each call reads the table again and compares names here, so a change
 * made through another connection is seen by the next call. SqliteFile signals failure by
 * throwing, and guarded turns that into the Result the caller gets. open must come first, because
 * it creates the table and checks its columns before a store exists.
 */
#include "hostkit/users/sqlite_user_store.h"

#include <algorithm>
#include <filesystem>

#include "hostkit/sqlite/sqlite_engine.h"
#include "platform/guarded.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "users";
// The order matters: values() fills and user() reads by these positions, so a new column needs the
// same place in all three, and a line in the schema.
const std::vector<std::string> kColumns = {"name",   "level",           "hash",
                                           "locked", "failed_attempts", "last_sign_in"};

// An existing table is left as it is, whatever its columns. The CHECK makes an insert or update
// with level 6 fail.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
  name TEXT PRIMARY KEY NOT NULL,
  level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 5),
  hash TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  last_sign_in TEXT NOT NULL DEFAULT ''
);
)";

std::vector<Value> values(const User& u) {
  return {Value(u.name),           Value::long32(u.level),          Value(u.hash),
          Value::long32(u.locked), Value::long32(u.failedAttempts), Value(u.lastSignIn)};
}

// Expects the cells in kColumns order. A NULL reads as an empty text or 0 instead of being
// converted, and any number but 0 means locked.
User user(const SqliteFile::Row& r) {
  const auto& v = r.values;
  auto text = [](const Value& x) { return x.isNull() ? std::string() : x.toString(); };
  auto number = [](const Value& x) { return x.isNull() ? 0 : x.toInt32(); };
  return {text(v[0]), number(v[1]), text(v[2]), number(v[3]) != 0, number(v[4]), text(v[5])};
}

}  // namespace

SqliteUserStore::SqliteUserStore(std::unique_ptr<SqliteFile> file) : file_(std::move(file)) {}
SqliteUserStore::~SqliteUserStore() = default;

Result<std::unique_ptr<SqliteUserStore>> SqliteUserStore::open(const std::string& path) {
  std::error_code ec;
  // With an error code given, a path that cannot be examined counts as absent and goes to create.
  const bool exists = std::filesystem::exists(path, ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  // SQLite's failures name the file already.
  MORVANTIS_TRY_VOID(guarded([&]() -> Result<void> {
    file->execute(kSchema);
    const auto columns = file->columns(kTable);
    // Needed because the schema does not alter a table already there. Only names are compared;
    // further columns are accepted.
    for (const auto& want : kColumns)
      if (std::none_of(columns.begin(), columns.end(),
                       [&](const SqliteFile::Column& c) { return c.name == want; }))
        return Error::in(
            path, std::string("its table users has no column ") + want + "; expected a user store");
    return {};
  }));
  return std::unique_ptr<SqliteUserStore>(new SqliteUserStore(std::move(file)));
}

Result<std::vector<User>> SqliteUserStore::all() {
  std::vector<User> out;
  MORVANTIS_TRY_VOID(guarded([&] {
    for (const auto& r : file_->rows(kTable, kColumns)) out.push_back(user(r));
  }));
  // Sorted by bytes, so "Zoe" comes before "anna".
  std::sort(out.begin(), out.end(), [](const User& a, const User& b) { return a.name < b.name; });
  return out;
}

// An unknown name is an empty optional, not an error; an error means the table could not be read.
Result<std::optional<User>> SqliteUserStore::find(const std::string& name) {
  for (User& u : MORVANTIS_TRY(all()))
    if (u.name == name) return std::optional<User>(std::move(u));
  return std::optional<User>();
}

Result<void> SqliteUserStore::add(const User& u) {
  // Gives a readable message; the primary key still refuses a name inserted between this check and
  // the insert.
  if (MORVANTIS_TRY(find(u.name)))
    return Error::in(file_->path(), "a user '" + u.name + "' exists already");
  return guarded([&] { file_->insert(kTable, kColumns, values(u)); });
}

Result<void> SqliteUserStore::addAll(const std::vector<User>& users) {
  std::vector<User> there = MORVANTIS_TRY(all());
  std::vector<std::string> names;
  for (const User& u : there) names.push_back(u.name);
  for (const User& u : users) {
    if (std::find(names.begin(), names.end(), u.name) != names.end())
      return Error::in(file_->path(), "a user '" + u.name + "' exists already; none was added");
    // Adding each checked name also catches one given twice: of "anna", "anna" the first passes
    // and the second is found here, before anything is written.
    names.push_back(u.name);
  }
  auto added = guarded([&] {
    file_->begin();
    for (const User& u : users) file_->insert(kTable, kColumns, values(u));
    file_->commit();
  });
  if (added) return added;
  (void)guarded([&] { file_->rollback(); });
  // The rollback's own outcome is dropped, so the caller hears the failure that caused it.
  return Error::of(added.error().message + "; none was added");
}

// Every column is overwritten, so start from a user that find returned: a freshly built one would
// reset the failed attempts to 0 and clear the last sign-in.
Result<void> SqliteUserStore::update(const User& u) {
  return guarded([&]() -> Result<void> {
    for (const auto& r : file_->rows(kTable, {"name"}))
      if (r.values[0].toString() == u.name) {
        file_->update(kTable, r.rowid, kColumns, values(u));
        return {};
      }
    return Error::in(file_->path(), "there is no user '" + u.name + "'");
  });
}

Result<void> SqliteUserStore::remove(const std::string& name) {
  return guarded([&]() -> Result<void> {
    for (const auto& r : file_->rows(kTable, {"name"}))
      if (r.values[0].toString() == name) {
        file_->remove(kTable, r.rowid);
        return {};
      }
    return Error::in(file_->path(), "there is no user '" + name + "'");
  });
}

}  // namespace morvantis
