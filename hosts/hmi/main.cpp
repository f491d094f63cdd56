// morvantis-hmi: the operator station with the Morvantis panel.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <string.h>
#include <unistd.h>

#include "project/project.h"
#include "project/station_check.h"
#include "hosts/hmi/error_log.h"
#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/station.h"
#include "hosts/hmi/stop_signals.h"
#include "platform/command_line.h"
#include "runtime/channels/simulated/simulated_plc.h"

namespace {

using morvantis::CommandLine;
using morvantis::Error;
using morvantis::Result;

// The options are spelled out here and registered again in commandLine(). Neither list is derived
// from the other, so an option added or renamed there needs the same change here.
const char* kUsage =
    "usage: morvantis-hmi [PROJECT] [--width 800|1024|1280] [--machine N] [--level N]\n"
    "                     [--language CODE] [--fullscreen] [--screen ID] [--screenshot FILE]\n"
    "                     [--screenshots DIR] [--count N] [--interval MS] [--module PATH]\n"
    "       morvantis-hmi --check [PROJECT]\n";

const char* kAbout =
    "Runs the operator station with the Morvantis panel for PROJECT, a project file\n"
    "(default: the demo line).\n";

// This text describes behaviour coded in headless(), sizeVncPlatform() and main(). Change it
// together with them.
const char* kEnvironment =
    "Environment:\n"
    "  QT_QPA_PLATFORM   Qt's platform: xcb or wayland on a desktop, eglfs or linuxfb\n"
    "                    on a panel PC without one, offscreen (nothing shown); vnc\n"
    "                    listens on every interface without a password: use\n"
    "                    scripts/remote-view.sh (loopback, password file) instead\n"
    "  DISPLAY, WAYLAND_DISPLAY\n"
    "                    the desktop; without them and without QT_QPA_PLATFORM the\n"
    "                    station runs offscreen and writes screenshots\n"
    "  XDG_STATE_HOME    state folder: errors.log and screenshots go to\n"
    "                    $XDG_STATE_HOME/morvantis/ (default ~/.local/state/morvantis/)\n"
    "\n"
    "Ctrl+Q in the window, Ctrl+C in the terminal or SIGTERM (kill PID, systemctl stop\n"
    "morvantis-station@NAME) ends the station: the panel shuts down, its files are closed.\n";

// Judges by the environment alone whether a display can be expected. A variable set to an empty
// string counts as unset. A given QT_QPA_PLATFORM settles the matter first: with linuxfb and no
// DISPLAY the answer is still false.
bool headless() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && *qpa) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(w && *w);
}

// The panel's height at each of its widths.
int panelHeight(int width) {
  // Any width besides 800 and 1024 gets the height 1024, the one that belongs to 1280.
  return width == 800 ? 600 : width == 1024 ? 768 : 1024;
}

// Qt's VNC platform serves 1024x768 unless told: the panel would be cut off.
void sizeVncPlatform(int width) {
  // This has to run before the QApplication is constructed, because Qt reads QT_QPA_PLATFORM then
  // and a later change has no effect.
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  std::string platform = qpa ? qpa : "";
  // rfind at position 0 is a prefix test: "vnc" and "vnc:port=5901" go on, while "xcb" or an unset
  // variable leaves the environment untouched.
  if (platform != "vnc" && platform.rfind("vnc:", 0) != 0) return;
  // A size given by the user stays. Otherwise, at width 800, "vnc" becomes "vnc:size=800x600" and
  // "vnc:port=5901" becomes "vnc:port=5901:size=800x600".
  if (platform.find("size=") == std::string::npos)
    platform += ":size=" + std::to_string(width) + "x" + std::to_string(panelHeight(width));
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  std::cerr << "morvantis-hmi: warning: Qt's VNC platform (" << platform
            << ") listens on every network interface and asks no password; for a remote "
               "view use scripts/remote-view.sh (127.0.0.1 only, password file) through an SSH "
               "tunnel\n";
}

