/*
 * Lets users sign in through a dialog, with the slow work kept off the screen's thread. Reading
 * the names and checking a password run as jobs on checker_, and their outcomes are posted back
 * through the dispatcher to showDialog() and decided(). While checking_ is set, signIn_ belongs to
 * the checker, so input, sign-out and the idle check leave it alone. A timer ticks once a second
 * for idle sign-out and its warning. Changes are told through onUser first, then onLevel.
 */
#include "hosts/hmi/station_sign_in.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <filesystem>
#include <thread>

#include "plant/plant_library.h"
#include "station/users/sqlite_user_store.h"

namespace morvantis::hmi {

namespace {

// The pause after a failure, on the checker's thread: the dialog's keys stay
// disabled until the outcome is back, so nobody types into an attempt
// being decided.
void pause(Clock::Duration d) {
  std::this_thread::sleep_for(d);
}

}  // namespace

// A plant database takes precedence over the users file. `offline` may be null, and is filled only
// for a plant database, so for a users file it stays as the caller passed it.
Result<std::unique_ptr<UserStore>> StationSignIn::openStore(const Config& config, Clock& clock,
                                                            std::function<bool()>* offline) {
  if (!config.plantDatabase.empty()) {
    PlantUsers users =
        MORVANTIS_TRY(loadPlantUsers(config.plantDatabase, config.stateFolder, clock));
    if (offline) *offline = std::move(users.offline);
    return std::move(users.store);
  }
  std::error_code ec;
  const auto folder = std::filesystem::path(config.usersFile).parent_path();
  // A bare name such as users.db has an empty parent path, and there is no folder to make. Trouble
  // with making one is not looked at here; it shows when the store opens.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  auto store = SqliteUserStore::open(config.usersFile);
  if (!store) return Error::in(config.usersFile, "the user store: " + store.error().text());
  return std::unique_ptr<UserStore>(std::move(*store));
}

Result<std::unique_ptr<StationSignIn>> StationSignIn::open(Config config, Clock& clock,
                                                           QWidget* window) {
  // Checked once here because openDialog() and attempt() post through it without a test.
  if (!config.dispatcher)
    return Error::of("sign-in needs the runtime's dispatcher for its outcomes");
  std::function<bool()> offline;
  std::unique_ptr<UserStore> store = MORVANTIS_TRY(openStore(config, clock, &offline));
  std::unique_ptr<StationSignIn> made(
      new StationSignIn(std::move(config), clock, window, std::move(store)));
  made->plantOffline_ = std::move(offline);
  return made;
}

// Built in order of use: users_ refers to *store_, and signIn_ to *users_. A config without a
// delay gets pause(), which blocks the thread it runs on.
StationSignIn::StationSignIn(Config config, Clock& clock, QWidget* window,
                             std::unique_ptr<UserStore> store)
    : config_(std::move(config)), clock_(clock), window_(window), store_(std::move(store)) {
  users_ = std::make_unique<Users>(*store_);
  SignIn::Config c;
  c.idleLogout = config_.idleLogout;
  signIn_ = std::make_unique<SignIn>(*users_, clock, config_.delay ? config_.delay : pause, c,
                                     config_.journal);
  // Installed on the application, so it sees events for all its objects; eventFilter() picks out
  // those of this window.
  qApp->installEventFilter(this);
  // Idle sign-out and the end of lock-outs, on the injected clock.
  connect(&idle_, &QTimer::timeout, this, [this] {
    checkIdle();
    checkLockOuts();
  });
  idle_.start(1000);
}

// The checker goes first, since its jobs use users_ and signIn_. qApp may already be null when the
// application ends before this object. Deleting a null dialog pointer does nothing.
StationSignIn::~StationSignIn() {
  checker_.reset();
  if (qApp) qApp->removeEventFilter(this);
  delete warning_.data();
  delete dialog_.data();
}

// Only counts input as activity and returns false, so the event goes on to its widget. window()
// gives the topmost ancestor, so window_ has to be a top-level widget to match.
bool StationSignIn::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == window_ && !checking_)
        signIn_->activity();
      break;
    default:
      break;
  }
  return false;
}

QString StationSignIn::say(const char* key, const char* fallback) const {
  return text ? text(key, fallback) : QString::fromUtf8(fallback);
}

void StationSignIn::openDialog() {
  // One dialog and one job at a time: a second touch while the names are being read is dropped.
  if (dialog_ || checking_) return;
  // The names come from the store, which may be a server slow to answer.
  checking_ = true;
  // The job carries a weak pointer to alive_, tested back on the dispatcher's side, so an outcome
  // that arrives after this object is gone is ignored. The offline state is asked right after the
  // read, so it fits the names just read.
  checker_->post([this, alive = std::weak_ptr<int>(alive_)] {
    auto all = users_->all();
    const bool offline = plantOffline_ && plantOffline_();
    config_.dispatcher->post([this, alive, all = std::move(all), offline] {
      if (alive.lock()) showDialog(all, offline);
    });
  });
}

void StationSignIn::showDialog(const Result<std::vector<User>>& all, bool offline) {
  checking_ = false;
  if (dialog_) return;
  QStringList names;
  if (all) {
    for (const User& u : *all) names << QString::fromStdString(u.name);
  }
  auto t = [this](const char* k, const char* f) { return say(k, f); };
  auto* d = new SignInDialog(names, t, window_);
  // An operator must tell a store that cannot be read from one without users.
  if (!all)
    d->showMessage(t("users_unreadable", "The users cannot be read:") + QLatin1Char(' ') +
                   QString::fromStdString(all.error().text()));
  else if (names.isEmpty())
    d->showMessage(t("no_users", "No users: add them with morvantis-users"));
  else if (offline)
    d->showMessage(t("users_offline", "Plant database offline: the users as read last"));
  d->onSubmit = [this](const QString& n, const QString& s) { attempt(n, s); };
  d->onCancel = [this] { closeDialog(); };
  // Sized first, because the centring below needs the final width: a dialog 400 wide in a window
  // of 1280 lands at x = 440.
  d->adjustSize();
  d->move((window_->width() - d->width()) / 2, (window_->height() - d->height()) / 2);
  d->show();
  d->raise();
  d->setFocus();
  dialog_ = d;
}

