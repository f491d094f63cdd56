/*
 * Keeps the operators' accounts in the plant database's table `users`, over one PgConnection that
 * the store owns. open() connects and refuses a schema older than version 4. Reads turn rows into
 * User through user(); the writes, except recordFailure(), run in inTransaction(), which rolls
 * back on the first error. Sign-ins, failed or good, go through functions on the server, because
 * from version 4 the stations' role may not write the table; add, update and remove write it
 * directly and so need a login with more rights.
 */
#include "plant/postgresql/pg_user_store.h"

#include <cstdint>

#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"

namespace morvantis {

namespace {

constexpr int kUsersSince = 2;
// Since version 4 a station changes users only through the server's checks.
constexpr int kCheckedSince = 4;
// user() reads these columns by position. `proof` is left out: the stations' role may not select
// it, and naming it would make the whole query fail for a station.
constexpr const char* kSelect =
    "SELECT name, level, hash, locked, failed_attempts, last_sign_in, lockout_failures, "
    "locked_until, proof_salt FROM users";
constexpr const char* kInsert =
    "INSERT INTO users (name, level, hash, locked, failed_attempts, last_sign_in, "
    "lockout_failures, locked_until, proof_salt, proof) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
constexpr const char* kCountFailure = "SELECT * FROM morvantis_count_failure($1, $2, $3, $4)";

// Reads a row in kSelect's order. A row of morvantis_count_failure() has the same first eight
// columns but no proof_salt, hence the size test below. The User made from it has an empty
// proofSalt and must not go to update(), which would take that for a change and store NULL.
User user(const std::vector<Value>& v) {
  auto text = [](const Value& x) { return x.isNull() ? std::string() : x.toString(); };
  auto number = [](const Value& x) { return x.isNull() ? 0 : x.toInt32(); };
  User u{text(v[0]),   number(v[1]), text(v[2]), !v[3].isNull() && v[3].toBool(),
         number(v[4]), text(v[5])};
  u.lockoutFailures = number(v[6]);
  // A value beyond 64 bits is no time; Users::checkRow refuses it.
  const double until = v[7].isNull() ? 0 : v[7].toDouble();
  // Converting a double outside the 64-bit range is undefined in C++. BIGINT's largest value,
  // 9223372036854775807, becomes 2^63 as a double, one past the range, and so ends as INT64_MIN.
  u.lockedUntil = until > -9.2e18 && until < 9.2e18 ? static_cast<std::int64_t>(until) : INT64_MIN;
  if (v.size() > 8) u.proofSalt = text(v[8]);
  return u;
}

// An empty salt or proof goes in as NULL: the columns' CHECK patterns want 32 and 64 hex digits,
// which an empty string fails and NULL passes.
Value orNull(const std::string& s) {
  return s.empty() ? Value::null() : Value(s);
}

// In the order of kInsert's $1 to $10 and of kColumns in update(); a new column has to take the
// same place in all three.
std::vector<Value> values(const User& u) {
  return {Value(u.name),
          Value::whole(u.level),
          Value(u.hash),
          Value(u.locked ? "t" : "f"),
          Value::whole(u.failedAttempts),
          Value(u.lastSignIn),
          Value::whole(u.lockoutFailures),
          Value::whole(u.lockedUntil),
          orNull(u.proofSalt),
          orNull(u.proof)};
}

// Runs `work` in a transaction: committed whole or rolled back whole.
template <class F>
Result<void> inTransaction(PgConnection& c, F work) {
  // The lambda brings an early return from begin, `work` or commit to one place. A failed rollback
  // is ignored so that the caller gets the first error. `work` must not begin or end a transaction
  // itself.
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(c.begin());
    MORVANTIS_TRY_VOID(work());
    return c.commit();
  }();
  if (!done) (void)c.rollback();
  return done;
}

}  // namespace

PgUserStore::PgUserStore(std::unique_ptr<PgConnection> c) : conn_(std::move(c)) {}
PgUserStore::~PgUserStore() = default;

Result<std::unique_ptr<PgUserStore>> PgUserStore::open(const std::string& conninfo) {
  auto c = MORVANTIS_TRY(PgConnection::connect(conninfo));
  const int version = MORVANTIS_TRY(plantSchemaVersion(*c));
  // Below version 2 there is no users table; 2 and 3 have one but lack the functions that
  // recordFailure() and signedIn() call.
  if (version < kUsersSince)
    return Error::of("PostgreSQL server " + c->server() + ", database '" + c->database() +
                     "' holds no users (schema version " + std::to_string(version) +
                     "); run morvantis-presets --db URL init");
  if (version < kCheckedSince)
    return Error::of("PostgreSQL server " + c->server() + ", database '" + c->database() +
                     "' holds schema version " + std::to_string(version) +
                     ", older than this program's " + std::to_string(kPlantSchemaVersion) +
                     "; run morvantis-presets --db URL init");
  return std::unique_ptr<PgUserStore>(new PgUserStore(std::move(c)));
}

bool PgUserStore::alive() const {
  return conn_->alive();
}

Result<std::vector<User>> PgUserStore::all() {
  std::vector<User> out;
  // Collation "C" sorts by bytes, so the order does not depend on the database's locale: 'Z' comes
  // before 'a'.
  for (const auto& r :
       MORVANTIS_TRY(conn_->query(std::string(kSelect) + " ORDER BY name COLLATE \"C\"")).rows)
    out.push_back(user(r));
  return out;
}

