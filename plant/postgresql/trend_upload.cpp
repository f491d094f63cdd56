/*
 * Copies trend samples from a station's state file to the plant server. The PlantSender made at
 * the end owns a spool that keeps the file open between calls and passes it to uploadTrends. That
 * function asks the server for the last number it holds of this station, then reads the rows after
 * it and sends each batch as one query. No position is kept here: the server's answer says where
 * the next read begins, so an interrupted run resumes by itself.
 */
#include "plant/postgresql/trend_upload.h"

#include <charconv>
#include <cmath>

#include "plant/postgresql/journal_upload.h"
#include "plant/postgresql/pg_connection.h"
#include "station/trends/trend_store.h"

namespace morvantis {

namespace {

// One batch as the text of PostgreSQL arrays (one parameter each): the
// connection binds no arrays, and a number's text is exact.
struct Batch {
  // The four texts grow in step, one element per sample, and stay unclosed: samples 7 and 8 make
  // seq "{7,8". A length of 1 therefore means that nothing was added yet.
  std::string seq = "{", tag = "{", time = "{", value = "{";

  void add(const TrendStore::Numbered& n) {
    const bool first = seq.size() == 1;
    if (!first)
      for (std::string* a : {&seq, &tag, &time, &value}) *a += ',';
    seq += std::to_string(n.id);
    tag += '"';
    // Quoted, a tag may hold commas, braces or the word NULL; only quotes and backslashes need
    // escaping, so a"b becomes "a\"b".
    for (char c : n.row.tag) {
      if (c == '"' || c == '\\') tag += '\\';
      tag += c;
    }
    tag += '"';
    time += std::to_string(n.row.sample.time);
    // A bad or non-finite sample still takes its place as an unquoted NULL, or the values after it
    // would shift to other samples.
    if (n.row.sample.good && std::isfinite(n.row.sample.value)) {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, n.row.sample.value).ptr;
      value.append(text, end);
    } else {
      value += "NULL";
    }
  }
  std::vector<Value> params(const std::string& station) const {
    return {Value(station), Value(seq + '}'), Value(tag + '}'), Value(time + '}'),
            Value(value + '}')};
  }
};

class TrendSpool : public PlantSpool {
 public:
  explicit TrendSpool(std::string stateFile) : stateFile_(std::move(stateFile)) {}

  // An unreadable file counts as 0, like an empty one; dropping the store makes the next call open
  // it again.
  std::int64_t lastLocal() override {
    if (!open()) return 0;
    auto last = store_->lastNumber();
    if (!last) store_.reset();
    return last ? *last : 0;
  }
  Result<SpoolSent> send(PgConnection& db) override {
    if (!open()) return Error::in(stateFile_, "not sent to the plant's trends: " + why_);
    // A lost connection says nothing about the file, so the store then stays open.
    auto sent = uploadTrends(db, *store_);
    // A file that failed is opened anew at the next look.
    if (!sent && db.alive()) store_.reset();
    return sent;
  }

 private:
  // Kept open between looks: opening reads all of the file's tags.
  bool open() {
    if (store_) return true;
    auto opened = TrendStore::openToRead(stateFile_);
    if (!opened) {
      why_ = opened.error().text();
      return false;
    }
    store_ = std::move(*opened);
    return true;
  }

  const std::string stateFile_;
  std::unique_ptr<TrendStore> store_;
  std::string why_;
};

}  // namespace

Result<SpoolSent> uploadTrends(PgConnection& db, TrendStore& store, int batch, int most) {
  // MORVANTIS_TRY returns from the lambda only, so each failure passes the one place below that
  // adds the file's path.
  auto sent = [&]() -> Result<SpoolSent> {
    const std::int64_t local = MORVANTIS_TRY(store.lastNumber());
    SpoolSent done;
    const std::string station = MORVANTIS_TRY(stationKey(db, store.path()));
    const auto last = MORVANTIS_TRY(db.query("SELECT morvantis_trend_last($1)", {Value(station)}));
    done.last = static_cast<std::int64_t>(last.rows.at(0).at(0).toDouble());
    // With 900 on the server and 40 in the file, after(900) would find no rows until the file had
    // passed 900. This returns a result with a problem text, not an error.
    if (done.last > local) {
      done.problem = "the plant's trends hold sample " + std::to_string(done.last) +
                     " of this station, beyond the last of its state database (" +
                     std::to_string(local) + "): the file was replaced; nothing sent";
      return done;
    }
    // Rows read are counted, not rows stored, so the loop ends even if the server keeps none. The
    // limit is checked between batches: with 5000 and 12000, up to 15000 go out.
    for (int offered = 0; offered < most;) {
      const auto rows = MORVANTIS_TRY(store.after(done.last, batch));
      if (rows.empty()) break;
      offered += static_cast<int>(rows.size());
      Batch b;
      for (const auto& n : rows) b.add(n);
      const auto r =
          MORVANTIS_TRY(db.query("SELECT plant_last, stored, outside FROM morvantis_trend_add($1, "
                                 "$2::BIGINT[], $3::TEXT[], $4::BIGINT[], $5::DOUBLE PRECISION[])",
                                 b.params(station)));
      const auto& row = r.rows.at(0);
      done.last = static_cast<std::int64_t>(row[0].toDouble());
      done.sent += row[1].toInt32();
      if (const int outside = row[2].toInt32(); outside > 0)
        done.problem = std::to_string(outside) +
                       " samples lie more than a year before or two days after the server's "
                       "time and were not kept";
    }
    return done;
  }();
  if (!sent)
    return Error::in(store.path(), "not sent to the plant's trends: " + sent.error().message);
  return sent;
}

std::unique_ptr<PlantSender> startTrendUploader(
    std::string conninfo, std::string stateFile,
    std::function<void(const PlantUploadReport&)> report, std::chrono::milliseconds every) {
  return std::make_unique<PlantSender>(std::move(conninfo),
                                       std::make_unique<TrendSpool>(std::move(stateFile)),
                                       std::move(report), every);
}

}  // namespace morvantis
