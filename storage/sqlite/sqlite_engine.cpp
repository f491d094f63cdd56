/*
 * Reads and writes SQLite database files through SqliteFile, then puts a recordset-style database
 * interface on top of it. SqliteFile reports trouble as a Result whose Error names the file, while
 * the recordset, database and engine classes turn those Errors into thrown Failures. Data travels
 * as Cells, which mirror SQLite's storage classes, and becomes Values just for callers of the Row
 * and Value methods. A connection's state is the SQLite handle plus inTransaction_, which the
 * write methods compare with SQLite's own view before they touch the file. begin() has to precede
 * the writes that belong together, and commit() or rollback() ends them.
 */
#include "storage/sqlite/sqlite_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/guarded.h"
#include "storage/table_query.h"

namespace morvantis {

// The connection together with the state of its commit hook. The hook receives this object's raw
// address, so it must stay on the heap where it was made; moving the unique_ptr that owns it does
// not change the address. An unset answer means until has not been asked yet, which differs from
// an answer that refuses.
struct SqliteFile::Handle {
  sqlite3* db = nullptr;
  std::function<Result<void>()> until;
  std::optional<Result<void>> answer;
  ~Handle() {
    // The _v2 form accepts statements that are still unfinalised and frees the connection once the
    // last of them is gone. db may also be set after a failed open, and has to be closed then too.
    if (db) sqlite3_close_v2(db);
  }
};

namespace {

constexpr const char* kSource = "SQLite";

// What went wrong with a file, in the words the panel's reports and the
// presets tool have always used; they name the file.
Error fileError(const std::string& path, const std::string& what) {
  return Error::of("Database '" + path + "' " + what);
}

// A finalised-on-exit prepared statement.
struct Statement {
  // Stays null when preparing fails, and finalising null does nothing, so early returns need no
  // special case. Don't copy a Statement: both copies would finalise the same pointer.
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

// Doubles each inner quote, so a name cannot end its own quoting: a"b becomes "a""b".
std::string quoteIdent(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// SQLite reads a name beginning with "file:" as a URI when URIs are enabled;
// a relative name is anchored so it never is one.
std::string plainName(const std::string& path) {
  // So "file:x.db" is opened as "./file:x.db" and ":memory:" as a file of that name. Absolute
  // paths begin with a slash and need no anchor.
  return !path.empty() && path[0] != '/' ? "./" + path : path;
}

// Two upper-case digits a byte with spaces between: the bytes 0x50 0x4B give "50 4B".
std::string hexBytes(const unsigned char* b, std::size_t n) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 15];
  }
  return s;
}

// Looks at the file before SQLite does: SQLite takes an empty file for an
// empty database and reports foreign files only vaguely.
std::optional<std::string> checkHeader(const std::string& path) {
  // The C calls would stop at a NUL and name another file.
  if (path.find('\0') != std::string::npos) return "is no valid file name";
  // Follows symbolic links, so the tests below judge the link's target.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::string(errno == ENOENT ? "does not exist"
                                       : std::string("cannot be read: ") + strerror(errno));
  if (S_ISDIR(st.st_mode)) return std::string("is a folder, not a database file");
  if (!S_ISREG(st.st_mode)) return std::string("is not an ordinary file");
  if (st.st_size == 0) return std::string("is empty: no SQLite database in it");

  unsigned char head[100] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than the buffer also puts the stream into a failed state, so the stream alone
  // can't tell a read error from a short file; nothing read from a file that has a size is the
  // error.
  const auto got = static_cast<std::size_t>(in.gcount());
  if (!in && got == 0) return std::string("cannot be read");

