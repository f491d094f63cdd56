/*
 * Runs a real station widget on a throwaway copy of the demo tree and drives it with synthetic
 * mouse clicks. SetUp makes the copy and starts a timer that dismisses modal boxes; start() loads
 * line.json from that copy, lets the test alter project and options, and leaves the shown station
 * in station_. The click, sign-in and picture helpers work on station_, so start() has to come
 * before them, while runHmi() needs just the copy and launches the program as a process of its
 * own.
 */
#include "station_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <random>

#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/touch_dialog.h"

namespace morvantis::hmi::test {

namespace fs = std::filesystem;

void StationTest::SetUp() {
  std::random_device rd;
  // The random suffix keeps test processes that run at the same time out of each other's folders.
  dir_ = fs::temp_directory_path() / ("morvantis-hmi-test-" + std::to_string(rd()));
  fs::copy(MORVANTIS_DEMO, dir_, fs::copy_options::recursive);
  // A message box would wait for an operator: note it and close it.
  closer_.setInterval(20);
  // A modal box runs an event loop of its own, and timers still fire inside it, so the box is
  // closed even while the test's own code is blocked. Its text is kept in messages_ for the test
  // to look at.
  QObject::connect(&closer_, &QTimer::timeout, [this] {
    if (auto* box = dynamic_cast<TouchDialog*>(QApplication::activeModalWidget())) {
      messages_ << box->text();
      box->accept();
    }
  });
  closer_.start();
}

void StationTest::TearDown() {
  // The station goes first, so that it no longer works in the folder when that is deleted.
  station_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void StationTest::start(const std::function<void(Project&)>& adjust,
                        const std::function<void(Station::Options&)>& options) {
  auto load = loadProject((dir_ / "line.json").string());
  ASSERT_TRUE(load) << load.error().text();
  Project p = *load;
  // These settings come before adjust runs, so a test that sets its own pace, drops or level wins.
  p.pace = std::chrono::milliseconds(0);
  p.linkDropEvery = 0;
  // As with --level 5: the demo's operator with every right, signed in or not.
  p.passwordLevel = 5;
  if (adjust) adjust(p);
  Station::Options o;
  o.modulePath = MORVANTIS_MODULE;
  o.errorLogPath = (dir_ / "errors.log").string();
  if (options) options(o);
  auto created = Station::create(p, *stationClock_, o);
  ASSERT_TRUE(created) << created.error().text();
  station_ = std::move(*created);
  station_->show();
  ASSERT_TRUE(station_->panel());
  QApplication::processEvents();
}

void StationTest::signIn(const char* name, const char* pin) {
  station_->showPanel();
  // Counted before the sign-in, so the last wait looks for a rise and not for a fixed number.
  const int panels = station_->panelsCreated();
  click(&station_->view()->footer()->key(3));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->dialog() != nullptr; }));
  SignInDialog* d = station_->signIn()->dialog();
  d->chooseName(QString::fromLatin1(name));
  for (const char* c = pin; *c; ++c) click(d->button(QString(QChar(*c))));
  click(d->button("ok"));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->signedIn(); }));
  // The level signed in makes the panel anew.
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() > panels; }));
}

Element& StationTest::element(const char* name, int index) {
  Element* e = station_->panel()->element(name, index);
  if (!e) throw std::runtime_error(std::string("no element ") + name);
  return *e;
}

void StationTest::click(const Element& e) {
  QTest::mouseClick(station_->view(), Qt::LeftButton, {}, centre(e));
  QApplication::processEvents();
}

void StationTest::click(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

StationTest::Run StationTest::runHmi(const QStringList& args) {
  QProcess hmi;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_STATE_HOME", QString::fromStdString((dir_ / "state").string()));
  hmi.setProcessEnvironment(env);
  hmi.start(QString::fromStdString(MORVANTIS_HMI),
            QStringList{QString::fromStdString((dir_ / "line.json").string())} + args);
  Run run;
  // After 60 s without an end, finished is false and the destructor of QProcess kills the program;
  // exitCode means something only when finished is true.
  run.finished = hmi.waitForFinished(60000);
  run.exitCode = hmi.exitCode();
  run.errors = hmi.readAllStandardError();
  return run;
}

QImage StationTest::shot() {
  QApplication::processEvents();
  // RGB32 has no transparency: pixel() returns opaque colours that compare equal to qRgb() values.
  QImage img = station_->grabPanel().convertToFormat(QImage::Format_RGB32);
  // MORVANTIS_HMI_TEST_SHOTS=DIR keeps every picture a test looked at.
  if (const char* keep = std::getenv("MORVANTIS_HMI_TEST_SHOTS")) {
    // The number runs on through all tests of the process, so two pictures of one test get
    // different names.
    static int n = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    img.save(QString::fromStdString(
        (fs::path(keep) / (std::string(info->name()) + "-" + std::to_string(++n) + ".png"))
            .string()));
  }
  return img;
}

bool StationTest::waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the time, so one that already holds returns at once. The two
  // seconds are real time, not clock_.
  while (!done()) {
    if (t.elapsed() > 2000) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace morvantis::hmi::test
