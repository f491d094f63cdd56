// Sign-in at the station: the demo's user store copied (a real SQLite file,
// real Argon2id hashes), a clock the test moves and failures' pauses on it.
#include <QApplication>
#include <QPushButton>
#include <map>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/touch_dialog.h"
#include "hosts/hmi/touch_size.h"
#include "panel/names.h"
#include "station/audit/write_journal.h"
#include "station_fixture.h"
#include "tests/support/manual_clock.h"

namespace morvantis::hmi::test {
namespace {

using std::chrono::seconds;

class StationSignInTest : public StationTest {
 protected:
  // The demo station signed out, on the test's clock; failures' pauses
  // pass on it too.
  void startSignedOut(int idle = 300) {
    Station::Options o;
    o.modulePath = MORVANTIS_MODULE;
    o.errorLogPath = (dir_ / "errors.log").string();
    o.signInDelay = [this](Clock::Duration d) {
      pauses_.push_back(d);
      clock_.advance(d);
    };
    auto load = loadProject((dir_ / "line.json").string());
    ASSERT_TRUE(load) << load.error().text();
    Project p = *load;
    p.pace = std::chrono::milliseconds(0);
    p.linkDropEvery = 0;
    p.language = "en";  // the texts checked below
    ASSERT_TRUE(p.signIn);
    p.signIn->idleLogout = seconds(idle);
    p.journalFile = (dir_ / "journal.db").string();
    auto created = Station::create(p, clock_, o);
    ASSERT_TRUE(created) << created.error().text();
    station_ = std::move(*created);
    station_->show();
    QApplication::processEvents();
    ASSERT_TRUE(station_->signIn());
  }
  // Footer key 3 and what it opens.
  SignInDialog* openDialog() {
    click(&station_->view()->footer()->key(3));
    waitFor([&] { return station_->signIn()->dialog() != nullptr; });
    return station_->signIn()->dialog();
  }
  void type(SignInDialog* d, const char* name, const QString& pin) {
    d->chooseName(QString::fromLatin1(name));
    for (QChar c : pin) click(d->button(QString(c)));
    click(d->button("ok"));
    // Checked on a worker; its outcome comes back through the dispatcher.
    waitFor([&] { return !station_->signIn()->checking(); });
  }
  // The journal's sign-in rows: action and user.
  std::vector<std::pair<std::string, std::string>> signIns() {
    std::vector<std::pair<std::string, std::string>> out;
    auto rows = station_->host().journal()->rows();
    EXPECT_TRUE(rows) << rows.error().text();
    for (const auto& r : *rows)
      if (r.entry.action != WriteJournal::kWrite) out.emplace_back(r.entry.action, r.entry.user);
    return out;
  }
  int level() { return station_->host().store().held(names::kPasswort).toInt32(); }

  std::vector<Clock::Duration> pauses_;
};

// The demo PIN of demo/users.txt.
const QString kPin = QStringLiteral("2468");

TEST_F(StationSignInTest, TheRightPinSetsTheLevelAndMakesThePanelAnewAWrongOneDoesNot) {
  startSignedOut();
  EXPECT_EQ(level(), 0);
  EXPECT_FALSE(station_->signIn()->signedIn());

  SignInDialog* d = openDialog();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->nameButton("setter"));
  // Both later counts are measured from here: a refused PIN adds none, the sign-in adds one and
  // the sign-out a second.
  const int panels = station_->panelsCreated();
  type(d, "setter", "1357");
  // Only the beginning is compared, since the message may go on after the refusal.
  EXPECT_EQ(d->message().toStdString().rfind(SignIn::kRefused, 0), 0u)
      << d->message().toStdString();
  EXPECT_EQ(pauses_.size(), 1u);
  EXPECT_GE(pauses_.front(), seconds(1));
  EXPECT_EQ(level(), 0);
  EXPECT_EQ(station_->panelsCreated(), panels);

  type(d, "setter", kPin);
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == panels + 1; }));
  EXPECT_EQ(level(), 3);
  EXPECT_EQ(station_->signIn()->dialog(), nullptr);
  EXPECT_EQ(station_->view()->header()->user(), "setter");

  // Key 3 signed in: signed out, level 0, panel made anew.
  click(&station_->view()->footer()->key(3));
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == panels + 2; }));
  EXPECT_EQ(level(), 0);
  EXPECT_TRUE(station_->view()->header()->user().isEmpty());
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // The journal keeps the order of events, and the failed try is recorded under the name that was
  // chosen, although nobody was signed in.
  EXPECT_EQ(signIns(), (Rows{{WriteJournal::kFailedSignIn, "setter"},
                             {WriteJournal::kSignIn, "setter"},
                             {WriteJournal::kSignOut, "setter"}}));
}