  static const char kMagic[] = "SQLite format 3";  // and its NUL: 16 bytes
  const std::size_t magicLen = sizeof kMagic;
  // Compares no more bytes than were read. A file cut off after 10 bytes that match so far is
  // therefore reported as truncated rather than as foreign.
  const bool magicFits = std::memcmp(head, kMagic, std::min(got, magicLen)) == 0;
  if (got < sizeof head) {
    if (magicFits)
      return std::string("is truncated: " + std::to_string(got) +
                         " bytes, less than an SQLite header");
  }
  if (!magicFits || got < magicLen) {
    // Checks the length first, so a short foreign file is never matched against the zero filling
    // of head.
    auto at = [&](std::size_t off, const char* text) {
      return got >= off + std::strlen(text) &&
             std::memcmp(head + off, text, std::strlen(text)) == 0;
    };
    if (at(4, "Standard Jet DB"))
      return std::string("is a Jet database file, not an SQLite database");
    if (at(4, "Standard ACE DB"))
      return std::string("is an ACE database file, not an SQLite database");
    return std::string("is not an SQLite database (it begins with " +
                       hexBytes(head, std::min<std::size_t>(got, 8)) + ")");
  }
  // The page size is big-endian at offset 16: bytes 0x10 0x00 give 4096. The field has 16 bits, so
  // the largest size, 65536, is written as 1.
  unsigned pageSize = (unsigned(head[16]) << 8) | head[17];
  if (pageSize == 1) pageSize = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
  // not.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
    return std::string("is damaged: its header names no valid page size");
  // With 4096-byte pages, 12288 bytes pass as three pages, while 10000 leave a remainder of 1808
  // and count as truncated.
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size % pageSize != 0)
    return std::string("is truncated: " + std::to_string(size) +
                       " bytes, not a whole number of its " + std::to_string(pageSize) +
                       "-byte pages");
  return std::nullopt;
}

// None for an Array, which no column holds.
std::optional<SqliteFile::Cell> cellOf(const Value& v) {
  // Empty and Null both become SQL NULL, so an Empty comes back from the file as Null. Integers
  // and booleans share SQLite's one integer class, and Singles are widened to double.
  switch (v.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
      return std::monostate{};
    case Value::Kind::Integer:
    case Value::Kind::Long:
    case Value::Kind::Boolean:
      return std::int64_t{v.toInt32()};
    case Value::Kind::Single:
    case Value::Kind::Double:
      return v.toDouble();
    case Value::Kind::String:
      return v.toString();
    case Value::Kind::Array:
      break;
  }
  return std::nullopt;
}

// Tests whether cellOf gave a cell at all, not what is in it: a Null value yields a present, empty
// cell and passes.
bool storable(const std::vector<Value>& values) {
  return std::all_of(values.begin(), values.end(), [](const Value& v) { return cellOf(v); });
}

// Puts Null in place of an Array, so storable() has to be asked first, as insert() and update()
// do; otherwise the array would be lost silently.
std::vector<SqliteFile::Cell> cellsOf(const std::vector<Value>& values) {
  std::vector<SqliteFile::Cell> cells;
  cells.reserve(values.size());
  for (const auto& v : values) cells.push_back(cellOf(v).value_or(std::monostate{}));
  return cells;
}

// Text and blobs both become string Values here, so writing such a Value back stores text. Code
// that must keep a blob a blob has to stay with Cells, through cellRows() and updateCells().
Value valueOf(const SqliteFile::Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return Value::whole(*i);
  if (const auto* d = std::get_if<double>(&c)) return Value::number(*d);
  if (const auto* t = std::get_if<std::string>(&c)) return Value(*t);
  if (const auto* b = std::get_if<SqliteFile::Blob>(&c)) return Value(b->bytes);
  return Value::null();
}

// Keeps the order of the cells, so values[i] belongs to the i-th column that was asked for.
SqliteFile::Row rowOf(SqliteFile::CellRow r) {
  SqliteFile::Row out;
  out.rowid = r.rowid;
  out.values.reserve(r.cells.size());
  for (const auto& c : r.cells) out.values.push_back(valueOf(c));
  return out;
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the cell may
// change or go away before the statement runs.
void bind(sqlite3_stmt* s, int i, const SqliteFile::Cell& c) {
  if (const auto* n = std::get_if<std::int64_t>(&c)) {
    sqlite3_bind_int64(s, i, *n);
  } else if (const auto* d = std::get_if<double>(&c)) {
    sqlite3_bind_double(s, i, *d);
  } else if (const auto* t = std::get_if<std::string>(&c)) {
    sqlite3_bind_text(s, i, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
  } else if (const auto* b = std::get_if<SqliteFile::Blob>(&c)) {
    sqlite3_bind_blob(s, i, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, i);
  }
}

// Result columns count from 0. The type is asked first because reading a column as another type
// may convert it and leave its type undefined.
SqliteFile::Cell columnCell(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return std::int64_t{sqlite3_column_int64(s, i)};
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_NULL:
      return std::monostate{};
    case SQLITE_BLOB: {
      // SQLite gives a null pointer for a blob of no bytes, hence the fallback to "". The length
      // is fetched after the pointer, and being explicit it keeps NUL bytes inside the data.
      const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
      return SqliteFile::Blob{
          std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)))};
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
  }
}

