#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/value.h"

namespace morvantis {

// How long a station waits for the plant database before it counts it as
// offline, and how long one statement may run.
inline constexpr int kPgConnectTimeoutSeconds = 3;
inline constexpr int kPgStatementTimeoutMilliseconds = 5000;
// How much longer than the statement timeout a station waits for any answer
// before it counts the link as gone: the server's own timeout speaks first
// where it still can; a server that stopped answering holds nobody longer.
inline constexpr int kPgAnswerMarginMilliseconds = 2000;

// One connection to a PostgreSQL server. This is the only place that calls
// libpq; every call that can fail returns a Result whose Error names the
// server, the database and what failed. Values
// are always bound parameters of prepared statements, never spliced into SQL.
class PgConnection {
 public:
  struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
  };

  // A libpq connection string or URI ("service=morvantis",
  // "postgresql://host/db"); the password comes from libpq's password file
  // or environment. Fails naming the server and why (unreachable, wrong
  // password, no such database).
  static Result<std::unique_ptr<PgConnection>> connect(const std::string& conninfo);

  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // "host:port", and the database's name, as the server was reached.
  const std::string& server() const { return server_; }
  const std::string& database() const { return database_; }
  // False once the link to the server is gone, also when it gave no answer
  // within the statement timeout and the margin.
  bool alive() const;

  // Statements without values (schema); never built from outside input.
  Result<void> execute(const std::string& sql);
  // A statement with $1.. parameters, prepared on first use and kept for the
  // connection's life. Null and Empty are SQL NULL; an Array cannot be a
  // parameter and fails, as does a number that is not finite.
  Result<Rows> query(const std::string& sql, const std::vector<Value>& params = {});
  // Rows a statement changed (UPDATE, DELETE, INSERT), prepared likewise.
  Result<std::int64_t> command(const std::string& sql, const std::vector<Value>& params = {});

  Result<void> begin();
  Result<void> commit();
  // Ends an open transaction, if any, discarding its changes.
  Result<void> rollback();
  bool inTransaction() const { return inTransaction_; }

  // A name quoted as an SQL identifier.
  static std::string quoteIdent(const std::string& name);

 private:
  struct Handle;
  explicit PgConnection(std::unique_ptr<Handle> h);
  struct Executed;
  Result<Executed> run(const std::string& sql, const std::vector<Value>& params);
  // The answer to the one statement sent (`sent`: libpq took it), within
  // the statement timeout and the margin; otherwise the link is cut.
  Result<Executed> answer(bool sent, const std::string& what);
  Error failed(const std::string& what, const void* result) const;
  Error refused(const std::string& what) const;

  std::unique_ptr<Handle> h_;
  std::string server_, database_;
  std::map<std::string, std::string> prepared_;  // SQL -> statement name
  bool inTransaction_ = false;
  bool cut_ = false;  // no answer in time: the link counts as gone
};

}  // namespace morvantis
