#include "plant/postgresql/pg_link.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace morvantis {

namespace {
// Between two connects to a server that did not answer in time.
constexpr auto kRetryPause = std::chrono::seconds(1);
}  // namespace

struct PgLink::State {
  std::string conninfo;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  bool silent = false;  // a caller gave up waiting: reconnect until it answers
  bool stop = false;
  bool threadAlive = false;
  std::unique_ptr<PgConnection> conn;  // the thread's only
  // Why the connection made at the start failed: the answer of the first
  // call, which does not try again at once.
  std::optional<Error> aheadFailed;

  // On the thread: the connection, made anew if it broke.
  Result<PgConnection*> connection() {
    if (aheadFailed) return *std::exchange(aheadFailed, std::nullopt);
    if (conn && conn->alive()) return conn.get();
    conn.reset();
    auto made = PgConnection::connect(conninfo);
    if (!made) return std::move(made).error();
    conn = std::move(made).value();
    return conn.get();
  }

  // A thread runs while there is work (or the link is silent) and ends
  // then, so that none is left running idle as the process ends. Under the
  // mutex.
  void kick(const std::shared_ptr<State>& self) {
    cv.notify_all();
    if (threadAlive) return;
    threadAlive = true;
    // The thread keeps the state: the link may go first.
    std::thread([self] { self->loop(); }).detach();
  }

  void loop() {
    std::unique_lock lock(mutex);
    while (!stop && (!queue.empty() || silent)) {
      if (!queue.empty()) {
        auto job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        job();
        lock.lock();
        cv.notify_all();
        continue;
      }
      // Silent and nothing to do: the link is back once a connection is made.
      lock.unlock();
      const bool back = static_cast<bool>(connection());
      lock.lock();
      if (back) {
        silent = false;
        cv.notify_all();
      } else {
        cv.wait_for(lock, kRetryPause, [&] { return stop; });
      }
    }
    threadAlive = false;
  }
};

PgLink::PgLink(std::string conninfo, std::chrono::milliseconds budget)
    : budget_(budget), s_(std::make_shared<State>()) {
  s_->conninfo = std::move(conninfo);
  // The connection and its sign-in (round trips and SCRAM) are made at once,
  // not at the first call.
  std::lock_guard lock(s_->mutex);
  s_->queue.push_back([s = s_.get()] {
    if (auto made = s->connection(); !made) s->aheadFailed = std::move(made).error();
  });
  s_->kick(s_);
}

PgLink::~PgLink() {
  std::lock_guard lock(s_->mutex);
  s_->stop = true;
  s_->cv.notify_all();
}

void PgLink::post(std::function<void(PgConnection*)> job) {
  std::lock_guard lock(s_->mutex);
  s_->queue.push_back([s = s_.get(), job = std::move(job)] {
    job(s->conn && s->conn->alive() ? s->conn.get() : nullptr);
  });
  s_->kick(s_);
}

bool PgLink::within(std::function<void(Result<PgConnection*>)> job) {
  std::unique_lock lock(s_->mutex);
  if (budget_.count() > 0 && s_->silent) return false;
  auto done = std::make_shared<bool>(false);
  s_->queue.push_back([s = s_.get(), job = std::move(job), done] {
    job(s->connection());
    std::lock_guard l(s->mutex);
    *done = true;
  });
  s_->kick(s_);
  if (budget_.count() == 0) {
    s_->cv.wait(lock, [&] { return *done; });
    return true;
  }
  if (s_->cv.wait_for(lock, budget_, [&] { return *done; })) return true;
  // The job goes on; the thread reconnects after it until the server answers.
  s_->silent = true;
  s_->kick(s_);
  return false;
}

}  // namespace morvantis
