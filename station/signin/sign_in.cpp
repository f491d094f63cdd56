/*
 * Decides each sign-in try, keeps who is signed in, and signs them out on request or when idle. A
 * try passes the station's own lock-out first, then the user store, and a failure is counted by
 * one of the two: the store if it can, otherwise strikes_. lockOuts_ refuses nobody; it serves
 * only to journal when a lock-out ends. The owner has to call checkIdle and checkLockOuts from
 * time to time, since nothing here runs by itself.
 */
#include "station/signin/sign_in.h"

#include <cstdio>

#include "station/audit/write_journal.h"

namespace morvantis {

namespace {

std::string seconds(Clock::Duration d) {
  // Rounded up, so that a lock-out with 200 ms left reads "1 s" and not "0 s".
  const auto s = std::chrono::ceil<std::chrono::seconds>(d).count();
  return std::to_string(s) + " s";
}

}  // namespace

// A try during a lock-out costs the same delay as a failure, but adds no strike and leaves the end
// of the station's own lock-out where it was.
SignIn::Outcome SignIn::lockedOut(const std::string& name, Clock::Duration left) {
  Outcome o;
  o.lockedFor = left;
  o.lockedOut = true;
  o.message = "Sign-in for '" + name + "' locked for another " + seconds(left);
  journal(WriteJournal::kFailedSignIn, name, "locked out");
  if (delay_) delay_(config_.failureCost);
  return o;
}

SignIn::SignIn(Users& users, Clock& clock, Delay delay, Config config, WriteJournal* journal)
    : users_(users),
      clock_(clock),
      delay_(std::move(delay)),
      config_(config),
      journal_(journal),
      lastActivity_(clock.now()) {}

const std::string& SignIn::user() const {
  static const std::string none;
  return user_ ? *user_ : none;
}

void SignIn::journal(const char* action, const std::string& user, const std::string& result) {
  if (!journal_) return;
  WriteJournal::Entry e;
  e.time = WriteJournal::timeText(clock_.wallNow());
  e.action = action;
  e.user = user;
  // The level and the journal's user are those at the time of the call, so callers change user_
  // and level_ first. `user` is the name the row is about, which after a failed try need not be
  // who is signed in.
  e.passwordLevel = std::to_string(level());
  e.result = result;
  e.station = journal_->station();
  journal_->setUser(user_.value_or(""));
  // A row that cannot be written is the journal's to report; sign-in goes on.
  journal_->queue(e, {});
}

SignIn::Outcome SignIn::signIn(const std::string& name, const std::string& secret) {
  activity();
  Strikes& s = strikes_[name];
  const auto now = clock_.now();
  if (s.lockedUntil && now < *s.lockedUntil) return lockedOut(name, *s.lockedUntil - now);
  // The count goes too: left at 5 of 5, the next single failure would lock the name again.
  if (s.lockedUntil) s = Strikes{};  // the lock-out is over

  // The store keeps lock-outs in ms since 1970 and stamps in the journal's form.
  const WallMicros at = clock_.wallNow();
  const std::int64_t wall =
      std::chrono::floor<std::chrono::milliseconds>(std::chrono::microseconds(at)).count();
  const LockOutRule rule{config_.maxFailures,
                         std::chrono::duration_cast<std::chrono::milliseconds>(config_.lockFor)};
  auto checked = users_.attempt(name, secret, WriteJournal::timeText(at), wall, rule);
  const auto leftOf = [&](std::int64_t until) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::milliseconds(until - wall));
  };
  if (checked && checked->lockedOut) return lockedOut(name, leftOf(checked->lockedUntil));
  if (checked && checked->user) {
    strikes_.erase(name);
    // The sign-out of the person before is journaled while user_ still names them.
    if (user_) end(WriteJournal::kSignOut);
    user_ = name;
    level_ = checked->user->level;
    journal(WriteJournal::kSignIn, name, "OK");
    Outcome o;
    o.signedIn = true;
    o.level = level_;
    o.message = "Signed in as " + name;
    return o;
  }
  // Wrong, unknown or locked alike; a store that cannot be read counts too.
  Outcome o;
  o.message = kRefused;
  if (checked && checked->counted) {
    // From here `s` refers to an erased entry and must not be used.
    strikes_.erase(name);  // the store's count is every station's
    // `wall` is the time given to the store, so a later `lockedUntil` means that this failure
    // reached the limit.
    if (checked->lockedUntil > wall) o.lockedFor = leftOf(checked->lockedUntil);
  } else if (++s.count >= config_.maxFailures) {
    s.lockedUntil = now + config_.lockFor;
    o.lockedFor = config_.lockFor;
  }
  if (o.lockedFor) o.message += "; '" + name + "' locked for " + seconds(*o.lockedFor);
  journal(WriteJournal::kFailedSignIn, name,
          checked ? "wrong name or PIN" : "user store: " + checked.error().text());
  if (o.lockedFor) lockOutFor(name, *o.lockedFor);
  if (delay_) delay_(config_.failureCost);
  return o;
}

void SignIn::end(const char* action) {
  // A copy, because user() refers to the string that the reset destroys.
  const std::string who = user();
  user_.reset();
  level_ = 0;
  journal(action, who, "OK");
}

void SignIn::lockOutFor(const std::string& name, Clock::Duration d) {
  // A new lock-out of the same name replaces the earlier end, so its end is journaled once.
  lockOuts_[name] = clock_.now() + d;
  journal(WriteJournal::kLockOut, name, seconds(d));
}

int SignIn::checkLockOuts() {
  int ended = 0;
  const auto now = clock_.now();
  for (auto l = lockOuts_.begin(); l != lockOuts_.end();) {
    if (now < l->second) {
      ++l;
      continue;
    }
    journal(WriteJournal::kLockOutEnded, l->first, "OK");
    l = lockOuts_.erase(l);
    ++ended;
  }
  return ended;
}

void SignIn::signOut() {
  activity();
  if (user_) end(WriteJournal::kSignOut);
}

void SignIn::activity() {
  lastActivity_ = clock_.now();
}

std::optional<Clock::Duration> SignIn::idleLeft() const {
  if (!user_ || config_.idleLogout.count() <= 0) return std::nullopt;
  // Zero or negative once the time is over but checkIdle has not run yet: -10 s after 310 s of a
  // 300 s limit.
  return config_.idleLogout - (clock_.now() - lastActivity_);
}

bool SignIn::checkIdle() {
  if (!user_ || config_.idleLogout.count() <= 0) return false;
  if (clock_.now() - lastActivity_ < config_.idleLogout) return false;
  end(WriteJournal::kIdleSignOut);
  return true;
}

}  // namespace morvantis
