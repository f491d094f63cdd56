/*
 * Uploads a spool's rows on a background thread that the constructor starts and the destructor
 * joins. run() repeats pass(), which connects when needed, sends, and returns a report that run()
 * compares with the previous one. The mutex guards only stop_ and poked_; the connection, sent_
 * and last_ are used by the thread alone.
 */
#include "plant/postgresql/plant_sender.h"

#include "plant/postgresql/pg_connection.h"

namespace morvantis {

PlantSender::PlantSender(std::string conninfo, std::unique_ptr<PlantSpool> spool,
                         std::function<void(const PlantUploadReport&)> report,
                         std::chrono::milliseconds every)
    : conninfo_(std::move(conninfo)),
      spool_(std::move(spool)),
      report_(std::move(report)),
      every_(every),
      thread_([this] { run(); }) {}

PlantSender::~PlantSender() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  // Waits for a pass under way to finish, so report_ is not called once the destructor returns.
  thread_.join();
}

void PlantSender::poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  cv_.notify_all();
}

void PlantSender::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Cleared before the pass, so that a poke arriving during it ends the next wait at once.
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

std::optional<PlantUploadReport> PlantSender::pass() {
  // Nothing new since the last pass that reached the server: no need to ask it.
  const std::int64_t local = spool_->lastLocal();
  // With sent_ at -1 the first pass asks even for an empty spool; later, 12 local rows against
  // sent_ 12 skip the server unless the last report held an error.
  if (sent_ >= 0 && local <= sent_ && last_.problem.empty() && last_.offline.empty())
    return std::nullopt;
  PlantUploadReport r;
  if (!conn_ || !conn_->alive()) {
    conn_.reset();
    auto c = PgConnection::connect(conninfo_);
    if (!c) {
      r.offline = c.error().text();
      return r;
    }
    conn_ = std::move(c).value();
  }
  auto done = spool_->send(*conn_);
  if (!done) {
    // A problem of the spool or of the link; the next look tries again.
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
