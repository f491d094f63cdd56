/*
 * Wraps one libpq connection, turning its results into Values and its failures into messages that
 * name the server and database. Statements with parameters go through `run`, which prepares each
 * SQL text once and reuses it; `execute` sends plain text such as BEGIN or SAVEPOINT. Both wait in
 * `answer`, which uses libpq's asynchronous calls so that a silent server cannot hold the caller
 * past a deadline. Missing that deadline marks the link as cut, and nothing more is read from it.
 * Transactions run from `begin` to `commit` or `rollback`, with a flag telling whether one is
 * open.
 */
#include "plant/postgresql/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <chrono>
#include <cmath>

#include <optional>
#include <utility>

namespace morvantis {

// Owns the PGconn. libpq returns an object even for a failed connection, and that one needs
// PQfinish too.
struct PgConnection::Handle {
  PGconn* conn = nullptr;
  ~Handle() {
    if (conn) PQfinish(conn);
  }
};

// Owns one PGresult and can only be moved. `r` may be null: PQclear ignores that and
// PQresultStatus reports it as a fatal error, so the callers' status checks catch it.
struct PgConnection::Executed {
  PGresult* r = nullptr;
  Executed() = default;
  explicit Executed(PGresult* result) : r(result) {}
  Executed(Executed&& other) noexcept : r(std::exchange(other.r, nullptr)) {}
  Executed& operator=(Executed&&) = delete;
  ~Executed() { PQclear(r); }
};

namespace {

std::string firstLine(const char* text) {
  std::string s = text ? text : "";
  const auto nl = s.find('\n');
  if (nl != std::string::npos) s.erase(nl);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

bool has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Why a connection failed, in the station's words; libpq's own text follows.
std::string connectReason(const std::string& message, const std::string& user,
                          const std::string& database) {
  // These tests look for English texts, so a server or libpq answering in another language falls
  // through to the general reason at the end.
  if (has(message, "password authentication failed"))
    return "refused the password of user '" + user + "' (wrong password)";
  if (has(message, "no password supplied"))
    return "asks for a password and none was found (libpq's password file ~/.pgpass or "
           "PGPASSFILE, or PGPASSWORD; never the project file)";
  if (has(message, "does not exist") && has(message, "database"))
    return "has no database '" + database + "'";
  if (has(message, "does not exist") && has(message, "role")) return "has no user '" + user + "'";
  if (has(message, "Connection refused") || has(message, "timeout expired") ||
      has(message, "could not translate host name") || has(message, "No route to host") ||
      has(message, "Network is unreachable") || has(message, "could not connect"))
    return "cannot be reached within " + std::to_string(kPgConnectTimeoutSeconds) + " s";
  if (has(message, "SSL") || has(message, "certificate")) return "refused a secure connection";
  return "refused the connection";
}

// A parameter's text; none for what no column holds (an Array).
std::optional<std::string> sqlText(const Value& v) {
  // Gives the text form in which a parameter is bound; no value means it cannot be stored, and
  // `run` then stops before sending anything.
  switch (v.kind()) {
    case Value::Kind::Integer:
    case Value::Kind::Long:
      // Both integer kinds pass through 32 bits; larger numbers have to come as String.
      return std::to_string(v.toInt32());
    case Value::Kind::Boolean:
      return v.toBool() ? "-1" : "0";
    case Value::Kind::Single:
    case Value::Kind::Double: {
      const double d = v.toDouble();
      // Infinity and NaN are turned away here, before the server sees them.
      if (!std::isfinite(d)) return std::nullopt;
      return numberText(d);
    }
    case Value::Kind::String:
      return v.toString();
    default:
      break;
  }
  return std::nullopt;
}

// Type OIDs of the built-in types the tables use (pg_type.h).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// Decodes libpq's text format, which `run` asks for. Types not listed, such as timestamps, keep
// the server's text.
Value columnValue(const PGresult* r, int row, int col) {
  // Must come first: PQgetvalue gives an empty string for NULL, which would otherwise read as 0,
  // false or empty text.
  if (PQgetisnull(r, row, col)) return Value::null();
  const char* t = PQgetvalue(r, row, col);
  const int n = PQgetlength(r, row, col);
  switch (PQftype(r, col)) {
    case kBool:
      return Value::boolean(t[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8: {
      std::int64_t v = 0;
      std::from_chars(t, t + n, v);
      return Value::whole(v);
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
      double v = 0;
      // from_chars ignores the locale, so the point is always the decimal sign. A numeric with
      // more digits than a double holds is rounded.
      std::from_chars(t, t + n, v);
      return Value::number(v);
    }
    default:
      return Value(std::string(t, static_cast<std::size_t>(n)));
  }
}

}  // namespace

PgConnection::PgConnection(std::unique_ptr<Handle> h) : h_(std::move(h)) {
  // An empty host is shown as localhost. The names are kept for `refused`, which puts them into
  // each message.
  const char* host = PQhost(h_->conn);
  server_ = std::string(host && *host ? host : "localhost") + ":" + PQport(h_->conn);
  database_ = PQdb(h_->conn);
}

PgConnection::~PgConnection() = default;

Result<std::unique_ptr<PgConnection>> PgConnection::connect(const std::string& conninfo) {
  // Our defaults first: the connection string given may override them.
  const std::string timeout = std::to_string(kPgConnectTimeoutSeconds);
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "morvantis", conninfo.c_str(), nullptr};
  auto h = std::make_unique<Handle>();
  // The final 1 makes libpq expand the `dbname` value as a connection string; a setting in it
  // replaces the same setting listed earlier.
  h->conn = PQconnectdbParams(keys, values, 1);
  // Null means only that memory ran out; other failures show in the status, with the host, port
  // and user still readable from the handle.
  if (!h->conn) return Error::of("PostgreSQL: no memory for a connection");
  if (PQstatus(h->conn) != CONNECTION_OK) {
    const char* host = PQhost(h->conn);
    const char* port = PQport(h->conn);
    const std::string message = firstLine(PQerrorMessage(h->conn));
    const std::string db = PQdb(h->conn) ? PQdb(h->conn) : "";
    const std::string user = PQuser(h->conn) ? PQuser(h->conn) : "";
    return Error::of("PostgreSQL server " + std::string(host && *host ? host : "localhost") + ":" +
                     (port ? port : "") + ", database '" + db + "': connecting failed: it " +
                     connectReason(message, user, db) + " (" + message + ")");
  }
  // The server's notices are no station's business; libpq would print them.
  PQsetNoticeProcessor(
      h->conn, [](void*, const char*) {}, nullptr);
  std::unique_ptr<PgConnection> c(new PgConnection(std::move(h)));
  // Makes the server itself end a long statement. If this fails, the new connection is closed and
  // the error returned.
  MORVANTIS_TRY_VOID(
      c->execute("SET statement_timeout = " + std::to_string(kPgStatementTimeoutMilliseconds)));
  return c;
}

// Sends nothing: PQstatus tells the state as of the last traffic, so a link that broke while idle
// still counts as alive until it is used.
bool PgConnection::alive() const {
  return !cut_ && PQstatus(h_->conn) == CONNECTION_OK;
}

// Waits for the results of a command just sent and returns the first. An empty Executed means
// libpq failed to send or receive, and the caller's status check turns it into an error.
Result<PgConnection::Executed> PgConnection::answer(bool sent, const std::string& what) {
  if (cut_) return failed(what, nullptr);
  if (!sent) return Executed{};  // libpq's message says why
  using Steady = std::chrono::steady_clock;
  // Longer than the server's own statement timeout, so that its cancel error can arrive before
  // this side gives up.
  const int wait = kPgStatementTimeoutMilliseconds + kPgAnswerMarginMilliseconds;
  const auto deadline = Steady::now() + std::chrono::milliseconds(wait);
  Executed first;
  for (;;) {
    while (PQisBusy(h_->conn)) {
      // Rounded up so that 0.4 ms left waits 1 ms; rounded down, it would be 0 and end the wait
      // early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
      if (left <= 0) {
        // The late answer could still arrive and be taken for that of the next command, so the
        // connection is given up for good. Its prepared statements go with it.
        cut_ = true;
        prepared_.clear();
        return refused(what + " lost the link to the server (no answer within " +
                       std::to_string(wait) + " ms)");
      }
      if (PQsocket(h_->conn) < 0) break;
      // The result of poll is not needed: after data, a timeout or a signal, the loop checks libpq
      // and the deadline again.
      pollfd p{PQsocket(h_->conn), POLLIN, 0};
      (void)::poll(&p, 1, static_cast<int>(left));
      // A broken link ends the wait; PQgetResult then says why.
      if (PQconsumeInput(h_->conn) == 0) break;
    }
    // libpq accepts no new command until PQgetResult has returned null, hence the draining loop.
    PGresult* r = PQgetResult(h_->conn);
    if (!r) break;
    // One statement, one result; anything after it is only drained.
    if (!first.r)
      first.r = r;
    else
      PQclear(r);
    if (PQstatus(h_->conn) != CONNECTION_OK) break;
  }
  return first;
}

// Doubles inner quotes, so that a"b becomes "a""b" and stays one identifier.
std::string PgConnection::quoteIdent(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

Error PgConnection::refused(const std::string& what) const {
  return Error::of("PostgreSQL server " + server_ + ", database '" + database_ + "': " + what);
}

// Words an error by its SQLSTATE. With a null result the text comes from the connection instead. A
// dead link is tested first, since it outweighs whatever code came with it; class 08 is
// PostgreSQL's connection errors.
Error PgConnection::failed(const std::string& what, const void* result) const {
  const auto* r = static_cast<const PGresult*>(result);
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  const std::string message = firstLine(r && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                            ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                            : PQerrorMessage(h_->conn));
  std::string reason;
  if (!alive() || code.rfind("08", 0) == 0)
    reason = "lost the link to the server";
  else if (code == "57014")
    reason = "took longer than the statement timeout of " +
             std::to_string(kPgStatementTimeoutMilliseconds) + " ms";
  else if (code == "40P01" || code == "40001")
    reason = "collided with another station's transaction";
  else if (code == "42501")
    reason = "is not permitted to this user";
  else if (code == "42P01")
    reason = "found no such table";
  else if (code == "23505")
    reason = "would store a key twice";
  else if (code == "25P02")
    reason = "came after an earlier error in the same transaction";
  else
    reason = "was refused";
  return refused(what + " " + reason + " (" + message + (code.empty() ? "" : ", SQLSTATE " + code) +
                 ")");
}

Result<PgConnection::Executed> PgConnection::run(const std::string& sql,
                                                 const std::vector<Value>& params) {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  // Needed for correctness: `pointers` refers into these strings, and a growing vector would move
  // them and leave the pointers dangling.
  texts.reserve(params.size());
  for (const auto& v : params) {
    // Null and Empty both become SQL NULL, which libpq takes as a null pointer; the empty text is
    // only a filler.
    const bool null = v.isNull() || v.isEmpty();
    const auto text = null ? std::optional<std::string>("") : sqlText(v);
    if (!text)
      return refused(v.isArray() ? "a list of values cannot be stored as one value"
                                 : "a value that is no finite number cannot be stored");
    texts.push_back(*text);
    pointers.push_back(null ? nullptr : texts.back().c_str());
  }
  // Keyed by the exact SQL text and kept for the connection's life, so values belong in `params`:
  // written into the text, each would leave another statement on the server.
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    // The first is "m1", the next "m2". Names do not repeat on a live link, because entries are
    // only added until the link is lost.
    const std::string name = "m" + std::to_string(prepared_.size() + 1);
    // No parameter types are given, so the server infers each from its place in the statement.
    Executed prep =
        MORVANTIS_TRY(answer(PQsendPrepare(h_->conn, name.c_str(), sql.c_str(), 0, nullptr) == 1,
                             "preparing a statement"));
    if (PQresultStatus(prep.r) != PGRES_COMMAND_OK) return failed("preparing a statement", prep.r);
    it = prepared_.emplace(sql, name).first;
  }
  Executed e = MORVANTIS_TRY(
      answer(PQsendQueryPrepared(h_->conn, it->second.c_str(), static_cast<int>(params.size()),
                                 pointers.data(), nullptr, nullptr, 0) == 1,
             "the statement"));
  const auto status = PQresultStatus(e.r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // A statement prepared on a link that broke is gone with it.
    if (!alive()) prepared_.clear();
    return failed("the statement", e.r);
  }
  return e;
}

// Takes no parameters and prepares nothing. Error messages quote the first 60 characters of the
// statement.
Result<void> PgConnection::execute(const std::string& sql) {
  Executed e =
      MORVANTIS_TRY(answer(PQsendQuery(h_->conn, sql.c_str()) == 1, "'" + sql.substr(0, 60) + "'"));
  const auto status = PQresultStatus(e.r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    return failed("'" + sql.substr(0, 60) + (sql.size() > 60 ? "...'" : "'"), e.r);
  return {};
}

Result<PgConnection::Rows> PgConnection::query(const std::string& sql,
                                               const std::vector<Value>& params) {
  Executed e = MORVANTIS_TRY(run(sql, params));
  Rows out;
  // A statement that returns no rows has zero columns here and yields an empty result, not an
  // error.
  const int cols = PQnfields(e.r);
  for (int c = 0; c < cols; ++c) out.columns.emplace_back(PQfname(e.r, c));
  const int n = PQntuples(e.r);
  out.rows.reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) row.push_back(columnValue(e.r, r, c));
    out.rows.push_back(std::move(row));
  }
  return out;
}

Result<std::int64_t> PgConnection::command(const std::string& sql,
                                           const std::vector<Value>& params) {
  Executed e = MORVANTIS_TRY(run(sql, params));
  const char* n = PQcmdTuples(e.r);
  std::int64_t count = 0;
  // The server's count comes as text, "3" for three inserted rows, and is empty for statements
  // without one, which leaves 0.
  if (n && *n) std::from_chars(n, n + std::char_traits<char>::length(n), count);
  return count;
}

Result<void> PgConnection::begin() {
  MORVANTIS_TRY_VOID(execute("BEGIN"));
  // Set only after BEGIN succeeded, so a `rollback` after a failed `begin` does nothing.
  inTransaction_ = true;
  return {};
}

Result<void> PgConnection::commit() {
  // Cleared before the answer is known: whatever COMMIT brings, the transaction is over for this
  // object and a later `rollback` sends nothing. If no answer comes, the rows may or may not be
  // stored.
  inTransaction_ = false;
  Executed e = MORVANTIS_TRY(answer(PQsendQuery(h_->conn, "COMMIT") == 1, "committing"));
  // COMMIT of a transaction that had an error rolls back and says so only
  // in its command tag.
  if (PQresultStatus(e.r) != PGRES_COMMAND_OK) return failed("committing", e.r);
  if (std::string(PQcmdStatus(e.r)) == "ROLLBACK")
    return refused("committing was refused after an earlier error; nothing of it is stored");
  return {};
}

Result<void> PgConnection::rollback() {
  if (!inTransaction_) return {};
  inTransaction_ = false;
  // With the link gone there is nobody to tell; the server drops an open transaction when its
  // connection ends.
  if (!alive()) return {};
  Executed e = MORVANTIS_TRY(answer(PQsendQuery(h_->conn, "ROLLBACK") == 1, "rolling back"));
  if (PQresultStatus(e.r) != PGRES_COMMAND_OK) return failed("rolling back", e.r);
  return {};
}

}  // namespace morvantis
