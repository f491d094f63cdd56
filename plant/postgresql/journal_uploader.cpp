#include "plant/postgresql/journal_uploader.h"

#include "plant/postgresql/journal_upload.h"
#include "plant/postgresql/pg_connection.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// The journal's last row id, without reading its rows; 0 for none.
std::int64_t lastLocalRow(const std::string& journalFile) {
  auto file = SqliteFile::open(journalFile);
  if (!file) return 0;
  auto last = (*file)->lastRow("operator_writes", {});
  return last && *last ? (*last)->rowid : 0;
}

}  // namespace

JournalUploader::JournalUploader(std::string conninfo, std::string journalFile,
                                 std::function<void(const PlantJournalReport&)> report,
                                 std::chrono::milliseconds every)
    : conninfo_(std::move(conninfo)),
      journalFile_(std::move(journalFile)),
      report_(std::move(report)),
      every_(every),
      thread_([this] { run(); }) {}

JournalUploader::~JournalUploader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void JournalUploader::poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  cv_.notify_all();
}

void JournalUploader::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    poked_ = false;
    lock.unlock();
    if (auto r = pass()) {
      const bool changed = r->problem != last_.problem || r->offline != last_.offline;
      last_ = *r;
      if ((changed || r->sent > 0) && report_) report_(*r);
    }
    lock.lock();
    cv_.wait_for(lock, every_, [this] { return stop_ || poked_; });
  }
}

std::optional<PlantJournalReport> JournalUploader::pass() {
  // Nothing new since the last pass that reached the server: no need to ask it.
  const std::int64_t local = lastLocalRow(journalFile_);
  if (sent_ >= 0 && local <= sent_ && last_.problem.empty() && last_.offline.empty())
    return std::nullopt;
  PlantJournalReport r;
  if (!conn_ || !conn_->alive()) {
    conn_.reset();
    auto c = PgConnection::connect(conninfo_);
    if (!c) {
      r.offline = c.error().text();
      return r;
    }
    conn_ = std::move(c).value();
  }
  auto done = uploadJournal(*conn_, journalFile_);
  if (!done) {
    // A problem of the file or of the link; the next look tries again.
    if (conn_->alive())
      r.problem = done.error().text();
    else
      r.offline = done.error().text();
    return r;
  }
  sent_ = done->last;
  r.sent = done->sent;
  r.problem = done->problem;
  return r;
}

}  // namespace morvantis
