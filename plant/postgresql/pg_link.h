#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "plant/postgresql/pg_connection.h"
#include "platform/result.h"

namespace morvantis {

// The plant connection on a thread of its own, so that a caller on the
// screen's thread waits for the server no longer than a budget. A call not
// answered within it goes on on the thread; the link then counts as silent:
// calls are told so at once (nothing waits) while the thread reconnects,
// and go to the server again once it answers. The thread connects as the
// link is made. Calls run one after another in the order given.
class PgLink {
 public:
  // A budget of zero waits as long as the connection's own timeouts.
  PgLink(std::string conninfo, std::chrono::milliseconds budget);
  // Does not wait: the thread ends after the job it runs.
  ~PgLink();
  PgLink(const PgLink&) = delete;
  PgLink& operator=(const PgLink&) = delete;

  std::chrono::milliseconds budget() const { return budget_; }

  // `call` on the connection, made anew first if there is none or it broke
  // (its error when that fails). Nothing when no answer came within the
  // budget or the link counts as silent.
  template <class T>
  std::optional<Result<T>> run(std::function<Result<T>(PgConnection&)> call) {
    auto out = std::make_shared<std::optional<Result<T>>>();
    const bool answered = within([out, call = std::move(call)](Result<PgConnection*> c) {
      if (c)
        *out = call(**c);
      else
        *out = Result<T>(std::move(c).error());
    });
    if (!answered) return std::nullopt;
    return std::move(*out);
  }

  // Work after the calls given before, not waited for; the connection if
  // there is a live one.
  void post(std::function<void(PgConnection*)> job);

 private:
  struct State;
  bool within(std::function<void(Result<PgConnection*>)> job);

  std::chrono::milliseconds budget_;
  std::shared_ptr<State> s_;
};

}  // namespace morvantis
