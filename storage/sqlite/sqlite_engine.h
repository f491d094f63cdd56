#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/database.h"
#include "platform/failure.h"
#include "platform/result.h"
#include "platform/value.h"

namespace morvantis {

// The preset database's engine on SQLite. Result sets are whole tables
// ("SELECT T.* FROM T"); a row's bookmark is its rowid. With a `file`, that
// file is opened whatever the panel names (a database chosen by the host).
std::unique_ptr<DatabaseEngine> makeSqliteEngine(std::string file = {});

// How long an operation waits for a lock another program holds.
inline constexpr int kSqliteBusyMilliseconds = 2000;

// One SQLite database file. This is the only place that speaks SQLite. Every
// call that can fail returns a Result whose Error names the file and what
// was found; only the engine behind the panel's database seam turns one into
// a Failure (code failures::kDatabase). Names of tables and columns
// are quoted as identifiers; values are always bound, never spliced into SQL.
class SqliteFile {
 public:
  struct Column {
    std::string name;
    std::string type;     // as declared
    bool rowKey = false;  // an INTEGER PRIMARY KEY: the rowid under its own name
  };
  struct Row {
    std::int64_t rowid = 0;
    std::vector<Value> values;
  };
  // A value as the file holds it, whole numbers with all their 64 bits: for
  // tools that copy numbers which the runtime's Value would round.
  struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
  };
  using Cell = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
  struct CellRow {
    std::int64_t rowid = 0;
    std::vector<Cell> cells;
  };

  // An existing database file. A missing, empty, truncated or foreign file
  // fails. A file whose mode grants no write permission opens read-only.
  static Result<std::unique_ptr<SqliteFile>> open(const std::string& path);
  // A new, empty database file; an existing file is left alone and fails.
  static Result<std::unique_ptr<SqliteFile>> create(const std::string& path);

  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  const std::string& path() const { return path_; }

  // Statements without values (schema); never built from outside input.
  Result<void> execute(const std::string& sql);

  // The names of the file's tables.
  Result<std::vector<std::string>> tables();
  // A new table of these columns (a rowKey one becomes the INTEGER PRIMARY
  // KEY); names are quoted, a type is a plain type name or fails.
  Result<void> createTable(const std::string& table, const std::vector<Column>& columns);

  // The table's columns in their order; a missing table fails, naming the
  // tables the file holds.
  Result<std::vector<Column>> columns(const std::string& table);

  // Rows in rowid order with the named columns' values; SQL NULL is Null.
  Result<std::vector<Row>> rows(const std::string& table, const std::vector<std::string>& columns);
  Result<std::optional<Row>> row(const std::string& table, const std::vector<std::string>& columns,
                                 std::int64_t rowid);
  // The row of the highest rowid; none in an empty table.
  Result<std::optional<Row>> lastRow(const std::string& table,
                                     const std::vector<std::string>& columns);
  // An Array value cannot be stored and fails.
  Result<std::int64_t> insert(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<Value>& values);
  // False when the row does not exist (any more).
  Result<bool> update(const std::string& table, std::int64_t rowid,
                      const std::vector<std::string>& columns, const std::vector<Value>& values);

  // The same for Cells; monostate is NULL.
  Result<std::vector<CellRow>> cellRows(const std::string& table,
                                        const std::vector<std::string>& columns);
  Result<std::int64_t> insertCells(const std::string& table,
                                   const std::vector<std::string>& columns,
                                   const std::vector<Cell>& cells);
  Result<bool> updateCells(const std::string& table, std::int64_t rowid,
                           const std::vector<std::string>& columns, const std::vector<Cell>& cells);
  // False when the row does not exist (any more).
  Result<bool> remove(const std::string& table, std::int64_t rowid);

  // A statement of fixed text with its values bound by position (?1, ?2...):
  // for ranges and bulk changes that the row calls above cannot say. The text
  // is the caller's own, never built from outside input; `rows` gets every
  // result row's cells and may be left empty. Returns the rows changed.
  Result<std::int64_t> run(const std::string& sql, const std::vector<Cell>& values,
                           const std::function<void(std::vector<Cell>&)>& rows = {});
  // The same statement once per set of values, prepared once.
  Result<void> runEach(const std::string& sql, const std::vector<std::vector<Cell>>& valueSets);

  // Commits go to a log beside the file (SQLite's write-ahead log), so that
  // a commit neither makes nor removes a journal file. Without
  // `syncEachCommit` a commit does not wait for the disk: a power cut may lose
  // the last commits of this connection, never the file's consistency. The
  // file keeps the mode for every connection; one that cannot keep such a log
  // (read-only, no shared memory) stays as it was.
  Result<void> logAhead(bool syncEachCommit);

  // A write transaction; begin waits for other writers up to the busy time.
  Result<void> begin();
  Result<void> commit();
  // Ends an open transaction, if any, discarding its changes.
  Result<void> rollback();
  bool inTransaction() const { return inTransaction_; }

  // The first commit of this connection asks `until` first (and waits for
  // it): a failure refuses that commit and every later one with its error,
  // the file left as it was. For a check of the file still reading on
  // another thread as the file's owner starts.
  void holdCommits(std::function<Result<void>()> until);

 private:
  struct Handle;
  SqliteFile(std::string path, std::unique_ptr<Handle> h);
  static Result<std::unique_ptr<SqliteFile>> connect(const std::string& path, int flags);
  Error failed(int rc, const std::string& what) const;
  Result<void> checkTransaction() const;
  // `run` with `what` in place of the SQL text in an error.
  Result<std::int64_t> step(const std::string& sql, const std::string& what,
                            const std::vector<Cell>& values,
                            const std::function<void(std::vector<Cell>&)>& rows);
  // The first row of a "SELECT rowid, columns..." statement, as Values.
  Result<std::optional<Row>> firstRow(const std::string& sql, const std::string& table,
                                      const std::vector<Cell>& values);

  std::string path_;
  std::unique_ptr<Handle> h_;
  bool inTransaction_ = false;
};

}  // namespace morvantis
