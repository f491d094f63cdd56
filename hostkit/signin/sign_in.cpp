/*
 * Decides who is signed in and at which level, counting failed tries for each name and locking a
 * name that fails too often. Outcomes go to the journal if there is one. Calls to signIn, signOut
 * and activity restart the idle time that checkIdle measures, so checkIdle has to be called
 * repeatedly for an idle sign-out to happen.
 */
#include "hostkit/signin/sign_in.h"

#include <cstdio>

#include "hostkit/audit/write_journal.h"

namespace morvantis {

namespace {

// Rounded up, so 1.2 s left reads "2 s" and a running lock never reads "0 s".
std::string seconds(Clock::Duration d) {
  const auto s = std::chrono::ceil<std::chrono::seconds>(d).count();
  return std::to_string(s) + " s";
}

}  // namespace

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
  e.time = WriteJournal::now();
  e.action = action;
  e.user = user;
  e.passwordLevel = std::to_string(level());
  e.result = result;
  e.station = journal_->station();
  journal_->setUser(user_.value_or(""));
  // A row that cannot be written is the journal's to report; sign-in goes on.
  (void)journal_->append(e);
}

SignIn::Outcome SignIn::signIn(const std::string& name, const std::string& secret) {
  activity();
  // Names the store does not know get a count too. The reference must not be used once the entry
  // is erased below.
  Strikes& s = strikes_[name];
  const auto now = clock_.now();
  // During a lock the secret is not even checked: the right one is refused as well, and the try
  // neither counts nor extends the lock.
  if (s.lockedUntil && now < *s.lockedUntil) {
    Outcome o;
    o.lockedFor = *s.lockedUntil - now;
    o.message = "Sign-in for '" + name + "' locked for another " + seconds(*o.lockedFor);
    journal(WriteJournal::kFailedSignIn, name, "locked out");
    if (delay_) delay_(config_.failureCost);
    return o;
  }
  if (s.lockedUntil) s = Strikes{};  // the lock-out is over

  // The outer result says whether the store could be read, the inner one whether name and secret
  // were accepted.
  auto checked = users_.verify(name, secret, WriteJournal::now());
  if (checked && *checked) {
    strikes_.erase(name);
    // The previous user's sign-out is journaled before user_ is overwritten; end would otherwise
    // clear the new user.
    if (user_) end(WriteJournal::kSignOut);
    user_ = name;
    level_ = (*checked)->level;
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
  // With maxFailures 3 the third failure locks the name.
  if (++s.count >= config_.maxFailures) {
    s.lockedUntil = now + config_.lockFor;
    o.lockedFor = config_.lockFor;
    o.message += "; '" + name + "' locked for " + seconds(config_.lockFor);
  }
  journal(WriteJournal::kFailedSignIn, name,
          checked ? "wrong name or PIN" : "user store: " + checked.error().text());
  if (delay_) delay_(config_.failureCost);
  return o;
}

// The name is copied first, because user() refers into user_, which is reset next.
void SignIn::end(const char* action) {
  const std::string who = user();
  user_.reset();
  level_ = 0;
  journal(action, who, "OK");
}

void SignIn::signOut() {
  activity();
  if (user_) end(WriteJournal::kSignOut);
}

void SignIn::activity() {
  lastActivity_ = clock_.now();
}

bool SignIn::checkIdle() {
  // An idleLogout of zero or less switches the idle sign-out off.
  if (!user_ || config_.idleLogout.count() <= 0) return false;
  if (clock_.now() - lastActivity_ < config_.idleLogout) return false;
  end(WriteJournal::kIdleSignOut);
  return true;
}

}  // namespace morvantis
