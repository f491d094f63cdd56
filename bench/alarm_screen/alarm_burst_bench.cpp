// Frame time of the HMI host under an alarm burst, with the alarm list open
// (demo line at 1280 pixels, Qt's offscreen platform unless another is set):
// 1,000 rules (80 % priority 4, 15 % 3, 5 % 1-2, in trip groups per machine)
// turn active within one second, 50 a poll every 50 ms, and then again all
// 1,000 in one poll. Each turn is timed from the values reaching the store
// to the end of the repaint that shows them: the engine, the record (alarm
// journal and event list, real SQLite files), the list's page and the
// banner. Prints the median, p99 and the longest.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/hmi/screens/alarms_screen.h"
#include "hosts/hmi/station.h"
#include "hosts/hmi/station_events.h"
#include "panel/names.h"
#include "project/project.h"

using namespace morvantis;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRules = 1000;
constexpr int kPerPoll = 50;

std::string burstVar(const std::string& machine, int byte) {
  return names::status(machine, "_st_burst_" + std::to_string(byte) + ">");
}

struct Figures {
  double median, p99, longest;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99), ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path state = std::filesystem::temp_directory_path() /
                                      ("morvantis-alarm-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(state);
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.string()));
  QApplication app(argc, argv);

  auto load = loadProject(std::string(MORVANTIS_DEMO) + "/line.json");
  if (!load) {
    std::fprintf(stderr, "%s\n", load.error().text().c_str());
    return 1;
  }
  Project project = *load;
  project.screenWidth = 1280;
  project.pace = std::chrono::milliseconds(0);
  project.linkDropEvery = 0;
  project.faultEvery = 0;
  project.passwordLevel = 5;
  project.signIn.reset();
  project.alarms.clear();
  const std::vector<std::string> machines = {"M1", "M2", "M3"};
  for (int i = 0; i < kRules; ++i) {
    AlarmRule r;
    const std::string& m = machines[static_cast<std::size_t>(i % 3)];
    r.var = burstVar(m, i / 24);
    r.bit = (i / 3) % 8;
    const int share = i % 100;
    r.priority = share < 80 ? 4 : share < 95 ? 3 : share < 98 ? 2 : 1;
    r.trip = share >= 95;
    r.group = r.trip ? m + " trips" : "";
    r.texts = {{project.language, m + " burst alarm " + std::to_string(i + 1)}};
    project.alarms.push_back(std::move(r));
  }
  project.alarmHandling.floodPer10Min = 10;

  hmi::Station::Options options;
  options.modulePath = MORVANTIS_MODULE;
  options.errorLogPath = (state / "errors.log").string();
  options.messages = hmi::MessagePresenter::Mode::StandardError;
  auto created = hmi::Station::create(project, Clock::real(), options);
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().text().c_str());
    return 1;
  }
  std::unique_ptr<hmi::Station> station = std::move(*created);
  station->show();
  if (!station->showScreen("alarms")) {
    std::fprintf(stderr, "no alarm list\n");
    return 1;
  }
  QApplication::processEvents();
  VariableStore& store = station->host().store();
  std::vector<std::string> vars;
  for (const AlarmRule& r : project.alarms)
    if (std::find(vars.begin(), vars.end(), r.var) == vars.end()) vars.push_back(r.var);
  for (const std::string& v : vars) store.set(v, Value::integer(0));
  QApplication::processEvents();

  // One turn: the rules [from, to) turn on, in one poll; then the frame.
  std::vector<int> bits(vars.size(), 0);
  auto turn = [&](int from, int to, bool on) {
    const auto t0 = Steady::now();
    for (int i = from; i < to; ++i) {
      const AlarmRule& r = project.alarms[static_cast<std::size_t>(i)];
      const auto v =
          static_cast<std::size_t>(std::find(vars.begin(), vars.end(), r.var) - vars.begin());
      bits[v] = on ? bits[v] | (1 << *r.bit) : bits[v] & ~(1 << *r.bit);
      store.set(r.var, Value::integer(static_cast<std::int16_t>(bits[v])));
    }
    QApplication::processEvents();
    station->repaint();
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
  };
  auto pause = [](int ms) {
    const auto until = Steady::now() + std::chrono::milliseconds(ms);
    while (Steady::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
  };

  std::vector<double> spread;
  const auto start = Steady::now();
  for (int from = 0; from < kRules; from += kPerPoll) {
    spread.push_back(turn(from, from + kPerPoll, true));
    const auto next = start + std::chrono::milliseconds(50 * (from / kPerPoll + 1));
    while (Steady::now() < next) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const double took = std::chrono::duration<double>(Steady::now() - start).count();
  const auto* engine = station->events()->alarmEngine();
  const auto* list = dynamic_cast<hmi::AlarmsScreen*>(station->shownScreen());
  const Figures a = figuresOf(spread);
  std::printf(
      "1,000 alarms in %.2f s, %d a poll every 50 ms, list open (%zu rows shown, %zu in "
      "it, flood %s):\n  frame median %.1f ms, p99 %.1f ms, longest %.1f ms (budget 50 "
      "ms)\n",
      took, kPerPoll, list ? list->list().rules.size() : 0u, list ? list->list().total : 0u,
      engine && engine->flood() ? "yes" : "no", a.median, a.p99, a.longest);

  // All back to normal, unacknowledged; then all 1,000 in one poll.
  turn(0, kRules, false);
  pause(200);
  std::vector<double> one;
  for (int i = 0; i < 3; ++i) {
    one.push_back(turn(0, kRules, true));
    pause(100);
    one.push_back(turn(0, kRules, false));
    pause(100);
  }
  const Figures b = figuresOf(one);
  std::printf(
      "1,000 alarms in one poll (and back), 6 turns: frame median %.1f ms, longest %.1f "
      "ms\n",
      b.median, b.longest);
  station.reset();
  std::filesystem::remove_all(state);
  return 0;
}