// The folder of the running program.
std::filesystem::path programFolder() {
  // The link names the running binary, so the result does not depend on the working directory or
  // on how the program was called. If it cannot be read, "." makes the paths built from it start
  // at the working directory.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

// The demo line of a build tree, else of an installation.
std::string defaultProject() {
  auto folder = programFolder();
  auto built = folder / ".." / "demo" / "line.json";
  std::error_code ec;
  // lexically_normal folds the ".." as text only: a program in /opt/m/bin looks for
  // /opt/m/demo/line.json. The installed path below is returned without testing that it exists.
  if (std::filesystem::exists(built, ec)) return built.lexically_normal().string();
  return (folder / ".." / "share" / "morvantis" / "demo" / "line.json").lexically_normal().string();
}

// The defaults double as "not given": an empty string, width 0 and machine 0 leave the project's
// own value in force. The level needs -1 for that, since 0 is a valid level. count and interval
// are used as they stand.
struct Arguments {
  std::string project, screenshot, screenshots, module, language, screen;
  int width = 0, machine = 0, level = -1, count = 10, interval = 1000;
  bool fullscreen = false, check = false;
};

// An option's whole number within [lo, hi], else `expected` as its mistake.
CommandLine::Reader number(int& into, int lo, int hi, std::string expected) {
  // `into` is captured by reference, so the target must live until parsing is over. It is written
  // only after every test has passed, so a refused value leaves the default in place.
  return [&into, lo, hi, expected](const std::vector<std::string>& v) -> Result<void> {
    char* end = nullptr;
    long n = std::strtol(v[0].c_str(), &end, 10);
    // strtol returns 0 for an empty string with *end already at the terminator, which a range
    // starting at 0 would accept, hence the separate test. *end refuses trailing text such as
    // "5x". A number too large for long is clamped to its limit and so fails the range test.
    if (v[0].empty() || *end || n < lo || n > hi) return Error::of(expected);
    into = static_cast<int>(n);
    return {};
  };
}

// The readers registered here write straight into `a`, which therefore has to outlive the returned
// object. main() keeps it for the whole run.
CommandLine commandLine(Arguments& a) {
  CommandLine cli("morvantis-hmi", kUsage);
  cli.about(kAbout).epilogue(kEnvironment);
  cli.option({"--width",
              {"800|1024|1280"},
              "screen width, instead of the project's",
              [&a](const std::vector<std::string>& v) -> Result<void> {
                // The comparison is on text, so "0800" or "+800" is refused, and stoi below meets
                // only these three strings and cannot throw.
                if (v[0] != "800" && v[0] != "1024" && v[0] != "1280")
                  return Error::of("800, 1024 or 1280 expected");
                a.width = std::stoi(v[0]);
                return {};
              }});
  // The project is not loaded yet at this point, so only the lower bound means something here.
  // main() compares the number with the project's machine count later.
  cli.option({"--machine",
              {"N"},
              "machine selected at start (1 to the project's count)",
              number(a.machine, 1, 32767, "a machine number from 1 expected")});
  cli.option({"--level",
              {"N"},
              "password level at start (0 to 5)",
              number(a.level, 0, 5, "a password level from 0 to 5 expected")});
  cli.text("--language", "CODE", "one of the project's languages", a.language);
  cli.flag("--fullscreen", "full screen without a window frame (a desktop kiosk)", a.fullscreen);
  cli.text("--screen", "ID",
           "start on the station's screen ID instead of the panel\n"
           "(overview, events, history: those the station has)",
           a.screen);
  cli.text("--screenshot", "FILE", "write one picture of the panel, then exit", a.screenshot);
  cli.text("--screenshots", "DIR", "write --count pictures, one every --interval ms, then exit",
           a.screenshots);
  cli.option({"--count",
              {"N"},
              "pictures for --screenshots (default 10)",
              number(a.count, 1, 32767, "a number of pictures from 1 expected")});
  cli.option({"--interval",
              {"MS"},
              "milliseconds between pictures (default 1000, at least 10)",
              number(a.interval, 10, 32767, "milliseconds from 10 to 32767 expected")});
  cli.text("--module", "PATH",
           "the panel module (default: beside the program, else\n"
           "../lib/morvantis/Morvantis.so)",
           a.module);
  cli.flag("--check",
           "check everything a start of PROJECT needs (the project,\n"
           "its tag map, the language files' texts, the tree's ini\n"
           "file and pictures, the preset database), list each\n"
           "problem and exit: 0 when there is none, else 1",
           a.check);
  // The path is stored unchecked. If none is given, main() finds the string empty and takes
  // defaultProject().
  cli.operand({"PROJECT",
               [&a](const std::vector<std::string>& v) {
                 a.project = v[0];
                 return Result<void>();
               },
               false});
  return cli;
}

// Writes one picture of the panel and tells whether it worked. Both screenshot modes in main() go
// through here.
bool save(morvantis::hmi::Station& s, const std::string& file) {
  // A screen shows what the station holds now, not what it held when shown.
  if (morvantis::hmi::Screen* screen = s.shownScreen()) screen->refresh();
  QImage img = s.grabPanel();
  std::filesystem::path p(file);
  std::error_code ec;
  // Errors from creating the folder are not reported here: if the folder is not there afterwards,
  // the save below fails and prints the message.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (!img.save(QString::fromStdString(file))) {
    std::cerr << "morvantis-hmi: " << file << ": the screenshot cannot be written\n";
    return false;
  }
  return true;
}

}  // namespace