// Puts the comma before each name so that the list can follow "SELECT rowid" directly, even when
// it is empty; insertCells() cuts off the first comma. The names should be real columns of the
// table, since SQLite may read an unknown double-quoted name as a text literal.
std::string columnList(const std::vector<std::string>& columns) {
  std::string s;
  for (const auto& c : columns) s += ", " + quoteIdent(c);
  return s;
}

}  // namespace

// ---- SqliteFile -------------------------------------------------------------

SqliteFile::SqliteFile(std::string path, std::unique_ptr<Handle> h)
    : path_(std::move(path)), h_(std::move(h)) {}

// Discards an unfinished transaction before h_ closes the connection. The result is ignored: if
// SQLite has already rolled back, the statement fails without effect.
SqliteFile::~SqliteFile() {
  if (inTransaction_ && h_ && h_->db) sqlite3_exec(h_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

// The one reading of SQLite's result codes: what was found, then SQLite's own words.
std::string describe(sqlite3* db, int rc, const std::string& what) {
  std::string reason;
  // The low byte is the primary code, so extended codes land in the same cases: 517,
  // SQLITE_BUSY_SNAPSHOT, masks to 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      reason = "is locked by another program";
      break;
    case SQLITE_READONLY:
      reason = "is read-only";
      break;
    case SQLITE_NOTADB:
      reason = "is not an SQLite database";
      break;
    case SQLITE_CORRUPT:
      reason = "is damaged or truncated";
      break;
    case SQLITE_FULL:
      reason = "cannot grow: the disk is full";
      break;
    default:
      reason = "failed";
  }
  // sqlite3_errmsg speaks of the latest call on the connection, so describe() must run before
  // another call replaces the message.
  const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return reason + " (" + what + ": " + (detail ? detail : "") + ")";
}

}  // namespace

// When the commit hook refused, the caller gets the hook's own Error instead of SQLite's
// constraint message. This relies on the extended result codes that connect() turns on; the plain
// code would not tell the hook from any other constraint.
Error SqliteFile::failed(int rc, const std::string& what) const {
  if (rc == SQLITE_CONSTRAINT_COMMITHOOK && h_ && h_->answer && !*h_->answer)
    return h_->answer->error();
  return fileError(path_, describe(h_ ? h_->db : nullptr, rc, what));
}

// until is asked at the first commit, and its answer then holds for later commits too until
// holdCommits() is called again. Statements run outside begin() commit by themselves and so ask it
// as well. It runs inside SQLite's commit and must not use this connection.
void SqliteFile::holdCommits(std::function<Result<void>()> until) {
  h_->until = std::move(until);
  h_->answer.reset();
  // Non-zero turns the commit into a rollback.
  sqlite3_commit_hook(
      h_->db,
      [](void* arg) -> int {
        auto* h = static_cast<Handle*>(arg);
        if (!h->answer) h->answer = h->until();
        return h->answer->ok() ? 0 : 1;
      },
      h_.get());
}

// SQLite may hand back a connection even when opening fails; the Handle already owns it, so its
// message can be read and it is closed on return. Neither caller passes SQLITE_OPEN_CREATE, so a
// missing file is an error here and not a new database.
Result<std::unique_ptr<SqliteFile>> SqliteFile::connect(const std::string& path, int flags) {
  auto h = std::make_unique<Handle>();
  int rc = sqlite3_open_v2(plainName(path).c_str(), &h->db, flags, nullptr);
  if (rc != SQLITE_OK) return fileError(path, describe(h->db, rc, "open"));
  sqlite3_extended_result_codes(h->db, 1);
  sqlite3_busy_timeout(h->db, kSqliteBusyMilliseconds);
  return std::unique_ptr<SqliteFile>(new SqliteFile(path, std::move(h)));
}

