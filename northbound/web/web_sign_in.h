#pragma once

#include <functional>
#include <memory>
#include <string>

#include "northbound/web/web_worker.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "station/signin/sign_in.h"
#include "station/users/user_store.h"

namespace morvantis::web {

// Sign-in from the web on a thread of its own: the station's users and its
// SignIn (Argon2id, the lock-out counted in the user store, so that the
// station and the web count one name's failures together), with a user
// store of its own opened there, so that neither the station's window nor
// the pages wait on a hash or a database.
class WebSignIn {
 public:
  using OpenUsers = std::function<Result<std::unique_ptr<UserStore>>()>;
  WebSignIn(OpenUsers open, Clock& clock, SignIn::Config config);
  ~WebSignIn();
  WebSignIn(const WebSignIn&) = delete;
  WebSignIn& operator=(const WebSignIn&) = delete;

  // Checks the secret on the sign-in thread and calls `done` there; the
  // pause after a failure is the caller's, who must not sleep on it.
  void attempt(std::string name, std::string secret,
               std::function<void(const SignIn::Outcome&)> done);

 private:
  struct Checker;
  std::shared_ptr<Checker> checker_;
  WebWorker worker_{"web sign-in"};
};

}  // namespace morvantis::web
