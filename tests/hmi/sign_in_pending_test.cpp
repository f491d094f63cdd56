// A sign-in checked against a plant server that accepts and never answers:
// the window's thread keeps processing events the whole time, the dialog
// says it is checking, and the outcome (from the users as read last) comes
// back through the dispatcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <random>

#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/station_sign_in.h"
#include "plant/postgresql/plant_users.h"
#include "runtime/dispatcher.h"
#include "station/users/sqlite_user_store.h"
#include "station/users/users.h"
#include "tests/support/manual_clock.h"
#include "tests/support/silent_server.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;

class SignInPending : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("morvantis-pending-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    // The users as read from the plant before it stopped answering.
    auto copy = SqliteUserStore::open(PlantUserStore::copyPath(dir_.string()));
    ASSERT_TRUE(copy) << copy.error().text();
    ASSERT_TRUE(Users(**copy).add("setter", 3, "2468"));
    window_.resize(800, 600);
    window_.show();
    // The runtime's dispatcher, run on the window's thread as the station does.
    pump_.callOnTimeout([this] { dispatcher_.runPending(); });
    pump_.start(5);
  }
  void TearDown() override {
    signIn_.reset();
    fs::remove_all(dir_);
  }

  // Runs the window's events until `done`, counting the timer's ticks seen
  // while `during` held.
  bool runUntil(const std::function<bool()>& done, const std::function<bool()>& during = {}) {
    QTimer tick;
    tick.callOnTimeout([&] {
      if (during && during()) ++ticksDuring_;
    });
    tick.start(10);
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > 20000) return false;
      QTest::qWait(5);
    }
    return true;
  }

  fs::path dir_;
  morvantis::test::SilentServer server_;
  testing::ManualClock clock_;
  Dispatcher dispatcher_{clock_};
  QWidget window_;
  QTimer pump_;
  std::unique_ptr<StationSignIn> signIn_;
  int ticksDuring_ = 0;
};

TEST_F(SignInPending, TheWindowStaysResponsiveWhileTheServerNeverAnswers) {
  StationSignIn::Config c;
  c.plantDatabase = server_.conninfo();
  c.stateFolder = dir_.string();
  c.delay = [this](Clock::Duration d) { clock_.advance(d); };
  c.dispatcher = &dispatcher_;
  auto opened = StationSignIn::open(std::move(c), clock_, &window_);
  ASSERT_TRUE(opened) << opened.error().text();
  signIn_ = std::move(*opened);

  // The names are read on the checker: the server is tried first.
  signIn_->openDialog();
  EXPECT_EQ(signIn_->dialog(), nullptr);
  ASSERT_TRUE(
      runUntil([&] { return signIn_->dialog() != nullptr; }, [&] { return signIn_->checking(); }));
  EXPECT_GT(ticksDuring_, 0);
  EXPECT_GE(server_.accepted(), 1);
  SignInDialog* d = signIn_->dialog();
  EXPECT_EQ(d->message(), QStringLiteral("Plant database offline: the users as read last"));

  // Past the wait before the server is tried again: the check goes to it.
  clock_.advance(PlantUserStore::kRetryAfter + std::chrono::seconds(1));
  const int tried = server_.accepted();
  ticksDuring_ = 0;
  d->chooseName(QStringLiteral("setter"));
  for (QChar ch : QStringLiteral("2468")) QTest::mouseClick(d->button(QString(ch)), Qt::LeftButton);
  QTest::mouseClick(d->button("ok"), Qt::LeftButton);
  EXPECT_TRUE(signIn_->checking());
  EXPECT_EQ(d->message(), QStringLiteral("Checking…"));
  EXPECT_FALSE(signIn_->signedIn());
  ASSERT_TRUE(runUntil([&] { return !signIn_->checking(); }, [&] { return signIn_->checking(); }));
  EXPECT_GT(ticksDuring_, 0);
  EXPECT_GT(server_.accepted(), tried);
  EXPECT_TRUE(signIn_->signedIn());
  EXPECT_EQ(signIn_->user(), QStringLiteral("setter"));
  EXPECT_EQ(signIn_->dialog(), nullptr);
}

}  // namespace
}  // namespace morvantis::hmi::test