// Checks in order of how clear the message can be: the header first, then the connection, then a
// first query, because sqlite3_open_v2 itself reads little or nothing of the file.
Result<std::unique_ptr<SqliteFile>> SqliteFile::open(const std::string& path) {
  if (path.empty()) return Error::of("No database file name given");
  if (auto wrong = checkHeader(path)) return fileError(path, *wrong);

  struct stat st {};
  // Any write bit counts, whoever it belongs to: mode 0644 leaves 0200 and opens for writing, 0444
  // leaves 0 and opens read-only.
  const bool writable = ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
  auto file = MORVANTIS_TRY(connect(path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY));
  // Reading the schema is where a foreign or damaged file shows.
  const char* probe = "SELECT count(*) FROM sqlite_master";
  const int rc = sqlite3_exec(file->h_->db, probe, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fileError(path, describe(file->h_->db, rc, probe));
  return file;
}

// Leaves a file of no bytes, which SQLite takes for an empty database. open() refuses such a file,
// so something has to be written through this connection before it can be opened again.
Result<std::unique_ptr<SqliteFile>> SqliteFile::create(const std::string& path) {
  if (path.empty()) return Error::of("No database file name given");
  if (path.find('\0') != std::string::npos) return fileError(path, "is no valid file name");
  // O_EXCL: never take over a file that appeared meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0)
    return fileError(path, errno == EEXIST ? "already exists"
                                           : std::string("cannot be created: ") + strerror(errno));
  ::close(fd);
  // No creating flag is needed, since the file exists by now.
  return connect(path, SQLITE_OPEN_READWRITE);
}

// sqlite3_exec runs all statements in the text, separated by semicolons, and drops any rows they
// return. Values can't be bound here; run() is for that.
Result<void> SqliteFile::execute(const std::string& sql) {
  MORVANTIS_TRY_VOID(checkTransaction());
  const int rc = sqlite3_exec(h_->db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return failed(rc, sql);
  return {};
}

// Call it before begin(), as SQLite refuses to switch to write-ahead logging inside a transaction
// and that refusal is passed over here.
Result<void> SqliteFile::logAhead(bool syncEachCommit) {
  MORVANTIS_TRY_VOID(checkTransaction());
  // Only a cost saving: a file left in its own mode works as before.
  if (sqlite3_exec(h_->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return {};
  // In WAL mode NORMAL skips the sync at each commit: a power cut may lose the latest commits but
  // leaves the database consistent.
  if (!syncEachCommit) sqlite3_exec(h_->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return {};
}

// inTransaction_ is what this object believes and autocommit is what SQLite does; autocommit being
// on while the flag is set means the transaction is gone. The flag stays set, so the writes that
// follow fail as well until rollback() clears it.
Result<void> SqliteFile::checkTransaction() const {
  // SQLite rolls a transaction back by itself after some errors (disk full,
  // I/O); later writes must not then go through one by one.
  if (inTransaction_ && sqlite3_get_autocommit(h_->db))
    return fileError(path_,
                     "lost its open transaction after an earlier error; "
                     "nothing of this save is stored");
  return {};
}

Result<std::vector<std::string>> SqliteFile::tables() {
  std::vector<std::string> out;
  // The callback may move the name out, because step() refills the cells for each row.
  MORVANTIS_TRY(step("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                     "list the tables", {}, [&](std::vector<Cell>& cells) {
                       if (auto* name = std::get_if<std::string>(&cells[0]))
                         out.push_back(std::move(*name));
                     }));
  return out;
}

// Names are quoted, but a type has to go into the statement as it stands, so its characters are
// restricted: DECIMAL(10,2) passes, while a quote or a semicolon is refused before anything runs.
// A rowKey column ignores its given type, because just the exact words INTEGER PRIMARY KEY make it
// the rowid.
Result<void> SqliteFile::createTable(const std::string& table, const std::vector<Column>& columns) {
  std::string sql = "CREATE TABLE " + quoteIdent(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    for (char ch : c.type)
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != ' ' && ch != '(' && ch != ')' &&
          ch != ',')
        return fileError(path_, "cannot take the column type '" + c.type + "' of " + table);
    sql += (i ? ", " : "") + quoteIdent(c.name) + " " + (c.rowKey ? "INTEGER PRIMARY KEY" : c.type);
  }
  return execute(sql + ")");
}

Result<std::vector<SqliteFile::Column>> SqliteFile::columns(const std::string& table) {
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, "SELECT name, type, pk FROM pragma_table_info(?1)", -1, &st.s,
                              nullptr);
  if (rc != SQLITE_OK) return failed(rc, "read the columns of " + table);
  sqlite3_bind_text(st.s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Column> cols;
  int keys = 0;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    Column c;
    c.name = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    const auto* type = sqlite3_column_text(st.s, 1);
    c.type = type ? reinterpret_cast<const char*>(type) : "";
    // pk is 0 outside the key and otherwise the column's place in it, from 1. A key over two
    // columns gives keys == 2, and then neither is marked as the rowid.
    c.rowKey = sqlite3_column_int(st.s, 2) > 0;
    if (c.rowKey) ++keys;
    cols.push_back(std::move(c));
  }
  if (rc != SQLITE_DONE) return failed(rc, "read the columns of " + table);
  // Only a lone INTEGER PRIMARY KEY is the rowid under another name.
  for (auto& c : cols)
    c.rowKey = c.rowKey && keys == 1 && equalsIgnoringAsciiCase(c.type, "INTEGER");

  if (cols.empty()) {
    std::string found;
    for (const auto& name : MORVANTIS_TRY(tables())) found += (found.empty() ? "" : ", ") + name;
    return fileError(
        path_, "has no table " + table +
                   (found.empty() ? " (it holds no tables)" : " (tables found: " + found + ")"));
  }
  return cols;
}

Result<std::vector<SqliteFile::Row>> SqliteFile::rows(const std::string& table,
                                                      const std::vector<std::string>& columns) {
  std::vector<Row> out;
  for (auto& r : MORVANTIS_TRY(cellRows(table, columns))) out.push_back(rowOf(std::move(r)));
  return out;
}

// The rowid comes first in the result, which shifts the asked-for columns by one. Ascending rowid
// order is part of the contract: SqliteRecordset::MoveNext() depends on it. A failure halfway
// returns the Error and no partial rows.
Result<std::vector<SqliteFile::CellRow>> SqliteFile::cellRows(
    const std::string& table, const std::vector<std::string>& columns) {
  Statement st;
  const std::string sql =
      "SELECT rowid" + columnList(columns) + " FROM " + quoteIdent(table) + " ORDER BY rowid";
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, "read " + table);
  std::vector<CellRow> out;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    CellRow r;
    r.rowid = sqlite3_column_int64(st.s, 0);
    r.cells.reserve(columns.size());
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
      r.cells.push_back(columnCell(st.s, i + 1));
    out.push_back(std::move(r));
  }
  if (rc != SQLITE_DONE) return failed(rc, "read " + table);
  return out;
}