Result<std::optional<User>> PgUserStore::find(const std::string& name) {
  auto r = MORVANTIS_TRY(conn_->query(std::string(kSelect) + " WHERE name = $1", {Value(name)}));
  return r.rows.empty() ? std::optional<User>() : std::optional<User>(user(r.rows[0]));
}

Result<void> PgUserStore::add(const User& u) {
  return addAll({u});
}

Result<void> PgUserStore::addAll(const std::vector<User>& users) {
  return inTransaction(*conn_, [&]() -> Result<void> {
    for (const User& u : users) {
      // The look-up gives a readable message; the primary key still refuses a name that another
      // connection inserts in between. A name given twice in `users` is caught too, as the second
      // look-up sees the first insert.
      if (!MORVANTIS_TRY(conn_->query("SELECT 1 FROM users WHERE name = $1", {Value(u.name)}))
               .rows.empty())
        return Error::of("PostgreSQL server " + conn_->server() + ", database '" +
                         conn_->database() + "': a user '" + u.name +
                         "' exists already; none was added");
      MORVANTIS_TRY(conn_->command(kInsert, values(u)));
    }
    return {};
  });
}

Result<void> PgUserStore::update(const User& u) {
  return inTransaction(*conn_, [&]() -> Result<void> {
    // FOR UPDATE holds the row until the transaction ends, so what `was` shows cannot change
    // before the UPDATE.
    auto r = MORVANTIS_TRY(
        conn_->query(std::string(kSelect) + " WHERE name = $1 FOR UPDATE", {Value(u.name)}));
    if (r.rows.empty())
      return Error::of("PostgreSQL server " + conn_->server() + ", database '" + conn_->database() +
                       "': there is no user '" + u.name + "'");
    const User was = user(r.rows[0]);
    const std::vector<Value> now = values(u);
    static const char* const kColumns[] = {"name",
                                           "level",
                                           "hash",
                                           "locked",
                                           "failed_attempts",
                                           "last_sign_in",
                                           "lockout_failures",
                                           "locked_until",
                                           "proof_salt",
                                           "proof"};
    // In kColumns' order. The name is the key and stays. The stored proof is not read, so a given
    // one is written and an empty one leaves the old.
    const bool changed[] = {false,
                            was.level != u.level,
                            was.hash != u.hash,
                            was.locked != u.locked,
                            was.failedAttempts != u.failedAttempts,
                            was.lastSignIn != u.lastSignIn,
                            was.lockoutFailures != u.lockoutFailures,
                            was.lockedUntil != u.lockedUntil,
                            was.proofSalt != u.proofSalt,
                            !u.proof.empty()};
    std::string sets;
    std::vector<Value> params;
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
      if (changed[i]) {
        // Placeholders count the parameters pushed, not the columns: with level and locked
        // changed, `sets` becomes "level = $1, locked = $2" and the name is $3.
        params.push_back(now[i]);
        sets += (sets.empty() ? "" : ", ") + std::string(kColumns[i]) + " = $" +
                std::to_string(params.size());
      }
    if (sets.empty()) return {};
    params.push_back(Value(u.name));
    MORVANTIS_TRY(conn_->command(
        "UPDATE users SET " + sets + " WHERE name = $" + std::to_string(params.size()), params));
    return {};
  });
}

Result<std::optional<User>> PgUserStore::recordFailure(const std::string& name, std::int64_t now,
                                                       const LockOutRule& rule) {
  // A single statement, so it needs no transaction around it. `now` has to be milliseconds since
  // 1970, as the server takes the smaller of it and its own clock in that unit; a limit below 1
  // counts as 1.
  auto r = MORVANTIS_TRY(
      conn_->query(kCountFailure, {Value(name), Value::whole(now), Value::whole(rule.maxFailures),
                                   Value::whole(rule.lockFor.count())}));
  return r.rows.empty() ? std::optional<User>() : std::optional<User>(user(r.rows[0]));
}

Result<void> PgUserStore::signedIn(const SignedIn& s) {
  return inTransaction(*conn_, [&]() -> Result<void> {
    // This must come before the rehash: it finds the row by checkedHash, which morvantis_rehash()
    // replaces. The rehash's true or false is not read, so a refusal keeps the old hash and the
    // sign-in still commits, while an SQL error undoes both.
    auto done = MORVANTIS_TRY(conn_->query("SELECT morvantis_signed_in($1, $2, $3)",
                                           {Value(s.name), Value(s.checkedHash), Value(s.stamp)}));
    if (done.rows.empty() || !done.rows[0][0].toBool())
      return Error::of("PostgreSQL server " + conn_->server() + ", database '" + conn_->database() +
                       "': the user '" + s.name +
                       "' was changed or locked meanwhile; not signed in");
    // Without the proof the old hash stays: it still checks the secret.
    if (!s.newHash.empty())
      MORVANTIS_TRY(
          conn_->query("SELECT morvantis_rehash($1, $2, $3, $4)",
                       {Value(s.name), Value(s.checkedHash), Value(s.proofKey), Value(s.newHash)}));
    return {};
  });
}

Result<void> PgUserStore::remove(const std::string& name) {
  return inTransaction(*conn_, [&]() -> Result<void> {
    if (MORVANTIS_TRY(conn_->command("DELETE FROM users WHERE name = $1", {Value(name)})) == 0)
      return Error::of("PostgreSQL server " + conn_->server() + ", database '" + conn_->database() +
                       "': there is no user '" + name + "'");
    return {};
  });
}

}  // namespace morvantis