// Cancel reaches this from the dialog's own callback, so deletion waits for the event loop.
// Clearing dialog_ at once lets openDialog() make a new one meanwhile.
void StationSignIn::closeDialog() {
  if (dialog_) dialog_->deleteLater();
  dialog_ = nullptr;
}

void StationSignIn::attempt(const QString& name, const QString& secret) {
  if (checking_) return;
  checking_ = true;
  if (dialog_) {
    dialog_->setBusy(true);
    dialog_->showMessage(say("checking", "Checking…"));
  }
  // The secret is moved into the job as its own copy, and mutable lets the job overwrite that copy
  // after the check. The pause after a failure also passes here, on the checker.
  auto work = [this, name, s = secret.toStdString(), alive = std::weak_ptr<int>(alive_)]() mutable {
    SignIn::Outcome o = signIn_->signIn(name.toStdString(), s);
    std::fill(s.begin(), s.end(), '\0');
    auto back = [this, name, o, alive] {
      if (alive.lock()) decided(name, o);
    };
    config_.dispatcher->post(std::move(back));
  };
  checker_->post(std::move(work));
}

// Clearing checking_ comes first: it gives signIn_ back to this thread before the listeners run. A
// success counts even if the dialog has closed meanwhile; a refusal then has nowhere to be shown.
void StationSignIn::decided(const QString& name, const SignIn::Outcome& o) {
  checking_ = false;
  if (o.signedIn) {
    closeDialog();
    onUser();
    onLevel(o.level);
    return;
  }
  if (!dialog_) return;
  dialog_->setBusy(false);
  // SignIn's words in the station's language, its English as the fallback.
  auto t = [this](const char* k, const char* f) { return say(k, f); };
  // Rounded up, so 29.2 s reads as 30 and a lock with time left does not show 0.
  const auto secs = o.lockedFor ? std::chrono::ceil<std::chrono::seconds>(*o.lockedFor).count() : 0;
  QString m;
  // lockedOut means the name was locked already. Otherwise the attempt was refused, and lockedFor
  // is set if a lock now holds for the name.
  if (o.lockedOut) {
    m = t("locked_out", "Sign-in for '%1' locked for another %2 s").arg(name).arg(secs);
  } else {
    m = t("refused", SignIn::kRefused);
    if (o.lockedFor)
      m += QStringLiteral("; ") + t("locked_for", "'%1' locked for %2 s").arg(name).arg(secs);
  }
  if (o.lockedFor) {
    // wallNow() counts microseconds: divided by 1000 it gives the milliseconds Qt expects, to
    // which the rest of the lock is added, 30 s as 30000.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*o.lockedFor).count();
    m += QStringLiteral(" (%1 %2)")
             .arg(t("locked_until", "until"),
                  QDateTime::fromMSecsSinceEpoch(clock_.wallNow() / 1000 + ms)
                      .toString(QStringLiteral("HH:mm:ss")));
  }
  dialog_->showMessage(m);
}

void StationSignIn::signOut() {
  // Nobody is signed in while a check is under way.
  if (checking_) return;
  signIn_->signOut();
  onUser();
  onLevel(0);
}

// Returns true only when this call signed the user out.
bool StationSignIn::checkIdle() {
  // SignIn is the checker's while a name is checked.
  if (checking_) return false;
  // Were kIdleWarning 30 s and the idle time 300 s, 31 s left would show nothing and 30 s the
  // countdown. With an idle time of 30 s or less the warning would stand from the first moment, so
  // it is left out.
  const auto left = signIn_->idleLeft();
  // A countdown only where the idle time is longer than it.
  if (left && *left > Clock::Duration::zero() && *left <= kIdleWarning &&
      config_.idleLogout > kIdleWarning)
    warn(*left);
  else
    closeWarning();
  if (!signIn_->checkIdle()) return false;
  // Time may run out between idleLeft() and checkIdle(), with the warning just shown; it must not
  // outlast the sign-out.
  closeWarning();
  onIdleSignOut();
  onUser();
  onLevel(0);
  return true;
}

void StationSignIn::warn(Clock::Duration left) {
  const auto secs = std::chrono::ceil<std::chrono::seconds>(left).count();
  const QString said = say("idle_warning", "Signing out in %1 s for idle time").arg(secs);
  // Called each second of the countdown: a warning already open only gets the new number.
  if (warning_) {
    warning_->setText(said);
    return;
  }
  auto* w = new TouchDialog(TouchDialog::Kind::Warning, say("sign_in", "Sign in"), said, window_);
  w->setKeys(say("stay_signed_in", "Stay signed in"));
  w->setAttribute(Qt::WA_DeleteOnClose);
  // Touched away: the user is there.
  connect(w, &QDialog::finished, this, [this] { signIn_->activity(); });
  warning_ = w;
  w->show();
  w->raise();
}

// Disconnected before close(), because closing emits finished, which would count as activity and
// start the idle time again though nobody touched the screen.
void StationSignIn::closeWarning() {
  if (!warning_) return;
  TouchDialog* w = warning_;
  warning_ = nullptr;
  w->disconnect(this);
  w->close();
}

}  // namespace morvantis::hmi