// The statement must select the rowid as its first column, since cells[0] is taken as the row's id
// and the rest as its values. Further rows are stepped through and ignored; no row at all gives an
// empty optional, not an Error.
Result<std::optional<SqliteFile::Row>> SqliteFile::firstRow(const std::string& sql,
                                                            const std::string& table,
                                                            const std::vector<Cell>& values) {
  std::optional<Row> found;
  MORVANTIS_TRY(step(sql, "read " + table, values, [&](std::vector<Cell>& cells) {
    if (found) return;
    CellRow r;
    if (const auto* id = std::get_if<std::int64_t>(&cells[0])) r.rowid = *id;
    r.cells.assign(std::make_move_iterator(cells.begin() + 1),
                   std::make_move_iterator(cells.end()));
    found = rowOf(std::move(r));
  }));
  return found;
}

// Last means the highest rowid, and an empty table gives an empty optional.
Result<std::optional<SqliteFile::Row>> SqliteFile::lastRow(
    const std::string& table, const std::vector<std::string>& columns) {
  return firstRow("SELECT rowid" + columnList(columns) + " FROM " + quoteIdent(table) +
                      " ORDER BY rowid DESC LIMIT 1",
                  table, {});
}

// A missing rowid is an empty optional, which the recordset uses to notice that a row was deleted.
Result<std::optional<SqliteFile::Row>> SqliteFile::row(const std::string& table,
                                                       const std::vector<std::string>& columns,
                                                       std::int64_t rowid) {
  return firstRow(
      "SELECT rowid" + columnList(columns) + " FROM " + quoteIdent(table) + " WHERE rowid = ?1",
      table, {rowid});
}

// Refuses arrays before anything is written, then leaves the work to insertCells(), as update()
// does with updateCells().
Result<std::int64_t> SqliteFile::insert(const std::string& table,
                                        const std::vector<std::string>& columns,
                                        const std::vector<Value>& values) {
  if (!storable(values)) return fileError(path_, "cannot store an array in " + table);
  return insertCells(table, columns, cellsOf(values));
}

Result<bool> SqliteFile::update(const std::string& table, std::int64_t rowid,
                                const std::vector<std::string>& columns,
                                const std::vector<Value>& values) {
  if (!storable(values)) return fileError(path_, "cannot store an array in " + table);
  return updateCells(table, rowid, columns, cellsOf(values));
}

