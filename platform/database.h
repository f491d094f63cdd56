#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/value.h"

namespace morvantis {

// What the panel needs of a database engine: an updatable result set of one
// query, walked row by row, whose rows are found again by a stable key.
// Every operation throws a Failure that names what went wrong.

using Bookmark = std::int64_t;

class Recordset {
 public:
  virtual ~Recordset() = default;
  virtual bool EOF_() const = 0;
  virtual void MoveNext() = 0;
  // The column's value; Null for an SQL NULL.
  virtual Value field(const std::string& column) const = 0;
  virtual Bookmark bookmark() const = 0;
  // Position on the row of a bookmark taken from an earlier result set of
  // the same query; a row that no longer exists is a failure.
  virtual void moveToBookmark(Bookmark b) = 0;
  virtual void Edit() = 0;
  virtual void setField(const std::string& column, const Value& value) = 0;
  virtual void Update() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<Recordset> OpenRecordset(const std::string& query) = 0;
  // A save runs between these two, so a crash never leaves half a save.
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  virtual void Close() = 0;
};

class DatabaseEngine {
 public:
  virtual ~DatabaseEngine() = default;
  // False for an engine that serves one database of its own (a server): the
  // panel then passes the database's name as it is, without looking for a
  // file of that name in the tree.
  virtual bool opensFiles() const { return true; }
  // Fails for an empty name, a missing file or one that is no database.
  virtual std::unique_ptr<Database> OpenDatabase(const std::string& fullPath) = 0;
};

}  // namespace morvantis
