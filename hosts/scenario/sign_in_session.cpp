/*
 * Keeps the signed-in user of a scenario run and carries it over to the panel: the two commands
 * act on the SignIn of the driver's session and write the resulting level into the host's store.
 */
#include "hosts/scenario/sign_in_session.h"

#include "plant/user_store_choice.h"

#include "hosts/scenario/driver.h"
#include "panel/names.h"

namespace morvantis::scenario {

// The members are initialised in their declared order, which has to stay: users_ is built from
// store_, and signIn_ from users_ and clock_. The pause SignIn asks for only advances clock_, so
// nobody waits.
SignInSession::SignInSession(std::unique_ptr<UserStore> store, WallMicros wallAtStart)
    : store_(std::move(store)),
      users_(*store_),
      clock_(wallAtStart),
      signIn_(
          users_, clock_, [this](Clock::Duration d) { clock_.advance(d); }, SignIn::Config{},
          nullptr) {}

Result<std::unique_ptr<SignInSession>> SignInSession::open(const std::string& users, Clock& clock) {
  auto store = MORVANTIS_TRY(openUserStore(users));
  return std::unique_ptr<SignInSession>(new SignInSession(std::move(store), clock.wallNow()));
}

namespace {

SignIn& session(Driver& d, int line, const char* command) {
  if (!d.signInSession())
    throw ScriptError(line, std::string(command) + " needs the driver's --users FILE");
  return d.signInSession()->signIn();
}

}  // namespace

Action signInCommand(LineParser& p, PanelUse&) {
  std::string name = p.string("user name");
  std::string secret = p.string("PIN or password");
  return [name, secret](Driver& d, int line) {
    SignIn& s = session(d, line, "signin");
    const SignIn::Outcome o = s.signIn(name, secret);
    if (!o.signedIn) {
      // A refusal is an ordinary result: it is printed, not thrown, and the panel's password level
      // stays as it was.
      d.say("refused signin \"" + name + "\": " + o.message);
      return;
    }
    // As the station does: the user's level becomes the panel's password level.
    d.host().store().set(names::kPasswort, Value::integer(static_cast<std::int16_t>(o.level)));
    d.say("signed in \"" + name + "\" level " + std::to_string(o.level));
  };
}

Action signOutCommand(LineParser&, PanelUse&) {
  return [](Driver& d, int line) {
    SignIn& s = session(d, line, "signout");
    // Read before signing out, for the message below.
    const std::string who = s.user();
    s.signOut();
    d.host().store().set(names::kPasswort, Value::integer(0));
    d.say(who.empty() ? "signed out (nobody was signed in)" : "signed out \"" + who + "\"");
  };
}

}  // namespace morvantis::scenario