// Where each key of the pad stands in the station's window.
std::map<QString, QRect> keyPlaces(SignInDialog* d, QWidget* window) {
  std::map<QString, QRect> out;
  for (const auto& row : NumericKeypad::pinRows())
    for (const QString& k : row) {
      QPushButton* b = d->button(k);
      out[k] = QRect(b->mapTo(window, QPoint(0, 0)), b->size());
    }
  return out;
}

// A refusal's message, one line or three, and its going on the next digit
// move no key: a PIN typed where the keys were seen lands where it was meant.
TEST_F(StationSignInTest, ARefusalMovesNoKeyOfThePad) {
  startSignedOut();
  SignInDialog* d = openDialog();
  ASSERT_TRUE(d);
  QApplication::processEvents();
  const auto before = keyPlaces(d, station_.get());
  for (const QString& message :
       {QString(), QStringLiteral("refused"),
        QStringLiteral("A refusal long enough to need a second and a third line in the "
                       "dialog, as a lock-out with its time does in German or Arabic")}) {
    SCOPED_TRACE(message.toStdString());
    d->showMessage(message);
    QApplication::processEvents();
    EXPECT_EQ(keyPlaces(d, station_.get()), before);
  }
  type(d, "setter", "1357");  // refused for real
  QApplication::processEvents();
  EXPECT_FALSE(d->message().isEmpty());
  EXPECT_EQ(keyPlaces(d, station_.get()), before);
  // Every key of the pad at least a touch target of the station's width.
  for (const auto& [k, r] : before) {
    SCOPED_TRACE(k.toStdString());
    EXPECT_GE(std::min(r.width(), r.height()), touchTarget(station_.get()));
  }
}

TEST_F(StationSignInTest, TheSixthTryInsideAMinuteIsRefusedEvenWithTheRightPin) {
  startSignedOut();

  SignInDialog* d = openDialog();
  ASSERT_TRUE(d);
  for (int i = 0; i < 5; ++i) type(d, "operator", "0000");
  // The fifth wrong PIN already names the time until which the user is locked. The right PIN that
  // follows is refused without being let in, and the level stays 0.
  EXPECT_NE(d->message().indexOf("until"), -1) << d->message().toStdString();
  type(d, "operator", kPin);
  EXPECT_EQ(level(), 0);
  EXPECT_NE(d->message().indexOf("locked"), -1) << d->message().toStdString();
  EXPECT_NE(d->message().indexOf("until"), -1) << d->message().toStdString();

  // After the minute the right PIN is taken.
  clock_.advance(seconds(60));
  type(d, "operator", kPin);
  ASSERT_TRUE(waitFor([&] { return level() == 1; }));
}

TEST_F(StationSignInTest, IdleSignOutAfterTheConfiguredTimeWithoutATouch) {
  startSignedOut();

  type(openDialog(), "engineer", kPin);
  ASSERT_TRUE(waitFor([&] { return level() == 5; }));

  // A touch on the panel starts the idle time again.
  clock_.advance(seconds(299));
  click(element("Sollwert", 1));
  clock_.advance(seconds(2));
  EXPECT_FALSE(station_->signIn()->checkIdle());
  EXPECT_EQ(level(), 5);

  clock_.advance(seconds(300));
  EXPECT_TRUE(station_->signIn()->checkIdle());
  ASSERT_TRUE(waitFor([&] { return level() == 0; }));
  EXPECT_FALSE(station_->signIn()->signedIn());
  // The idle sign-out is the newest row, with an action of its own that tells it from a sign-out
  // by key 3.
  const auto last = signIns().back();
  EXPECT_EQ(last.first, WriteJournal::kIdleSignOut);
  EXPECT_EQ(last.second, "engineer");
}

