#include "station/users/lock_out_sql.h"

#include <algorithm>

namespace morvantis {

namespace {

// Right-hand sides read the row as it was before the statement on both
// engines, so the whole rule is one atomic step. A lock-out that has ended
// (locked_until passed by $5, the time the engine trusts as now) starts the
// count again.
constexpr const char* kRecordFailure = R"SQL(
UPDATE users SET
  failed_attempts = failed_attempts + 1,
  lockout_failures = CASE
    WHEN locked_until <> 0 AND locked_until <= CAST($5 AS BIGINT) THEN 1
    ELSE lockout_failures + 1 END,
  locked_until = CASE
    WHEN locked_until <> 0 AND locked_until <= CAST($5 AS BIGINT) THEN
      CASE WHEN 1 >= CAST($3 AS INTEGER) THEN CAST($2 AS BIGINT) + CAST($4 AS BIGINT) ELSE 0 END
    WHEN locked_until = 0 AND lockout_failures + 1 >= CAST($3 AS INTEGER) THEN
      CAST($2 AS BIGINT) + CAST($4 AS BIGINT)
    ELSE locked_until END
WHERE name = $1
RETURNING name, level, hash, locked, failed_attempts, last_sign_in, lockout_failures, locked_until
)SQL";

}  // namespace

std::string recordFailureSql(char marker) {
  std::string sql = kRecordFailure;
  std::replace(sql.begin(), sql.end(), '$', marker);
  return sql;
}

}  // namespace morvantis
