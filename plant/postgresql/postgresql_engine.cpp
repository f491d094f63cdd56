#include "plant/postgresql/postgresql_engine.h"

#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/pg_link.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/guarded.h"
#include "storage/sqlite/sqlite_engine.h"
#include "storage/table_query.h"

namespace morvantis {

namespace {

constexpr const char* kSource = "PostgreSQL";
constexpr const char* kKey = "id";
constexpr const char* kVersion = "version";

Failure dbFailure(const std::string& text) {
  return Failure(failures::kDatabase, text, kSource);
}

// The panel's database seam reports Failures.
template <class T>
T orFailure(Result<T> r) {
  return morvantis::orFailure(std::move(r), kSource);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::optional<std::size_t> indexOf(const std::vector<std::string>& columns,
                                   const std::string& name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (equalsIgnoringAsciiCase(columns[i], name)) return i;
  return std::nullopt;
}

// The same stored value: numbers by their value, so that 7 read back as a
// whole number equals the 7.0 the panel writes.
bool sameValue(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (a.isNumeric() && b.isNumeric()) return a.toDouble() == b.toDouble();
  if (a.isString() && b.isString()) return a.toString() == b.toString();
  return false;
}

std::string clockText(WallMicros t) {
  const std::time_t s = static_cast<std::time_t>(t / 1'000'000);
  std::tm local{};
  localtime_r(&s, &local);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

// A table as loaded: its columns and rows in id order.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  std::size_t key = 0, version = 0;  // indices of id and version
};

Table tableFrom(PgConnection::Rows r, const std::string& table) {
  Table t{std::move(r.columns), std::move(r.rows)};
  const auto key = indexOf(t.columns, kKey);
  const auto version = indexOf(t.columns, kVersion);
  if (!key || !version)
    throw dbFailure("The plant table " + table +
                    " has no id and version columns; run morvantis-presets init");
  t.key = *key;
  t.version = *version;
  return t;
}

// The last loaded copy of each table, for when the server is down: one
// SQLite file in the state folder, replaced whole after each load.
class PlantCopy {
 public:
  explicit PlantCopy(std::string path) : path_(std::move(path)) {}
  bool enabled() const { return !path_.empty(); }

  void store(const std::string& table, const Table& t, WallMicros at) {
    if (!enabled()) return;
    std::map<std::string, Table> tables = load();
    tables[table] = t;
    times_[table] = at;
    write(tables);
  }

  // Rows this station saved, put in the copy in place of what it loaded, so
  // that the copy never shows older values than the server took from it.
  // The copy keeps its time: the rest of it is no newer.
  void saved(const std::string& table, const std::vector<std::vector<Value>>& rows) {
    if (!enabled() || rows.empty()) return;
    std::map<std::string, Table> tables = load();
    auto it = tables.find(table);
    if (it == tables.end()) return;
    Table& t = it->second;
    for (const auto& row : rows)
      for (auto& mine : t.rows)
        if (row.size() == mine.size() && sameValue(mine[t.key], row[t.key])) mine = row;
    write(tables);
  }

  // The copy of one table and when it was loaded.
  std::optional<std::pair<Table, WallMicros>> find(const std::string& table) {
    auto tables = load();
    auto it = tables.find(table);
    if (it == tables.end()) return std::nullopt;
    return std::make_pair(std::move(it->second), times_[table]);
  }

 private:
  // The whole copy made anew beside the old one and put in its place, so
  // that a station ended meanwhile keeps the copy before; each writer works
  // in a folder of its own, should stations share a state folder.
  void write(const std::map<std::string, Table>& tables) {
    namespace fs = std::filesystem;
    std::string dir = path_ + ".XXXXXX";
    if (!mkdtemp(dir.data())) return;  // a station without a copy still runs online
    const std::string tmp = (fs::path(dir) / "copy.db").string();
    std::error_code ec;
    {
      auto created = SqliteFile::create(tmp);
      if (!created) {
        fs::remove_all(dir, ec);
        return;
      }
      std::unique_ptr<SqliteFile> made = std::move(created).value();
      auto& f = *made;
      auto written = [&]() -> Result<void> {
        MORVANTIS_TRY_VOID(
            f.execute("CREATE TABLE copy_tables (name TEXT PRIMARY KEY, loaded_at INTEGER)"));
        MORVANTIS_TRY_VOID(f.begin());
        for (const auto& [name, tab] : tables) {
          std::string cols;
          for (const auto& c : tab.columns)
            cols += (cols.empty() ? "" : ", ") + PgConnection::quoteIdent(c);
          MORVANTIS_TRY_VOID(f.execute("CREATE TABLE " + PgConnection::quoteIdent("t_" + name) +
                                       " (" + cols + ")"));
          for (const auto& row : tab.rows) MORVANTIS_TRY(f.insert("t_" + name, tab.columns, row));
          const WallMicros secs = times_[name] / 1'000'000;
          MORVANTIS_TRY(f.insert("copy_tables", {"name", "loaded_at"},
                                 {Value(name), Value::number(static_cast<double>(secs))}));
        }
        return f.commit();
      }();
      if (!written) {
        made.reset();
        fs::remove_all(dir, ec);
        return;
      }
    }
    fs::rename(tmp, path_, ec);
    fs::remove_all(dir, ec);
  }

  std::map<std::string, Table> load() {
    std::map<std::string, Table> out;
    if (!enabled() || !std::filesystem::exists(path_)) return out;
    auto opened = SqliteFile::open(path_);
    if (!opened) return out;
    auto& f = **opened;
    auto read = [&]() -> Result<void> {
      for (const auto& r : MORVANTIS_TRY(f.rows("copy_tables", {"name", "loaded_at"}))) {
        const std::string name = r.values[0].toString();
        Table t;
        for (const auto& c : MORVANTIS_TRY(f.columns("t_" + name))) t.columns.push_back(c.name);
        for (auto& row : MORVANTIS_TRY(f.rows("t_" + name, t.columns)))
          t.rows.push_back(std::move(row.values));
        t.key = indexOf(t.columns, kKey).value_or(0);
        t.version = indexOf(t.columns, kVersion).value_or(0);
        out[name] = std::move(t);
        times_[name] = static_cast<WallMicros>(r.values[1].toDouble()) * 1'000'000;
      }
      return {};
    }();
    if (!read) out.clear();
    return out;
  }

  std::string path_;
  std::map<std::string, WallMicros> times_;
};

// What a station saw of a row when it loaded it.
struct Seen {
  std::int64_t version = 0;
  std::vector<std::string> columns;
  std::vector<Value> values;
};

// State shared by the engine and every database it opened.
struct Plant {
  explicit Plant(PlantOptions o)
      : options(std::move(o)),
        link(options.conninfo, options.answerBudget),
        copy(options.stateFolder.empty() ? std::string() : plantCopyPath(options.stateFolder)) {}

  PlantOptions options;
  PgLink link;  // connects on its thread as the engine is made
  PlantCopy copy;
  PlantStatus status;
  // Per table, per row id: what the last load outside a save saw.
  std::map<std::string, std::map<std::int64_t, Seen>> seen;
  // What the running save wrote, taken as seen once it commits.
  std::vector<std::pair<std::string, Seen>> pending;
  std::vector<std::int64_t> pendingIds;
  // The running save was given up (no answer within the budget): nothing of
  // it is sent any more and its transaction is rolled back on the link.
  bool abandoned = false;

  void setStatus(PlantStatus s) {
    const bool changed = s.offline != status.offline || s.copyTime != status.copyTime;
    status = std::move(s);
    if (changed && options.onStatus) options.onStatus(status);
  }

  std::string silence() const {
    return "The plant database did not answer within " + std::to_string(link.budget().count()) +
           " ms";
  }

  // Work on the connection, waited for within the budget; a Failure when
  // the server refused it, nothing when it did not answer in time.
  template <class T>
  std::optional<T> onLink(std::function<Result<T>(PgConnection&)> call) {
    auto done = link.run<T>(std::move(call));
    if (!done) return std::nullopt;
    return orFailure(std::move(*done));
  }

  // Whether the server can be reached now; the error when it cannot.
  std::optional<std::string> ensure() {
    auto made = link.run<bool>([](PgConnection&) -> Result<bool> { return true; });
    if (!made) return silence();
    if (!*made) return made->error().text();
    return std::nullopt;
  }

  void remember(const std::string& table, const Table& t) {
    auto& rows = seen[table];
    rows.clear();
    for (const auto& row : t.rows) {
      const auto id = static_cast<std::int64_t>(row[t.key].toDouble());
      rows[id] = Seen{static_cast<std::int64_t>(row[t.version].toDouble()), t.columns, row};
    }
  }
};

class PgRecordset : public Recordset {
 public:
  PgRecordset(std::shared_ptr<Plant> plant, std::string table, Table t, bool offline)
      : plant_(std::move(plant)), table_(std::move(table)), t_(std::move(t)), offline_(offline) {
    if (!t_.rows.empty()) current_ = t_.rows[0];
  }

  bool EOF_() const override { return !current_; }

  void MoveNext() override {
    if (!current_) throw noCurrentRow();
    editing_ = false;
    const std::int64_t from = id(*current_);
    current_.reset();
    for (const auto& r : t_.rows)
      if (id(r) > from) {
        current_ = r;
        break;
      }
  }

  Value field(const std::string& column) const override {
    const std::size_t i = index(column);
    if (!current_) throw noCurrentRow();
    return (*current_)[i];
  }

  Bookmark bookmark() const override {
    if (!current_) throw noCurrentRow();
    return id(*current_);
  }

  void moveToBookmark(Bookmark b) override {
    editing_ = false;
    current_.reset();
    if (offline_ || plant_->abandoned) {
      for (const auto& r : t_.rows)
        if (id(r) == b) current_ = r;
    } else {
      auto r = plant_->onLink<PgConnection::Rows>(
          [sql = "SELECT * FROM " + PgConnection::quoteIdent(table_) + " WHERE id = $1",
           b](PgConnection& c) { return c.query(sql, {Value::number(static_cast<double>(b))}); });
      if (!r) throw abandonSave(*plant_);
      if (!r->rows.empty()) current_ = std::move(r->rows[0]);
    }
    if (!current_) throw gone(b);
  }

  void Edit() override {
    if (!current_) throw noCurrentRow();
    editing_ = true;
    columns_.clear();
    values_.clear();
  }

  void setField(const std::string& column, const Value& value) override {
    const std::size_t i = index(column);
    if (!editing_) throw dbFailure("Setting a column without Edit");
    columns_.push_back(t_.columns[i]);
    values_.push_back(value);
  }

  void Update() override {
    if (!editing_ || !current_) throw dbFailure("Update without Edit");
    editing_ = false;
    if (columns_.empty()) return;
    if (offline_) throw offlineRefusal(plant_->status);
    // Given up: its refusal was told, its transaction is rolled back.
    if (plant_->abandoned) return;
    for (const Value& v : values_)
      if (v.isArray()) throw failures::typeMismatch();
    const std::int64_t rowId = id(*current_);
    // The version this station loaded; a row it never loaded counts as
    // loaded now.
    const Seen* seen = nullptr;
    auto tableSeen = plant_->seen.find(table_);
    if (tableSeen != plant_->seen.end()) {
      auto it = tableSeen->second.find(rowId);
      if (it != tableSeen->second.end()) seen = &it->second;
    }
    const std::int64_t loaded =
        seen ? seen->version : static_cast<std::int64_t>((*current_)[t_.version].toDouble());
    if (seen) {
      // Values the station did not change are not written: no conflict with
      // another station that changed them.
      bool unchanged = true;
      for (std::size_t i = 0; i < columns_.size() && unchanged; ++i) {
        const auto c = indexOf(seen->columns, columns_[i]);
        unchanged = c && sameValue(seen->values[*c], values_[i]);
      }
      if (unchanged) return;
    }
    std::string sets;
    std::vector<Value> params = values_;
    for (std::size_t i = 0; i < columns_.size(); ++i)
      sets += (i ? ", " : "") + PgConnection::quoteIdent(lower(columns_[i])) + " = $" +
              std::to_string(i + 1);
    params.push_back(Value::number(static_cast<double>(rowId)));
    params.push_back(Value::number(static_cast<double>(loaded)));
    const std::string sql = "UPDATE " + PgConnection::quoteIdent(table_) + " SET " + sets +
                            " WHERE id = $" + std::to_string(columns_.size() + 1) +
                            " AND version = $" + std::to_string(columns_.size() + 2) +
                            " RETURNING *";
    // A failed row must not end the save's transaction for the others. The
    // row's statements go as one call on the link.
    struct Written {
      PgConnection::Rows rows;
      std::optional<std::int64_t> version;  // the row's when nothing was written
    };
    auto done = plant_->onLink<Written>(
        [sql, params, table = table_, rowId](PgConnection& c) -> Result<Written> {
          MORVANTIS_TRY_VOID(c.execute("SAVEPOINT morvantis_row"));
          auto tried = c.query(sql, params);
          if (!tried) {
            if (c.alive()) MORVANTIS_TRY_VOID(c.execute("ROLLBACK TO SAVEPOINT morvantis_row"));
            return std::move(tried).error();
          }
          Written w{std::move(tried).value(), std::nullopt};
          MORVANTIS_TRY_VOID(c.execute("RELEASE SAVEPOINT morvantis_row"));
          if (w.rows.rows.empty()) {
            auto still = MORVANTIS_TRY(
                c.query("SELECT version FROM " + PgConnection::quoteIdent(table) + " WHERE id = $1",
                        {Value::number(static_cast<double>(rowId))}));
            if (!still.rows.empty())
              w.version = static_cast<std::int64_t>(still.rows[0][0].toDouble());
            else
              w.version = -1;
          }
          return w;
        });
    if (!done) throw abandonSave(*plant_);
    PgConnection::Rows written = std::move(done->rows);
    if (written.rows.empty()) {
      if (done->version == -1) throw gone(rowId);
      // Still the version loaded, yet not written: not this station's to change.
      if (done->version == loaded)
        throw dbFailure("The row " + std::to_string(rowId) + " of " + table_ + " (" + describe() +
                        ") is of a machine not on this station's line; not written");
      throw dbFailure("The row " + std::to_string(rowId) + " of " + table_ + " (" + describe() +
                      ") was changed at another station since it was loaded; not written");
    }
    current_ = written.rows[0];
    plant_->pending.emplace_back(
        table_,
        Seen{static_cast<std::int64_t>((*current_)[t_.version].toDouble()), t_.columns, *current_});
    plant_->pendingIds.push_back(rowId);
  }

  static Failure offlineRefusal(const PlantStatus& s) {
    return dbFailure("Saving refused: the plant database is offline" +
                     (s.copyTime.empty() ? std::string() : " (presets from " + s.copyTime + ")") +
                     "; nothing was written. " + s.reason);
  }

  // The save is given up as an offline one: nothing more of it is sent and
  // its transaction is rolled back on the link once the server's answer
  // to what was sent arrives (or the link is cut), so what it sent never
  // commits. The operator hears it as any offline save.
  static Failure abandonSave(Plant& plant) {
    plant.abandoned = true;
    plant.link.post([](PgConnection* c) {
      if (c) (void)c->rollback();
    });
    PlantStatus s = plant.status;
    s.offline = true;
    s.reason = plant.silence();
    plant.status = s;  // the header says so at the next load
    tellRefused(plant);
    return offlineRefusal(plant.status);
  }

  static void tellRefused(const Plant& plant) {
    if (!plant.options.onSaveRefused) return;
    plant.options.onSaveRefused("Limits not saved: the plant database is offline" +
                                (plant.status.copyTime.empty()
                                     ? std::string()
                                     : " (presets from " + plant.status.copyTime + ")") +
                                ". Save again when it is back.");
  }

 private:
  static Failure noCurrentRow() { return dbFailure("No current row"); }
  Failure gone(std::int64_t b) const {
    return dbFailure("The row " + std::to_string(b) + " of " + table_ + " no longer exists");
  }
  std::string describe() const {
    std::string d;
    for (const char* c : {"machine_type", "var_name"})
      if (auto i = indexOf(t_.columns, c)) d += (d.empty() ? "" : " ") + (*current_)[*i].toString();
    return d;
  }
  std::int64_t id(const std::vector<Value>& row) const {
    return static_cast<std::int64_t>(row[t_.key].toDouble());
  }
  std::size_t index(const std::string& column) const {
    if (auto i = indexOf(t_.columns, column)) return *i;
    throw dbFailure("Table " + table_ + " has no column '" + column + "'");
  }

  std::shared_ptr<Plant> plant_;
  std::string table_;
  Table t_;
  bool offline_;
  std::optional<std::vector<Value>> current_;
  bool editing_ = false;
  std::vector<std::string> columns_;
  std::vector<Value> values_;
};

class PgDatabase : public Database {
 public:
  explicit PgDatabase(std::shared_ptr<Plant> plant) : plant_(std::move(plant)) {}
  ~PgDatabase() override { Close(); }

  std::unique_ptr<Recordset> OpenRecordset(const std::string& query) override {
    const std::string table = lower(wholeTableOf(query, kSource));
    if (transaction_ && plant_->abandoned) throw PgRecordset::offlineRefusal(plant_->status);
    if (!transaction_) open();
    if (!plant_->status.offline) {
      struct Loaded {
        Result<PgConnection::Rows> rows;
        bool alive;
      };
      auto loaded = plant_->link.run<Loaded>([table](PgConnection& c) -> Result<Loaded> {
        auto rows = c.query("SELECT * FROM " + PgConnection::quoteIdent(table) + " ORDER BY id");
        return Loaded{std::move(rows), c.alive()};
      });
      if (!loaded && transaction_) throw PgRecordset::abandonSave(*plant_);
      if (loaded && !*loaded && transaction_) orFailure(std::move(*loaded));
      if (loaded && !*loaded) {
        // The connection could not be made: offline.
        goOffline(loaded->error().message);
      } else if (!loaded) {
        goOffline(plant_->silence());
      } else if (Loaded& l = **loaded; l.rows) {
        Table t = tableFrom(std::move(l.rows).value(), table);
        // Inside a save the rows are read to be written, not loaded: what
        // the station saw stays what it loaded before.
        if (!transaction_) {
          plant_->remember(table, t);
          if (plant_->options.keepCopy)
            plant_->copy.store(table, t, plant_->options.clock.wallNow());
        }
        return std::make_unique<PgRecordset>(plant_, table, std::move(t), false);
      } else {
        if (l.alive || transaction_) orFailure(std::move(l.rows));
        goOffline(l.rows.error().message);
      }
    }
    auto copy = plant_->copy.find(table);
    if (!copy) throw dbFailure(plant_->status.reason + " (and no copy loaded before)");
    PlantStatus s = plant_->status;
    s.copyTime = clockText(copy->second);
    plant_->setStatus(s);
    return std::make_unique<PgRecordset>(plant_, table, std::move(copy->first), true);
  }

  void BeginTrans() override {
    open();
    if (plant_->status.offline) {
      PgRecordset::tellRefused(*plant_);
      throw PgRecordset::offlineRefusal(plant_->status);
    }
    plant_->pending.clear();
    plant_->pendingIds.clear();
    plant_->abandoned = false;
    transaction_ = true;
    auto begun = plant_->onLink<bool>([](PgConnection& c) -> Result<bool> {
      MORVANTIS_TRY_VOID(c.begin());
      return true;
    });
    if (!begun) {
      transaction_ = false;
      throw PgRecordset::abandonSave(*plant_);
    }
  }

  void CommitTrans() override {
    if (!transaction_) throw dbFailure("Commit without a transaction");
    transaction_ = false;
    if (plant_->abandoned) {
      // Refused and told when it was given up; nothing of it commits.
      plant_->abandoned = false;
      return;
    }
    auto committed = plant_->onLink<bool>([](PgConnection& c) -> Result<bool> {
      MORVANTIS_TRY_VOID(c.commit());
      return true;
    });
    if (!committed) {
      // The server may yet store it: neither saved nor refused.
      PlantStatus s = plant_->status;
      s.offline = true;
      s.reason = plant_->silence();
      plant_->status = s;
      const std::string text = "Saving not confirmed: " + plant_->silence() +
                               " to the commit; it may still store the limits. Load the presets "
                               "again once it is back to see what it holds.";
      if (plant_->options.onSaveRefused) plant_->options.onSaveRefused(text);
      throw dbFailure(text);
    }
    std::map<std::string, std::vector<std::vector<Value>>> written;
    for (std::size_t i = 0; i < plant_->pending.size(); ++i) {
      written[plant_->pending[i].first].push_back(plant_->pending[i].second.values);
      plant_->seen[plant_->pending[i].first][plant_->pendingIds[i]] =
          std::move(plant_->pending[i].second);
    }
    for (const auto& [table, rows] : written) plant_->copy.saved(table, rows);
    plant_->pending.clear();
    plant_->pendingIds.clear();
  }

  // A save not committed by now is discarded whole.
  void Close() override {
    if (!transaction_) return;
    transaction_ = false;
    plant_->abandoned = false;
    plant_->link.post([](PgConnection* c) {
      if (c) (void)c->rollback();
    });
  }

 private:
  void open() {
    if (auto error = plant_->ensure()) {
      if (!plant_->copy.enabled()) throw dbFailure(*error);
      goOffline(*error);
    } else if (plant_->status.offline) {
      plant_->setStatus(PlantStatus{});
    }
  }
  void goOffline(const std::string& reason) {
    PlantStatus s = plant_->status;
    s.offline = true;
    s.reason = reason;
    plant_->status = s;  // announced once the copy's time is known
  }

  std::shared_ptr<Plant> plant_;
  bool transaction_ = false;
};

class PgEngine : public DatabaseEngine {
 public:
  explicit PgEngine(PlantOptions o) : plant_(std::make_shared<Plant>(std::move(o))) {}
  // The plant database is one of its own: the tree's file name is not used.
  bool opensFiles() const override { return false; }
  std::unique_ptr<Database> OpenDatabase(const std::string&) override {
    return std::make_unique<PgDatabase>(plant_);
  }

 private:
  std::shared_ptr<Plant> plant_;
};

}  // namespace

std::string plantCopyPath(const std::string& stateFolder) {
  return (std::filesystem::path(stateFolder) / "plant-presets.db").string();
}

std::unique_ptr<DatabaseEngine> makePostgresqlEngine(PlantOptions options) {
  return std::make_unique<PgEngine>(std::move(options));
}

}  // namespace morvantis
