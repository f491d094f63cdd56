#pragma once

#include <memory>
#include <string>

#include "hosts/scenario/line_parser.h"
#include "hosts/scenario/script.h"
#include "hosts/scenario/script_clock.h"
#include "station/signin/sign_in.h"
#include "station/users/user_store.h"

namespace morvantis::scenario {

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
