#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "station/users/users.h"

namespace morvantis {

class WriteJournal;

// Who is signed in at a station, without a toolkit: the dialog asks this
// and shows what it answers. Time comes from an injected Clock, and the
// pause after a failure from an injected delay, so tests move time on.
// A name's lock-out is kept in the user store, in the clock's wall time, so
// that every
// station and a restarted one see it; the station's own count stands in for
// names the store does not hold and while it cannot count.
class SignIn {
 public:
  struct Config {
    int maxFailures = 5;                  // in a row, for one name
    std::chrono::seconds lockFor{60};     // after that many
    std::chrono::seconds failureCost{1};  // at least, per failure
    std::chrono::seconds idleLogout{0};   // 0: never
  };
  // Waits at least the given time; the station passes a real wait.
  using Delay = std::function<void(Clock::Duration)>;

  struct Outcome {
    bool signedIn = false;
    int level = 0;  // the user's, after a sign-in
    // What the dialog says. A failure never tells a wrong name from a
    // wrong password.
    std::string message;
    // While the name is locked out: how long still.
    std::optional<Clock::Duration> lockedFor;
    // Refused for a lock-out that was there before this try.
    bool lockedOut = false;
  };

  // `journal` may be null: nothing is journaled.
  SignIn(Users& users, Clock& clock, Delay delay, Config config, WriteJournal* journal);

  // The level of a good sign-in is the caller's to apply (the panel's
  // password variable); a sign-in while someone is signed in replaces them.
  Outcome signIn(const std::string& name, const std::string& secret);
  void signOut();
  // A touch or key: the idle time starts again.
  void activity();
  // Signs out when idle for the configured time; true when it did.
  bool checkIdle();
  // How long until idle sign-out; none while nobody is signed in or there
  // is no idle sign-out.
  std::optional<Clock::Duration> idleLeft() const;
  // Ends the lock-outs whose time is over, each told to the journal; the
  // number ended.
  int checkLockOuts();

  bool signedIn() const { return user_.has_value(); }
  const std::string& user() const;  // empty when none
  int level() const { return signedIn() ? level_ : 0; }

  static constexpr const char* kRefused =
      "Sign-in refused: wrong name or PIN, or the name is locked";

 private:
  struct Strikes {
    int count = 0;
    std::optional<Clock::TimePoint> lockedUntil;
  };
  Outcome lockedOut(const std::string& name, Clock::Duration left);
  void journal(const char* action, const std::string& user, const std::string& result);
  void end(const char* action);
  void lockOutFor(const std::string& name, Clock::Duration d);

  Users& users_;
  Clock& clock_;
  Delay delay_;
  Config config_;
  WriteJournal* journal_;
  // By name, for the failures the store did not count.
  std::map<std::string, Strikes> strikes_;
  std::optional<std::string> user_;
  int level_ = 0;
  Clock::TimePoint lastActivity_{};
  // Names locked out and when that ends, to tell the end when it comes.
  std::map<std::string, Clock::TimePoint> lockOuts_;
};

}  // namespace morvantis
