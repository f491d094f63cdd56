#include "northbound/web/web_sign_in.h"

#include <algorithm>

#include "station/users/users.h"

namespace morvantis::web {

// Made and used on the sign-in thread only.
struct WebSignIn::Checker {
  OpenUsers open;
  Clock& clock;
  SignIn::Config config;
  std::unique_ptr<UserStore> store;
  std::unique_ptr<Users> users;
  std::unique_ptr<SignIn> signIn;
  std::string error;  // why the store could not be opened

  SignIn::Outcome check(const std::string& name, const std::string& secret) {
    if (!signIn && error.empty()) {
      if (auto opened = open(); opened) {
        store = std::move(*opened);
        users = std::make_unique<Users>(*store);
        // No journal: the web journals each try with where it came from.
        signIn = std::make_unique<SignIn>(*users, clock, nullptr, config, nullptr);
      } else {
        error = opened.error().text();
      }
    }
    if (!signIn) {
      SignIn::Outcome o;
      o.message = std::string(SignIn::kRefused) + " (the users cannot be read: " + error + ")";
      return o;
    }
    SignIn::Outcome o = signIn->signIn(name, secret);
    // The web keeps its sessions itself; this SignIn is only the check.
    if (o.signedIn) signIn->signOut();
    return o;
  }
};

WebSignIn::WebSignIn(OpenUsers open, Clock& clock, SignIn::Config config)
    : checker_(std::make_shared<Checker>(Checker{std::move(open), clock, config, {}, {}, {}, {}})) {
}

WebSignIn::~WebSignIn() {
  // The store is the thread's: it closes there, before the thread ends.
  worker_.stop([c = checker_] { c->signIn.reset(), c->users.reset(), c->store.reset(); });
}

void WebSignIn::attempt(std::string name, std::string secret,
                        std::function<void(const SignIn::Outcome&)> done) {
  worker_.post([c = checker_, name = std::move(name), secret = std::move(secret),
                done = std::move(done)]() mutable {
    SignIn::Outcome o = c->check(name, secret);
    std::fill(secret.begin(), secret.end(), '\0');
    done(o);
  });
}

}  // namespace morvantis::web
