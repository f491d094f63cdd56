// Figures of the HMI host with the demo line at 1280 pixels, on Qt's
// offscreen platform unless another is set:
//  - start-up to the first painted frame, as a ratio to an empty window of
//    the same size in the same run;
//  - the twelve status variables of the shown machine changing at 100 Hz:
//    the host's CPU use in percent of one core, and the time from a change
//    in the runtime to the frame that shows it (median, p99);
//  - the peak resident memory of the process;
//  - the floor under both: a bare window with one line of text, its first
//    frame and the same changes shown in it (--floor: only that load).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/station.h"
#include "panel/names.h"
#include "project/project.h"
#include "station/events/event_log.h"
#include "station/history/history_store.h"

using namespace morvantis;
using Steady = std::chrono::steady_clock;

namespace {

// Notes when a widget is painted.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      painted = true;
      paints.push_back(Steady::now());
    }
    return QObject::eventFilter(o, e);
  }
  bool painted = false;
  std::vector<Steady::time_point> paints;
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double untilPainted(const std::function<QWidget*(PaintWatch&)>& make) {
  PaintWatch watch;
  QElapsedTimer t;
  t.start();
  QWidget* w = make(watch);
  w->show();
  while (!watch.painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return double(t.nsecsElapsed()) / 1e6;
}

// A bare window of the station's size with one line of text: the floor
// under the station's figures. Its first frame pays what any text costs
// (the font configuration, a font engine); changed at the live load's pace
// it costs what a wake-up and a frame cost any Qt window here.
class TextLine : public QWidget {
 public:
  TextLine() { resize(1280, 1024); }
  QString text = QStringLiteral("Morvantis 0 0 0 0 0 0 0 0 0 0 0 0");
  static QRect place() { return QRect(10, 10, 1000, 30); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(place(), Qt::white);
    p.drawText(place(), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
};

// CPU of this process in percent of one core while its event loop runs
// for `seconds`.
double cpuOfLoop(int seconds) {
  double cpu0 = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  return (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
}

// Calls `change` every 10 ms on a thread of its own until stopped.
class Feeder {
 public:
  explicit Feeder(std::function<void(int)> change)
      : thread_([this, change = std::move(change)] {
          int n = 0;
          auto next = Steady::now();
          while (running_) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            change(++n);
          }
        }) {}
  ~Feeder() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Runs this program as a child that shows one window and ends at its first
// frame; returns the time from the start of the child to that frame in ms and
// the child's peak memory in MB. The child tells when its frame was done, so
// that neither side counts its teardown.
std::pair<double, double> childRun(const char* self, const char* mode, const std::string& state) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::string fd = std::to_string(fds[1]);
  auto t0 = Steady::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    execl(self, self, mode, fd.c_str(), state.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::int64_t frameNs = 0;
  bool told = read(fds[0], &frameNs, sizeof frameNs) == sizeof frameNs;
  close(fds[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s child failed\n", mode);
    std::exit(1);
  }
  Steady::time_point frame{std::chrono::nanoseconds(frameNs)};
  double ms = std::chrono::duration<double, std::milli>(frame - t0).count();
  return {ms, double(u.ru_maxrss) / 1024.0};
}

// A child tells its parent when its first frame was done (steady clock).
void tellFrame(int argc, char** argv) {
  if (argc < 3) return;
  std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
          .count();
  int fd = std::atoi(argv[2]);
  if (write(fd, &ns, sizeof ns) != sizeof ns) std::perror("write");
  close(fd);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The station's state (error log, journal, events, history) in a folder of
// one run of the benchmark, removed at the end: runs side by side must not
// share, and so damage, one database, and the start-up reads what is in it.
// The children of a run take turns in it, as one station started again.
struct StateFolder {
  StateFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvantis-hmi-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path = pattern;
  }
  ~StateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;
  std::string path;
};

// A plant station's state: a full event list (10,000 entries, the default
// bound, every tenth an acknowledged alarm) and an hour of history of three
// machines whose six status bytes changed ten times a second, ending now.
void fillState(const std::string& folder) {
  const std::string db = (std::filesystem::path(folder) / "state.db").string();
  auto events = EventLog::open(db, Clock::real());
  if (!events) {
    std::fprintf(stderr, "%s\n", events.error().text().c_str());
    std::exit(1);
  }
  for (int i = 0; i < 10000; ++i) {
    Event e;
    e.kind = i % 10 == 0 ? Event::Kind::Alarm : Event::Kind::Write;
    e.alarm = i % 10 == 0;
    e.machine = "M" + std::to_string(1 + i % 3);
    e.source = "Sollwert" + std::to_string(i % 6);
    e.text = "value " + std::to_string(i) + " written";
    auto id = (*events)->add(e);
    if (id && e.alarm) (void)(*events)->acknowledge({*id}, "bench");
  }
  auto history = HistoryStore::open(db);
  if (!history) {
    std::fprintf(stderr, "%s\n", history.error().text().c_str());
    std::exit(1);
  }
  const WallMicros now = Clock::real().wallNow();
  std::vector<HistoryStore::Row> rows;
  for (int second = 3600; second > 0; --second) {
    rows.clear();
    for (int tenth = 0; tenth < 10; ++tenth)
      for (const char* m : {"M1", "M2", "M3"})
        for (int b = 0; b < kStatusBytes; ++b)
          rows.push_back({m,
                          b,
                          {now - WallMicros(second) * 1'000'000 + tenth * 100'000,
                           static_cast<std::uint8_t>(second * 7 + tenth + b), false}});
    if (auto done = (*history)->append(rows, now); !done) {
      std::fprintf(stderr, "%s\n", done.error().text().c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string mode = argc > 1 ? argv[1] : "";
  // A child uses its parent's folder; the parent and a child run by hand
  // their own.
  std::unique_ptr<StateFolder> ownState;
  std::string state;
  if (argc > 3) {
    state = argv[3];
  } else {
    ownState = std::make_unique<StateFolder>();
    state = ownState->path;
  }
  if (mode == "--fill" && argc > 2) {
    // A plant station's state folder to start or profile a child in by hand.
    fillState(argv[2]);
    return 0;
  }
  if (mode.empty() || mode == "--start") {
    // Whole processes, from start to the first painted frame, in turns: each
    // round starts an empty window, the window with one line of text, the
    // station again in its state folder, the station in a plant station's
    // state, and the station twice in a new folder (its first start and the
    // one after), so that each ratio is of neighbouring runs.
    StateFolder plant;
    fillState(plant.path);
    (void)childRun(argv[0], "--panel", state);  // the folder's first start
    std::vector<double> empty, text, panel, memory, full, first, second;
    std::vector<double> panelRatio, fullRatio, firstRatio;
    for (int i = 0; i < 5; ++i) {
      empty.push_back(childRun(argv[0], "--empty", state).first);
      text.push_back(childRun(argv[0], "--text", state).first);
      auto [ms, mb] = childRun(argv[0], "--panel", state);
      panel.push_back(ms);
      memory.push_back(mb);
      full.push_back(childRun(argv[0], "--panel", plant.path).first);
      StateFolder fresh;
      first.push_back(childRun(argv[0], "--panel", fresh.path).first);
      second.push_back(childRun(argv[0], "--panel", fresh.path).first);
      panelRatio.push_back(panel.back() / empty.back());
      fullRatio.push_back(full.back() / panel.back());
      firstRatio.push_back(first.back() / second.back());
    }
    const auto range = [](const std::vector<double>& v) {
      auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      char text[64];
      std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", *lo, median(v), *hi);
      return std::string(text);
    };
    std::printf("start-up to first frame, ms, min / median / max of 5 rounds:\n");
    std::printf("  empty window          %s\n", range(empty).c_str());
    std::printf("  one line of text      %s\n", range(text).c_str());
    std::printf("  panel                 %s\n", range(panel).c_str());
    std::printf("  panel, plant state    %s\n", range(full).c_str());
    std::printf("  panel, first start    %s\n", range(first).c_str());
    std::printf("  panel, start after it %s\n", range(second).c_str());
    std::printf("ratios of each round, min / median / max:\n");
    std::printf("  panel / empty window            %s (target <= 1.5)\n",
                range(panelRatio).c_str());
    std::printf("  plant state / panel             %s (target <= 1.1)\n", range(fullRatio).c_str());
    std::printf("  first start / the start after   %s (target <= 1.5)\n",
                range(firstRatio).c_str());
    std::printf("peak resident memory of the host with the demo: %.1f MB (target < 60 MB)\n",
                median(memory));
    if (mode == "--start") return 0;
  }
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("Lucida Sans Unicode"),
                             {QStringLiteral("DejaVu Sans")});
  if (mode == "--empty" || mode == "--text") {
    PaintWatch w;
    std::unique_ptr<QWidget> window;
    if (mode == "--text") {
      window = std::make_unique<TextLine>();
    } else {
      window = std::make_unique<QWidget>();
      window->resize(1280, 1024);
    }
    window->installEventFilter(&w);
    window->show();
    while (!w.painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tellFrame(argc, argv);
    return 0;
  }
  const int seconds = 5;
  if (mode.empty() || mode == "--floor") {
    // The floor: one line of twelve numbers in a bare window, changed from
    // a thread at the live load's pace.
    TextLine line;
    line.show();
    QApplication::processEvents();
    Feeder feeder([&line](int n) {
      QMetaObject::invokeMethod(
          &line,
          [&line, n] {
            QStringList numbers;
            for (int i = 0; i < 12; ++i) numbers << QString::number((n * 37 + i * 11) & 0xFF);
            line.text = numbers.join(QLatin1Char(' '));
            line.update(TextLine::place());
          },
          Qt::QueuedConnection);
    });
    const double cpu = cpuOfLoop(seconds);
    feeder.stop();
    std::printf(
        "floor: one line of twelve numbers in a bare window at 100 Hz: CPU %.1f %% of one core\n",
        cpu);
    if (mode == "--floor") return 0;
  }

  auto load = loadProject(std::string(MORVANTIS_DEMO) + "/line.json");
  if (!load) {
    std::fprintf(stderr, "%s\n", load.error().text().c_str());
    return 1;
  }
  Project project = *load;
  project.screenWidth = 1280;
  project.pace = std::chrono::milliseconds(0);  // the load below drives the PLC values
  project.linkDropEvery = 0;
  project.passwordLevel = 5;  // as --level 5, the figures' panel

  std::unique_ptr<hmi::Station> station;
  hmi::Station::Options options;
  options.modulePath = MORVANTIS_MODULE;
  options.errorLogPath = (std::filesystem::path(state) / "errors.log").string();
  double panel = untilPainted([&](PaintWatch& w) {
    auto created = hmi::Station::create(project, Clock::real(), options);
    if (!created) {
      std::fprintf(stderr, "%s\n", created.error().text().c_str());
      std::exit(1);
    }
    station = std::move(*created);
    station->view()->installEventFilter(&w);
    return station.get();
  });
  if (mode == "--panel") {
    tellFrame(argc, argv);
    return 0;
  }
  (void)panel;

  // Live load: a thread changes all twelve status variables every 10 ms,
  // handing them to the runtime's thread as a PLC channel does.
  const std::string bez = project.machines[0].designation;
  std::vector<std::string> namesOf;
  for (auto kanal : {names::Kanal::Eingang, names::Kanal::Ausgang, names::Kanal::Merker})
    for (int k = 1; k <= 2; ++k) {
      namesOf.push_back(names::status(bez, kanal, names::Glied::Ist, k));
      namesOf.push_back(names::status(bez, kanal, names::Glied::Kon, k));
    }
  PaintWatch frames;
  station->view()->installEventFilter(&frames);
  std::vector<Steady::time_point> changes;
  VariableStore& store = station->host().store();
  Dispatcher& dispatcher = station->host().dispatcher();
  Feeder plc([&](int n) {
    dispatcher.post([&, n] {
      changes.push_back(Steady::now());
      for (std::size_t i = 0; i < namesOf.size(); ++i) {
        bool kon = i % 2 == 1;
        store.set(namesOf[i], kon ? Value::boolean(n % 50 == int(i))
                                  : Value::integer(std::int16_t((n * 37 + int(i) * 11) & 0xFF)));
      }
    });
  });
  const double cpu = cpuOfLoop(seconds);
  plc.stop();
  QApplication::processEvents();

  std::vector<double> latency;
  std::size_t f = 0;
  for (auto c : changes) {
    while (f < frames.paints.size() && frames.paints[f] < c) ++f;
    if (f == frames.paints.size()) break;
    latency.push_back(std::chrono::duration<double, std::milli>(frames.paints[f] - c).count());
  }
  std::sort(latency.begin(), latency.end());
  auto pct = [&](double p) {
    return latency.empty()
               ? 0.0
               : latency[std::min(latency.size() - 1, std::size_t(p * double(latency.size())))];
  };
  std::printf("live load, 12 variables at 100 Hz for %d s: %zu changes, %zu frames\n", seconds,
              changes.size(), frames.paints.size());
  std::printf("  CPU %.1f %% of one core (target <= 2 %%)\n", cpu);
  std::printf("  change to frame: median %.2f ms, p99 %.2f ms (target p99 <= 16.7 ms)\n", pct(0.5),
              pct(0.99));

  station.reset();
  return 0;
}
