// The screenshot tour: every screen and dialog of the station, in each of
// the demo's languages at each panel width, after the demo line has run
// long enough to show what the station is for (an alarm raised, a minute
// and a half of history, link drops in the event list). The line runs on a
// clock the tour moves on, so a minute and a half take a second.
//
//   morvantis-screenshot-tour PROJECT OUT [LANG:WIDTH ...]
//
// writes OUT/LANG-WIDTH/NN-NAME.png (default: de, en, ar at 800, 1024,
// 1280) and fails when the line did not give the pictures their content.
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/trend_screen.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/station.h"
#include "hosts/hmi/station_events.h"
#include "hosts/hmi/station_sign_in.h"
#include "hosts/hmi/touch_dialog.h"
#include "project/project.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "tests/support/manual_clock.h"

namespace fs = std::filesystem;
using namespace morvantis;
using namespace morvantis::hmi;

namespace {

// Long enough for M3's overload to come and go and M1's to be raised
// (every 450 cycles, the machines a third apart), at the demo's pace.
constexpr int kCycles = 420;
constexpr auto kPace = std::chrono::milliseconds(200);

struct Look {
  std::string language;
  int width;
};

class Tour {
 public:
  Tour(const fs::path& project, const fs::path& out, Look look)
      : project_(project),
        out_(out / (look.language + "-" + std::to_string(look.width))),
        look_(look) {}

  // False, with the reason on standard error, when a picture lacks its content.
  bool run() {
    fs::create_directories(out_);
    // The demo's folder copied: its state (users, events) stays as built.
    std::random_device rd;
    work_ = fs::temp_directory_path() / ("morvantis-tour-" + std::to_string(rd()));
    fs::copy(project_.parent_path(), work_, fs::copy_options::recursive);
    const bool done = tour();
    station_.reset();
    std::error_code ec;
    fs::remove_all(work_, ec);
    return done;
  }

 private:
  bool fail(const std::string& why) {
    std::cerr << "morvantis-screenshot-tour: " << look_.language << " " << look_.width << ": "
              << why << "\n";
    return false;
  }

  bool tour() {
    auto load = loadProject((work_ / project_.filename()).string());
    if (!load) return fail(load.error().text());
    Project p = *load;
    p.language = look_.language;
    p.screenWidth = look_.width;
    p.pace = std::chrono::milliseconds(0);  // the tour cycles the line itself
    p.passwordLevel = 0;
    Station::Options o;
    o.errorLogPath = (work_ / "errors.log").string();
    o.modulePath = MORVANTIS_MODULE;
    auto created = Station::create(p, clock_, o);
    if (!created) return fail(created.error().text());
    station_ = std::move(*created);
    station_->show();
    settle();

    SimulatedPlc* plc = station_->simulatedPlc();
    if (!plc) return fail("the project's line is not the simulated one");
    for (int i = 0; i < kCycles; ++i) {
      plc->step();
      clock_.advance(kPace);
      station_->pump();
      if (i % 20 == 0) QApplication::processEvents();
    }
    settle();
    if (!station_->events() || station_->events()->unacknowledged() == 0)
      return fail("the line raised no alarm");

    shoot("panel");
    // A cam selected: its frame and help text.
    if (Element* cam = station_->panel()->element("PosBeschrIma", 1)) {
      click(*cam);
      shoot("cam-selected");
      click(*cam);
    }
    for (const std::string& id : station_->screenIds()) {
      if (!station_->showScreen(id)) return fail("screen " + id + " does not show");
      settle();
      // The trends of the minute and a half the line ran, as an operator
      // would choose them.
      if (auto* trends = dynamic_cast<TrendScreen*>(station_->shownScreen())) {
        click(&trends->key("range_1m"));
        clock_.advance(std::chrono::milliseconds(1));
      }
      shoot("screen-" + id);
      station_->showPanel();
      settle();
    }
    return dialogs();
  }