// Cells pair with columns by position, and at least one column is required. Columns a and b give
// INSERT INTO "t" ("a", "b") VALUES (?, ?). A column without a cell would be stored as NULL, since
// that is what an unbound parameter means.
Result<std::int64_t> SqliteFile::insertCells(const std::string& table,
                                             const std::vector<std::string>& columns,
                                             const std::vector<Cell>& cells) {
  MORVANTIS_TRY_VOID(checkTransaction());
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? ", ?" : "?";
  const std::string sql = "INSERT INTO " + quoteIdent(table) + " (" +
                          columnList(columns).substr(2) + ") VALUES (" + marks + ")";
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, "insert into " + table);
  for (std::size_t i = 0; i < cells.size(); ++i) bind(st.s, static_cast<int>(i + 1), cells[i]);
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_DONE) return failed(rc, "insert into " + table);
  // Belongs to the connection and not to the statement, so it must be read before another insert
  // runs.
  return std::int64_t{sqlite3_last_insert_rowid(h_->db)};
}

// The cells take ?1 to ?n and the rowid ?n+1: two columns give SET "a" = ?1, "b" = ?2 WHERE rowid
// = ?3.
Result<bool> SqliteFile::updateCells(const std::string& table, std::int64_t rowid,
                                     const std::vector<std::string>& columns,
                                     const std::vector<Cell>& cells) {
  MORVANTIS_TRY_VOID(checkTransaction());
  std::string sets;
  for (std::size_t i = 0; i < columns.size(); ++i)
    sets += (i ? ", " : "") + quoteIdent(columns[i]) + " = ?" + std::to_string(i + 1);
  const std::string sql = "UPDATE " + quoteIdent(table) + " SET " + sets + " WHERE rowid = ?" +
                          std::to_string(columns.size() + 1);
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, "update " + table);
  for (std::size_t i = 0; i < cells.size(); ++i) bind(st.s, static_cast<int>(i + 1), cells[i]);
  sqlite3_bind_int64(st.s, static_cast<int>(columns.size() + 1), rowid);
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_DONE) return failed(rc, "update " + table);
  // SQLite counts matched rows even when the new values equal the old ones, so false means that no
  // row has this rowid.
  return sqlite3_changes(h_->db) > 0;
}

// False tells that there was no such row; that is not an Error.
Result<bool> SqliteFile::remove(const std::string& table, std::int64_t rowid) {
  MORVANTIS_TRY_VOID(checkTransaction());
  const std::string sql = "DELETE FROM " + quoteIdent(table) + " WHERE rowid = ?1";
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, "delete from " + table);
  sqlite3_bind_int64(st.s, 1, rowid);
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_DONE) return failed(rc, "delete from " + table);
  return sqlite3_changes(h_->db) > 0;
}

// Uses the statement itself as the description in an Error. rows may be left empty when the
// results don't matter.
Result<std::int64_t> SqliteFile::run(const std::string& sql, const std::vector<Cell>& values,
                                     const std::function<void(std::vector<Cell>&)>& rows) {
  return step(sql, sql, values, rows);
}

// The common path for tables(), firstRow() and run(): prepare, bind, then hand over one row at a
// time. Just the first statement in sql is compiled. The callback may move from the cells but must
// not keep references to them, as the vector is reused. The count returned is meaningful for
// INSERT, UPDATE and DELETE; after a SELECT it is still that of an earlier write.
Result<std::int64_t> SqliteFile::step(const std::string& sql, const std::string& what,
                                      const std::vector<Cell>& values,
                                      const std::function<void(std::vector<Cell>&)>& rows) {
  MORVANTIS_TRY_VOID(checkTransaction());
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, what);
  for (std::size_t i = 0; i < values.size(); ++i) bind(st.s, static_cast<int>(i + 1), values[i]);
  const int n = sqlite3_column_count(st.s);
  std::vector<Cell> cells;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    // Goes on stepping without a callback, so that the statement runs to its end and its errors
    // show.
    if (!rows) continue;
    cells.clear();
    for (int i = 0; i < n; ++i) cells.push_back(columnCell(st.s, i));
    rows(cells);
  }
  if (rc != SQLITE_DONE) return failed(rc, what);
  return std::int64_t{sqlite3_changes(h_->db)};
}

