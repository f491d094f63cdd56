#pragma once

#include <memory>
#include <string>

#include "hosts/scenario/line_parser.h"
#include "hosts/scenario/script.h"
#include "station/signin/sign_in.h"
#include "station/users/user_store.h"

namespace morvantis::scenario {

// Script time for sign-in: it stands still but for the pause each failed
// sign-in costs, which passes at once, so a script never waits for it. Its
// wall time starts at the given one and moves with it.
class ScriptClock : public Clock {
 public:
  explicit ScriptClock(WallMicros wallAtStart) : wallAtStart_(wallAtStart) {}
  TimePoint now() const override { return now_; }
  WallMicros wallNow() const override {
    return wallAtStart_ +
           std::chrono::duration_cast<std::chrono::microseconds>(now_.time_since_epoch()).count();
  }
  bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint deadline,
                 const std::function<bool()>& done) override {
    if (!done() && deadline > now_) now_ = deadline;
    return done();
  }
  void advance(Duration d) { now_ += d; }

 private:
  WallMicros wallAtStart_;
  TimePoint now_{};
};

// The users of `--users DB` (a file, or the plant database) and who is
// signed in, in script time from the wall time of `clock` at the start.
class SignInSession {
 public:
  static Result<std::unique_ptr<SignInSession>> open(const std::string& users, Clock& clock);

  SignIn& signIn() { return signIn_; }

 private:
  SignInSession(std::unique_ptr<UserStore> store, WallMicros wallAtStart);
  std::unique_ptr<UserStore> store_;
  Users users_;
  ScriptClock clock_;
  SignIn signIn_;
};

// The commands `signin NAME PIN` and `signout`.
Action signInCommand(LineParser& args, PanelUse& panel);
Action signOutCommand(LineParser& args, PanelUse& panel);

}  // namespace morvantis::scenario