  bool dialogs() {
    // Sign-in with a refused PIN, then the demo's engineer (level 5) with
    // the demo PIN.
    StationSignIn* signIn = station_->signIn();
    const int panels = station_->panelsCreated();
    if (signIn) {
      click(&station_->view()->footer()->key(3));
      // The names are read, and each PIN checked, on the sign-in's checker.
      settleUntil([&] { return signIn->dialog() != nullptr; });
      SignInDialog* d = signIn->dialog();
      if (!d) return fail("key 3 opens no sign-in dialog");
      shoot("sign-in");
      d->chooseName(QStringLiteral("operator"));
      for (const char* k : {"9", "9", "9", "ok"}) d->pressKey(k);
      clock_.advance(std::chrono::seconds(3));
      settleUntil([&] { return !signIn->checking(); });
      if (!signIn->dialog()) return fail("a refused PIN closed the dialog");
      shoot("sign-in-refused");
      signIn->dialog()->chooseName(QStringLiteral("engineer"));
      for (const char* k : {"2", "4", "6", "8", "ok"}) signIn->dialog()->pressKey(k);
      settleUntil([&] { return !signIn->checking(); });
    } else {
      station_->setPasswordLevel(5);
    }
    for (int i = 0; i < 100 && station_->panelsCreated() == panels; ++i) settle();
    if (station_->panelsCreated() == panels) return fail("no panel of level 5");

    click(*station_->panel()->element("Sollwert", 1));
    InputMaskWidget* mask = station_->view()->inputMask();
    if (!mask->isVisible()) return fail("the keypad does not open");
    shoot("keypad");
    mask->pressKey("esc");
    settle();

    click(&station_->view()->footer()->key(4));
    click(*station_->panel()->element("Sollwert", 2));
    IniInputWidget* ini = station_->view()->iniInput();
    if (!ini->isVisible()) return fail("the limit dialog does not open");
    shoot("limits");
    ini->choose(IniInputWidget::Entry::Min);
    for (const char* k : {"3", "0", "0", "ok"}) ini->pressKey(k);
    settle();
    shoot("limits-refused");
    ini->pressKey("esc");
    settle();
    click(&station_->view()->footer()->key(4));

    // A set value the PLC did not take, its link down.
    SimulatedPlc* plc = station_->simulatedPlc();
    plc->setLinkDown(0, true);
    settle();
    click(*station_->panel()->element("Sollwert", 1));
    for (const char* k : {"1", "2", "3", "ok"}) station_->view()->inputMask()->pressKey(k);
    settle();
    click(&station_->view()->footer()->key(10));
    if (!shootBox("write-failed")) return fail("a write to a PLC offline tells nothing");
    plc->setLinkDown(0, false);
    settle();

    // A message (the print saved) and a question (closing the station).
    click(&station_->view()->footer()->key(8));
    if (!shootBox("message")) return fail("printing tells nothing");
    click(&station_->view()->footer()->key(11));
    if (!shootBox("question")) return fail("key 11 at level 5 asks nothing");

    // The countdown before idle sign-out.
    if (signIn) {
      clock_.advance(std::chrono::seconds(295));
      signIn->checkIdle();
      settle();
      if (!signIn->idleWarning()) return fail("no countdown before idle sign-out");
      shoot("idle-countdown");
    }
    return true;
  }

  // Shoots the box open now and closes it with its safe answer.
  bool shootBox(const std::string& name) {
    TouchDialog* box = nullptr;
    for (int i = 0; i < 100 && !box; ++i) {
      settle();
      box = station_->messages().box();
    }
    if (!box) return false;
    settle();
    shoot(name);
    box->reject();
    settle();
    return true;
  }

  void click(const Element& e) {
    QTest::mouseClick(station_->view(), Qt::LeftButton, {}, PanelView::pixels(e).center());
    settle();
  }
  void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    station_->pump();
    QApplication::processEvents();
  }
  // Settles until `done`, for what a worker hands back (at most 20 s).
  void settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      settle();
      QTest::qWait(5);
    }
  }

  // The station's window with the boxes over it, as the operator sees it.
  void shoot(const std::string& name) {
    if (Screen* screen = station_->shownScreen()) screen->refresh();
    QImage img = station_->grabPanel().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&img);
    const QPoint origin = station_->mapToGlobal(QPoint(0, 0));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != station_.get() && w->isVisible() && qobject_cast<QDialog*>(w))
        painter.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
    painter.end();
    const std::string number = std::to_string(++shots_);
    const std::string prefix = (number.size() < 2 ? "0" : "") + number + "-";
    const fs::path file = out_ / (prefix + name + ".png");
    if (!img.save(QString::fromStdString(file.string())))
      std::cerr << "morvantis-screenshot-tour: " << file.string() << " cannot be written\n";
  }

  fs::path project_, out_, work_;
  Look look_;
  testing::ManualClock clock_;
  std::unique_ptr<Station> station_;
  int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: morvantis-screenshot-tour PROJECT OUT [LANG:WIDTH ...]\n";
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("Lucida Sans Unicode"),
                             {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic"),
                              QStringLiteral("Noto Sans")});
  std::vector<Look> looks;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const auto colon = a.find(':');
    if (colon == std::string::npos) {
      std::cerr << "morvantis-screenshot-tour: " << a << ": LANG:WIDTH expected\n";
      return 2;
    }
    looks.push_back({a.substr(0, colon), std::atoi(a.c_str() + colon + 1)});
  }
  if (looks.empty())
    for (const char* l : {"de", "en", "ar"})
      for (int w : {800, 1024, 1280}) looks.push_back({l, w});
  const fs::path project = fs::absolute(argv[1]);
  int failed = 0;
  for (const Look& look : looks) {
    Tour tour(project, argv[2], look);
    if (!tour.run())
      ++failed;
    else
      std::cout << "morvantis-screenshot-tour: " << look.language << " " << look.width << " done\n";
  }
  return failed ? 1 : 0;
}
