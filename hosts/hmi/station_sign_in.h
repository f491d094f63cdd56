#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/touch_dialog.h"
#include "platform/hook.h"
#include "platform/result.h"
#include "runtime/dispatcher.h"
#include "runtime/serial_worker.h"
#include "station/signin/sign_in.h"

namespace morvantis {
class UserStore;
class WriteJournal;
}  // namespace morvantis

namespace morvantis::hmi {

// Who is signed in at the station: the user store, SignIn, the dialog over
// the station window, and idle sign-out. Every touch or key anywhere in the
// window counts as activity. A name and PIN are checked on a worker (the
// store may be a plant server that is slow to answer or never does); the
// dialog says it is checking and the window stays responsive until the
// outcome is posted back through the dispatcher.
class StationSignIn : public QObject {
 public:
  struct Config {
    std::string usersFile;
    // A plant database's connection string: the users are the plant's, and
    // their last copy is kept in `stateFolder` for when it is down; the file
    // above is then not used.
    std::string plantDatabase;
    std::string stateFolder;
    std::chrono::seconds idleLogout{300};
    SignIn::Delay delay;  // none: a real wait, on the checker
    WriteJournal* journal = nullptr;
    // Where the check's outcome is posted back to the window's thread; required.
    Dispatcher* dispatcher = nullptr;
  };

  // Sign-in and its lock-outs on `clock`.
  static Result<std::unique_ptr<StationSignIn>> open(Config config, Clock& clock, QWidget* window);
  // The user store `config` names, as the station opens it; `offline` (if
  // given) tells, for the plant's users, whether it answers from its copy.
  // Any thread: the web view opens one of its own on its sign-in thread.
  static Result<std::unique_ptr<UserStore>> openStore(const Config& config, Clock& clock,
                                                      std::function<bool()>* offline = nullptr);
  ~StationSignIn() override;

  // A good sign-in's level, and 0 at every sign-out.
  Hook<int /*level*/> onLevel;
  // The signed-in user changed (the header shows them).
  Hook<> onUser;
  // Idle sign-out is about to sign the user out: the station may tell what
  // that drops. Heard before onUser and onLevel.
  Hook<> onIdleSignOut;
  // The warning shown this long before idle sign-out.
  static constexpr std::chrono::seconds kIdleWarning{10};
  std::function<QString(const char*, const char*)> text;

  // Nobody is signed in while a name is being checked (the dialog is open).
  bool signedIn() const { return !checking_ && signIn_->signedIn(); }
  QString user() const { return checking_ ? QString() : QString::fromStdString(signIn_->user()); }
  // Footer key 3 while nobody is signed in: the dialog shows once the
  // names are read, on the checker.
  void openDialog();
  SignInDialog* dialog() const { return dialog_; }
  void signOut();
  // What the idle timer calls, on the injected clock: warns in the last
  // seconds, signs out at the end; true when it signed out.
  bool checkIdle();
  // The countdown before idle sign-out, while it is shown.
  TouchDialog* idleWarning() const { return warning_; }
  // Lock-outs whose time is over end, each journalled; none while a check
  // is under way (SignIn is the checker's then).
  int checkLockOuts() { return checking_ ? 0 : signIn_->checkLockOuts(); }
  // Whether a name and PIN are being checked now.
  bool checking() const { return checking_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StationSignIn(Config config, Clock& clock, QWidget* window, std::unique_ptr<UserStore> store);
  void attempt(const QString& name, const QString& secret);
  void decided(const QString& name, const SignIn::Outcome& o);
  void showDialog(const Result<std::vector<User>>& all, bool offline);
  // A text in the station's language, `fallback` without one.
  QString say(const char* key, const char* fallback) const;
  void closeDialog();
  void warn(Clock::Duration left);
  void closeWarning();

  Config config_;
  Clock& clock_;
  QWidget* window_;
  std::unique_ptr<UserStore> store_;
  // Whether store_, when the users are the plant's, answers from its copy.
  std::function<bool()> plantOffline_;
  std::unique_ptr<Users> users_;
  std::unique_ptr<SignIn> signIn_;
  QPointer<SignInDialog> dialog_;
  QPointer<TouchDialog> warning_;
  QTimer idle_;
  // SignIn is the checker's alone while checking_.
  bool checking_ = false;
  // Outcomes posted after this object went are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Last: it ends, the check under way done, before what it uses goes.
  std::unique_ptr<SerialWorker> checker_ = std::make_unique<SerialWorker>();
};

}  // namespace morvantis::hmi