// Key 3 says what a touch does: sign in while nobody is, sign out while
// someone is; key 11 says it closes the station where it does.
TEST_F(StationSignInTest, KeysThreeAndElevenSayWhatTheyDo) {
  startSignedOut();
  auto caption = [&](int k) { return station_->view()->footer()->key(k).text().toStdString(); };
  EXPECT_EQ(caption(3), "Sign in");
  type(openDialog(), "engineer", kPin);
  ASSERT_TRUE(waitFor([&] { return level() == 5; }));
  // The panel at the new level follows the outcome posted back.
  ASSERT_TRUE(waitFor([&] { return station_->mayQuit(); }));
  EXPECT_EQ(caption(3), "Sign out");
  EXPECT_EQ(caption(11), "Close the station");
  // With a change pending, key 11 cancels it: the panel's caption.
  click(element("Sollwert", 1));
  InputMaskWidget* mask = station_->view()->inputMask();
  for (const char* k : {"7", "ok"}) click(mask->button(k));
  ASSERT_TRUE(station_->changePending());
  EXPECT_NE(caption(11), "Close the station");
  click(&station_->view()->footer()->key(11));  // cancelled
  ASSERT_TRUE(waitFor([&] { return !station_->changePending(); }));
  EXPECT_EQ(caption(11), "Close the station");
  click(&station_->view()->footer()->key(3));
  // Once the panel of level 0 stands.
  EXPECT_TRUE(waitFor([&] { return caption(3) == "Sign in"; })) << caption(3);
}

// Ten seconds before idle sign-out a countdown asks; a touch on it keeps the
// user; without one the user goes and is told what was dropped.
TEST_F(StationSignInTest, IdleSignOutWarnsFirstAndTellsWhatItDropped) {
  startSignedOut();
  type(openDialog(), "engineer", kPin);
  ASSERT_TRUE(waitFor([&] { return level() == 5; }));

  clock_.advance(seconds(289));
  EXPECT_FALSE(station_->signIn()->checkIdle());
  EXPECT_EQ(station_->signIn()->idleWarning(), nullptr);
  clock_.advance(seconds(2));
  EXPECT_FALSE(station_->signIn()->checkIdle());
  TouchDialog* w = station_->signIn()->idleWarning();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->text().contains(QStringLiteral("9 s"))) << w->text().toStdString();
  clock_.advance(seconds(4));
  EXPECT_FALSE(station_->signIn()->checkIdle());
  EXPECT_TRUE(w->text().contains(QStringLiteral("5 s"))) << w->text().toStdString();
  for (QPushButton* k : w->keys()) EXPECT_GE(k->height(), touchTarget(station_.get()));
  click(w->okKey());  // touched away
  EXPECT_FALSE(station_->signIn()->checkIdle());
  EXPECT_EQ(station_->signIn()->idleWarning(), nullptr);
  EXPECT_EQ(level(), 5);

  // A value typed and not sent, then no touch.
  click(element("Sollwert", 1));
  InputMaskWidget* mask = station_->view()->inputMask();
  for (const char* k : {"4", "2", "ok"}) click(mask->button(k));
  ASSERT_TRUE(station_->changePending());
  messages_.clear();
  clock_.advance(seconds(300));
  EXPECT_TRUE(station_->signIn()->checkIdle());
  ASSERT_TRUE(waitFor([&] { return level() == 0; }));
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  const std::string told = messages_.join("|").toStdString();
  EXPECT_NE(told.find("Signed out after idle time"), std::string::npos) << told;
  EXPECT_NE(told.find("= 42"), std::string::npos) << told;
}

// The lock-out after five refusals and its end are rows of their own.
TEST_F(StationSignInTest, TheLockOutAndItsEndAreJournalled) {
  startSignedOut();
  SignInDialog* d = openDialog();
  ASSERT_TRUE(d);
  for (int i = 0; i < 5; ++i) type(d, "operator", "0000");
  auto has = [&](const char* action) {
    for (const auto& r : signIns())
      if (r.first == action && r.second == "operator") return true;
    return false;
  };
  EXPECT_TRUE(has(WriteJournal::kLockOut));
  EXPECT_EQ(station_->signIn()->checkLockOuts(), 0);
  EXPECT_FALSE(has(WriteJournal::kLockOutEnded));
  clock_.advance(seconds(60));
  EXPECT_EQ(station_->signIn()->checkLockOuts(), 1);
  EXPECT_TRUE(has(WriteJournal::kLockOutEnded));
}

}  // namespace
}  // namespace morvantis::hmi::test
