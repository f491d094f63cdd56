/*
 * Lets one test body fill, alter and read the preset table on SQLite or PostgreSQL without going
 * through the panel. The SQLite store keeps only a file path and opens the file again for each
 * change or removal, while the PostgreSQL store owns a database for the test, creates the schema
 * in its constructor and keeps one connection for the calls that follow. A test calls make for the
 * rows, attach to point the host at the store, and dump to compare what is there afterwards.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/persistence_fixture.h"
#include "pg_server.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"
#include "tests/support/must.h"

namespace morvantis::test {

// The preset table as a test fills, changes and reads it behind the panel's
// back, on either engine.
class PresetStore {
 public:
  virtual ~PresetStore() = default;
  virtual void make(const std::vector<PresetRow>& rows) = 0;
  // "M1|name|0|lo|hi|min|max|pass" per row, in key order.
  virtual std::vector<std::string> dump() = 0;
  // Sets a column of the rows of a variable, as another program would.
  virtual void change(const std::string& varName, const std::string& column, const Value& v) = 0;
  virtual void remove(const std::string& varName) = 0;
  // Points the host at this store.
  virtual void attach(TestHost& t) = 0;
};

class SqliteStore : public PresetStore {
 public:
  explicit SqliteStore(std::string file) : file_(std::move(file)) {}
  void make(const std::vector<PresetRow>& rows) override { makePresets(file_, rows); }
  // The qualified name reaches the free function; a bare dump would find this member, which takes
  // no argument.
  std::vector<std::string> dump() override { return test::dump(file_); }
  void change(const std::string& varName, const std::string& column, const Value& v) override {
    auto f = openFile(file_);
    // Matches are found by comparing text here and then updated by rowid, so a variable with
    // several rows changes in each of them, and an unknown one changes nothing.
    for (const auto& r : must(f->rows("PRESET_DEFS", {"var_name"})))
      if (r.values[0].toString() == varName) must(f->update("PRESET_DEFS", r.rowid, {column}, {v}));
  }
  void remove(const std::string& varName) override {
    auto f = openFile(file_);
    for (const auto& r : must(f->rows("PRESET_DEFS", {"var_name"})))
      if (r.values[0].toString() == varName)
        must(f->execute("DELETE FROM PRESET_DEFS WHERE rowid = " + std::to_string(r.rowid)));
  }
  void attach(TestHost&) override {}

 private:
  std::string file_;
};

class PlantStore : public PresetStore {
 public:
  explicit PlantStore(std::string stateFolder = {}) : stateFolder_(std::move(stateFolder)) {
    auto c = PgConnection::connect(db_.conninfo());
    if (!c) throw std::runtime_error(c.error().text());
    conn_ = std::move(c).value();
    auto made = initPlantSchema(*conn_);
    if (!made) throw std::runtime_error(made.error().text());
  }
  void make(const std::vector<PresetRow>& rows) override {
    for (const auto& r : rows)
      must(conn_->command(
          "INSERT INTO preset_defs (machine_type, var_name, offset_or_bitno, abs_min, abs_max, "
          "min, max, pass) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
          {r.machine_type, r.var_name, r.offset_or_bitno, r.abs_min, r.abs_max, r.Min, r.Max,
           r.Pass}));
  }
  std::vector<std::string> dump() override {
    std::vector<std::string> out;
    for (const auto& r :
         must(conn_->query("SELECT machine_type, var_name, offset_or_bitno, abs_min, abs_max, "
                           "min, max, pass FROM preset_defs ORDER BY id"))
             .rows) {
      std::string s;
      // The bar goes in front of each field but the first: M1, a Null and 0 give M1|NULL|0.
      for (std::size_t i = 0; i < r.size(); ++i)
        s += (i ? "|" : "") + (r[i].isNull() ? std::string("NULL") : r[i].toString());
      out.push_back(s);
    }
    return out;
  }
  void change(const std::string& varName, const std::string& column, const Value& v) override {
    // A column name cannot be a parameter in SQL, so it is quoted into the statement, while the
    // two values travel as $1 and $2.
    must(conn_->command(
        "UPDATE preset_defs SET " + PgConnection::quoteIdent(column) + " = $1 WHERE var_name = $2",
        {v, Value(varName)}));
  }
  void remove(const std::string& varName) override {
    must(conn_->command("DELETE FROM preset_defs WHERE var_name = $1", {Value(varName)}));
  }
  void attach(TestHost& t) override { t.host.usePlantDatabase(db_.conninfo(), stateFolder_); }
  std::string conninfo() const { return db_.conninfo(); }
  PgConnection& connection() { return *conn_; }

 private:
  // Declared before conn_, so it is built first and destroyed last: the connection is gone before
  // its database is.
  PgDatabaseForTest db_;
  std::string stateFolder_;
  std::unique_ptr<PgConnection> conn_;
};

}  // namespace morvantis::test