// Runs in a fixed order: parse, optional check, load, apply the options to the project, set up
// Qt's environment, construct the QApplication, create the station, then enter one of three event
// loops. The environment has to be settled before the QApplication, and the project before the
// station is created from it. Exit code 2 marks an option that does not fit the loaded project or
// station, 1 a failure to load, start or write.
int main(int argc, char** argv) {
  Arguments args;
  // A value from parse() is the exit code of a run that ends here, before the project or Qt is
  // touched.
  if (auto done = commandLine(args).parse(argc, argv)) return *done;

  std::string projectPath = args.project.empty() ? defaultProject() : args.project;
  // The check comes before any QApplication is made, so it also works on a machine without a
  // display.
  if (args.check) {
    auto problems = morvantis::checkStation(projectPath);
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << projectPath << ": "
              << (problems.empty() ? "ready to start"
                                   : std::to_string(problems.size()) + " problem(s)")
              << "\n";
    return problems.empty() ? 0 : 1;
  }
  auto load = morvantis::loadProject(projectPath);
  if (!load) {
    std::cerr << "morvantis-hmi: " << load.error().text() << "\n";
    return 1;
  }
  // The options are applied to this copy. The width must be in place before sizeVncPlatform()
  // reads it, and all of them before Station::create().
  morvantis::Project project = *load;
  if (args.width) project.screenWidth = args.width;
  if (args.level >= 0) project.passwordLevel = args.level;
  if (args.machine) {
    if (args.machine > static_cast<int>(project.machines.size())) {
      std::cerr << "morvantis-hmi: --machine: the project has " << project.machines.size()
                << " machines\n";
      return 2;
    }
    project.machine = args.machine;
  }
  if (!args.language.empty()) {
    if (!project.findLanguage(args.language)) {
      std::cerr << "morvantis-hmi: --language: " << args.language << " is not in " << project.file
                << "\n";
      return 2;
    }
    project.language = args.language;
  }

  // The answer is kept in a variable because the next line sets QT_QPA_PLATFORM, after which
  // headless() would return false.
  bool noDisplay = headless();
  if (noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  sizeVncPlatform(project.screenWidth);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("morvantis-hmi"));
  // Qt tries these families in this order where Lucida Sans Unicode is not installed.
  QFont::insertSubstitutions(QStringLiteral("Lucida Sans Unicode"),
                             {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic"),
                              QStringLiteral("Noto Sans")});

  if (noDisplay && args.screenshot.empty() && args.screenshots.empty()) {
    // Without a display the run becomes a --screenshots run into the state folder. With the
    // defaults it takes 10 pictures 1000 ms apart, then exits, so it does not reach the plain
    // event loop at the end.
    args.screenshots =
        (std::filesystem::path(morvantis::hmi::ErrorLog::defaultPath()).parent_path() /
         "screenshots")
            .string();
    std::cerr << "morvantis-hmi: no display (neither DISPLAY nor WAYLAND_DISPLAY is set, nor "
                 "QT_QPA_PLATFORM): the station runs on Qt's offscreen platform, where nobody "
                 "sees it, and only writes screenshots.\n"
                 "  Instead: --screenshot FILE for one picture; scripts/remote-view.sh to watch "
                 "and use it over VNC; QT_QPA_PLATFORM=eglfs or linuxfb on a panel PC without a "
                 "desktop.\n"
                 "  To stop it: Ctrl+C, or kill "
              << ::getpid() << " (SIGTERM).\n";
  }

  morvantis::hmi::Station::Options options;
  // Nobody answers a box offscreen or in a run that only takes screenshots:
  // messages go to standard error and the log, and never block.
  if (QGuiApplication::platformName() == QLatin1String("offscreen") || !args.screenshot.empty() ||
      !args.screenshots.empty())
    options.messages = morvantis::hmi::MessagePresenter::Mode::StandardError;
  // The command line wins over the project's module, and the default path is taken only when both
  // are empty.
  options.modulePath = !args.module.empty()      ? args.module
                       : !project.module.empty() ? project.module
                                                 : morvantis::PanelModule::defaultPath();
  auto created = morvantis::hmi::Station::create(project, morvantis::Clock::real(), options);
  if (!created) {
    std::cerr << "morvantis-hmi: " << created.error().text() << "\n";
    return 1;
  }
  // Declared after `app`, so on every return the station is destroyed first, while the
  // QApplication its widgets depend on still exists.
  std::unique_ptr<morvantis::hmi::Station> station = std::move(*created);
  // Chosen before the window is shown. An unknown ID ends the run and lists the ones this station
  // has.
  if (!args.screen.empty() && !station->showScreen(args.screen)) {
    std::string known;
    for (const std::string& id : station->screenIds()) known += (known.empty() ? "" : ", ") + id;
    std::cerr << "morvantis-hmi: --screen: no screen \"" << args.screen
              << "\" (this station has: " << (known.empty() ? std::string("none") : known) << ")\n";
    return 2;
  }
  if (args.fullscreen)
    station->showFullScreen();
  else
    station->show();

  // SIGTERM (systemctl stop, kill) and Ctrl+C leave the event loop; the
  // station then ends as on Ctrl+Q, through its destructor.
  morvantis::hmi::StopSignals stopSignals([&app](int signal) {
    std::cerr << "morvantis-hmi: " << strsignal(signal) << ": the station ends\n";
    app.quit();
  });
  std::cerr << "morvantis-hmi: " << project.file << ": the station runs (process " << ::getpid()
            << ", platform " << QGuiApplication::platformName().toStdString()
            << "); Ctrl+Q, Ctrl+C or SIGTERM ends it\n";

  // Waits until the PLC delivered values after start-up, then shoots.
  auto* plc = station->simulatedPlc();
  // Remembered so that ready() can tell a cycle run from here on from those already counted.
  long startCycles = plc ? plc->cycles() : 0;
  QElapsedTimer since;
  since.start();
  // Without a simulated PLC, or with a pace of zero, there is nothing to wait for. Otherwise one
  // further cycle is enough, and after 3000 ms the picture is taken anyway, so a PLC that does not
  // advance cannot hold the run forever.
  auto ready = [&] {
    return !plc || project.pace.count() == 0 || plc->cycles() > startCycles ||
           since.elapsed() > 3000;
  };

  if (!args.screenshot.empty()) {
    // Timer and result are locals captured by reference. That works because exec() below returns
    // only after the loop has ended, while both still exist. This branch comes first, so
    // --screenshot wins when --screenshots is given too.
    QTimer poll;
    int rc = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!ready()) return;
      // Stopped before the work starts, so that no further timeout takes a second picture.
      poll.stop();
      station->pump();
      rc = save(*station, args.screenshot) ? 0 : 1;
      if (rc == 0) std::cout << "Screenshot written to " << args.screenshot << "\n";
      app.exit(rc);
    });
    poll.start(20);
    return app.exec();
  }
  if (!args.screenshots.empty()) {
    std::cout << "No display: writing " << args.count << " screenshots of the running panel to "
              << args.screenshots << "/ (one every " << args.interval << " ms)\n";
    int n = 0;
    QTimer shoot;
    // The first picture comes one full interval after the start, which gives the panel time to
    // fill. ready() is not consulted here.
    QObject::connect(&shoot, &QTimer::timeout, [&] {
      station->pump();
      char name[32];
      // Numbers start at 1 and are padded to two digits: panel-01.png, then panel-100.png from the
      // hundredth on. The largest count, 32767, gives 15 characters and fits the buffer.
      std::snprintf(name, sizeof name, "panel-%02d.png", ++n);
      std::string file = (std::filesystem::path(args.screenshots) / name).string();
      if (!save(*station, file)) app.exit(1);
      if (n >= args.count) {
        std::cout << "Done: " << args.screenshots << "/panel-01.png ... " << name << "\n";
        app.exit(0);
      }
    });
    shoot.start(args.interval);
    return app.exec();
  }
  int rc = app.exec();
  // Destroyed here rather than at the end of main(), so that the message below is printed once the
  // station's destructor has finished.
  station.reset();
  std::cerr << "morvantis-hmi: the station ended\n";
  return rc;
}