// Prepares once and runs once per set of values. It stops at the first failure, and the sets
// before it stay stored unless the caller began a transaction and rolls it back.
Result<void> SqliteFile::runEach(const std::string& sql,
                                 const std::vector<std::vector<Cell>>& valueSets) {
  MORVANTIS_TRY_VOID(checkTransaction());
  Statement st;
  int rc = sqlite3_prepare_v2(h_->db, sql.c_str(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return failed(rc, sql);
  for (const auto& values : valueSets) {
    // A statement that has run must be reset before it can be bound again. Resetting keeps the old
    // bindings, so the sets should be equally long: a shorter one would reuse values of the set
    // before it.
    sqlite3_reset(st.s);
    for (std::size_t i = 0; i < values.size(); ++i) bind(st.s, static_cast<int>(i + 1), values[i]);
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return failed(rc, sql);
  }
  return {};
}

Result<void> SqliteFile::begin() {
  // IMMEDIATE takes the write lock now, so waiting for another writer
  // happens here and not between the rows of a save.
  MORVANTIS_TRY_VOID(execute("BEGIN IMMEDIATE"));
  // Set after BEGIN has succeeded, so a failed begin() leaves nothing to roll back. A begin()
  // inside an open transaction fails in SQLite and leaves the first one as it was.
  inTransaction_ = true;
  return {};
}

Result<void> SqliteFile::commit() {
  MORVANTIS_TRY_VOID(checkTransaction());
  // A commit that fails because the file is locked leaves the transaction open and inTransaction_
  // set, so the caller can commit again or roll back.
  const int rc = sqlite3_exec(h_->db, "COMMIT", nullptr, nullptr, nullptr);
  // A refused commit is rolled back by SQLite itself.
  if (rc != SQLITE_OK && sqlite3_get_autocommit(h_->db)) inTransaction_ = false;
  if (rc != SQLITE_OK) return failed(rc, "commit");
  inTransaction_ = false;
  return {};
}

// May be called without an open transaction. The flag is cleared first, which also ends the
// refusals of checkTransaction() after SQLite has dropped a transaction by itself.
Result<void> SqliteFile::rollback() {
  if (!inTransaction_) return {};
  inTransaction_ = false;
  if (sqlite3_get_autocommit(h_->db)) return {};
  const int rc = sqlite3_exec(h_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return failed(rc, "roll back");
  return {};
}

// ---- The engine behind platform/database.h ----------------------------------

namespace {

// Fills in the source name for the classes below. The qualified call reaches the two-argument
// function of the enclosing namespace.
template <class T>
T orFailure(Result<T> r) {
  return morvantis::orFailure(std::move(r), kSource);
}

Failure noCurrentRow() {
  return Failure(failures::kDatabase, "No current row", kSource);
}

// Walks a table as it was when opened: rows_ is that snapshot and current_ a separate copy of one
// row, which moveToBookmark() and Update() refresh from the file. Edits collect in the pending
// lists between Edit() and Update(). An empty current_ is the end of the set.
class SqliteRecordset : public Recordset {
 public:
  SqliteRecordset(std::shared_ptr<SqliteFile> file, std::string table,
                  std::vector<std::string> columns, std::vector<SqliteFile::Row> rows)
      : file_(std::move(file)),
        table_(std::move(table)),
        columns_(std::move(columns)),
        rows_(std::move(rows)) {
    if (!rows_.empty()) current_ = rows_[0];
  }

  bool EOF_() const override { return !current_; }

  // Finds the next row by rowid and not by position, so it also works from a bookmarked row
  // outside the snapshot: with rows 3, 5 and 9, moving on from 5 or from a later-added 7 gives 9.
  // Past the last row current_ stays empty. An unfinished edit is dropped.
  void MoveNext() override {
    if (!current_) throw noCurrentRow();
    const std::int64_t at = current_->rowid;
    editing_ = false;
    current_.reset();
    for (const auto& r : rows_)
      if (r.rowid > at) {
        current_ = r;
        break;
      }
  }

  // Gives the value last read from the file; a value passed to setField() shows here after
  // Update().
  Value field(const std::string& column) const override {
    const std::size_t i = index(column);
    if (!current_) throw noCurrentRow();
    return current_->values[i];
  }

  Bookmark bookmark() const override {
    if (!current_) throw noCurrentRow();
    return current_->rowid;
  }

  // Reads the row afresh from the file. If it is gone, the recordset stands at its end after the
  // throw.
  void moveToBookmark(Bookmark b) override {
    // Never left on another row: a later edit would land there.
    editing_ = false;
    current_.reset();
    auto r = orFailure(file()->row(table_, columns_, b));
    if (!r)
      throw Failure(failures::kDatabase,
                    "The row " + std::to_string(b) + " of " + table_ + " no longer exists",
                    kSource);
    current_ = std::move(r);
  }

  void Edit() override {
    if (!current_) throw noCurrentRow();
    editing_ = true;
    pendingColumns_.clear();
    pendingValues_.clear();
  }

  // Records the table's own spelling of the column. A column set twice is listed twice, and SQLite
  // then applies the rightmost assignment.
  void setField(const std::string& column, const Value& value) override {
    const std::size_t i = index(column);
    if (!editing_) throw Failure(failures::kDatabase, "Setting a column without Edit", kSource);
    pendingColumns_.push_back(columns_[i]);
    pendingValues_.push_back(value);
  }

  void Update() override {
    if (!editing_ || !current_) throw Failure(failures::kDatabase, "Update without Edit", kSource);
    // Cleared before anything can throw, so a failed Update() needs a new Edit() before it can be
    // tried again.
    editing_ = false;
    if (pendingColumns_.empty()) return;
    // Tested here as well as in SqliteFile::update(), so that an array raises a type mismatch and
    // not a database Failure.
    if (!storable(pendingValues_)) throw failures::typeMismatch();
    if (!orFailure(file()->update(table_, current_->rowid, pendingColumns_, pendingValues_)))
      throw Failure(
          failures::kDatabase,
          "The row " + std::to_string(current_->rowid) + " of " + table_ + " no longer exists",
          kSource);
    // Reads the row back because SQLite may convert a value on storing: the text "12" in an
    // INTEGER column returns as the number 12. The copy in rows_ keeps its old values.
    if (auto fresh = orFailure(file()->row(table_, columns_, current_->rowid)))
      current_ = std::move(fresh);
  }

 private:
  std::size_t index(const std::string& column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (equalsIgnoringAsciiCase(columns_[i], column)) return i;
    throw Failure(failures::kDatabase, "Table " + table_ + " has no column '" + column + "'",
                  kSource);
  }
  SqliteFile* file() const {
    if (!file_) throw Failure(failures::kDatabase, "The database is closed", kSource);
    return file_.get();
  }

  // Shared with the SqliteDatabase that made this recordset, so the connection, along with any
  // open transaction, lasts until the final holder lets go.
  std::shared_ptr<SqliteFile> file_;
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<SqliteFile::Row> rows_;
  std::optional<SqliteFile::Row> current_;
  bool editing_ = false;
  std::vector<std::string> pendingColumns_;
  std::vector<Value> pendingValues_;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::shared_ptr<SqliteFile> file) : file_(std::move(file)) {}

  std::unique_ptr<Recordset> OpenRecordset(const std::string& query) override {
    const std::string table = wholeTableOf(query, kSource);
    std::vector<std::string> names;
    // Asks for the columns first, so a wrong table name fails with the list of tables found. Their
    // order becomes the order of the values in the rows.
    for (const auto& c : orFailure(open().columns(table))) names.push_back(c.name);
    auto rows = orFailure(open().rows(table, names));
    return std::make_unique<SqliteRecordset>(file_, table, std::move(names), std::move(rows));
  }
  void BeginTrans() override { orFailure(open().begin()); }
  void CommitTrans() override { orFailure(open().commit()); }
  // A transaction not committed by now is discarded whole.
  void Close() override { file_.reset(); }

 private:
  // The way to the file for the methods above; after Close() it throws instead of following an
  // empty pointer.
  SqliteFile& open() {
    if (!file_) throw Failure(failures::kDatabase, "The database is closed", kSource);
    return *file_;
  }
  std::shared_ptr<SqliteFile> file_;
};

class SqliteEngine : public DatabaseEngine {
 public:
  explicit SqliteEngine(std::string file) : file_(std::move(file)) {}
  bool opensFiles() const override { return file_.empty(); }
  std::unique_ptr<Database> OpenDatabase(const std::string& fullPath) override {
    // An engine made with a fixed file opens that one whatever path is asked for, and opensFiles()
    // then answers false. Each call makes a connection of its own, so two databases on one file
    // lock each other like separate programs.
    auto opened = orFailure(SqliteFile::open(file_.empty() ? fullPath : file_));
    return std::make_unique<SqliteDatabase>(std::shared_ptr<SqliteFile>(std::move(opened)));
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<DatabaseEngine> makeSqliteEngine(std::string file) {
  return std::make_unique<SqliteEngine>(std::move(file));
}

}  // namespace morvantis
