#include "hosts/hmi/screens/station_screens.h"

#include <QDateTime>
#include <algorithm>

#include "hosts/hmi/screens/alarms_screen.h"
#include "hosts/hmi/screens/events_screen.h"
#include "hosts/hmi/screens/history_screen.h"
#include "hosts/hmi/screens/overview_screen.h"
#include "hosts/hmi/screens/trend_screen.h"
#include "hosts/hmi/station.h"

namespace morvantis::hmi {

namespace {

// The newest alarm of a machine in the station's event list, with its time;
// a link's alarm names the PLC, which is the machine's when it feeds it.
QString lastAlarmOf(Station& station, const EventWords& words, int machine) {
  const EventLog* log = station.host().events();
  if (!log) return {};
  const std::string& designation =
      station.project().machines.at(static_cast<std::size_t>(machine - 1)).designation;
  std::vector<std::string> plcs;
  for (const PlcLink& l : station.machineLinks(machine)) plcs.push_back(l.plc);
  // Walked in place: the overview asks every second for each machine, and
  // the list holds thousands of entries.
  const auto& events = log->events();
  for (auto e = events.rbegin(); e != events.rend(); ++e) {
    // An alarm's change of state is a record, not an alarm of the list; it counts here.
    if (!e->alarm && e->kind != Event::Kind::Alarm) continue;
    bool mine = e->machine == designation ||
                (e->kind == Event::Kind::Link &&
                 std::find(plcs.begin(), plcs.end(), e->machine) != plcs.end());
    if (!mine) continue;
    return QDateTime::fromMSecsSinceEpoch(e->time / 1000)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           words.line(*e, station.events() ? station.events()->textOf(*e) : e->text);
  }
  return {};
}

// The first-outs of the trip groups whose first alarms are on the machine;
// alarms of one poll are named together, as simultaneous.
QString firstOutOf(Station& station, int machine) {
  const StationEvents* events = station.events();
  const AlarmEngine* engine = events ? events->alarmEngine() : nullptr;
  if (!engine) return {};
  const std::string& designation =
      station.project().machines.at(static_cast<std::size_t>(machine - 1)).designation;
  QStringList out;
  for (const std::string& group : engine->tripGroups()) {
    const auto first = engine->firstOut(group);
    if (!first || engine->machine(first->rules.front()) != designation) continue;
    QStringList texts;
    for (std::size_t r : first->rules) texts << QString::fromStdString(events->alarmText(r));
    QString line = texts.join(QStringLiteral(" + "));
    if (first->simultaneous())
      line += QStringLiteral(" (") + station.text("alarm_simultaneous", "simultaneous") +
              QLatin1Char(')');
    out << line;
  }
  return out.join(QStringLiteral("; "));
}

}  // namespace

void addStationScreens(Station& station) {
  station.addScreen("overview", 1, [&station](QWidget* parent) {
    auto* overview = new OverviewScreen(station, parent);
    overview->lastAlarm = [&station, words = station.eventWords()](int machine) {
      return lastAlarmOf(station, words, machine);
    };
    overview->firstOut = [&station](int machine) { return firstOutOf(station, machine); };
    return overview;
  });
  station.addScreen("history", 2,
                    [&station](QWidget* parent) { return new HistoryScreen(station, parent); });
  // Beside the bit timeline: its trends key shows it, its bits key goes back.
  station.addScreen("trends", 0,
                    [&station](QWidget* parent) { return new TrendScreen(station, parent); });
  if (StationEvents* events = station.events()) {
    std::vector<std::string> machines;
    for (const SimulatedMachine& m : station.project().machines) machines.push_back(m.designation);
    station.addScreen("events", 7, [&station, events, machines](QWidget* parent) {
      auto* screen = new EventsScreen(*events, machines, station.eventWords(), parent);
      if (events->alarmEngine())
        screen->offerAlarms(station.text("alarms", "Alarms"),
                            [&station] { station.showScreen("alarms"); });
      return screen;
    });
    // Behind the events screen's alarms key and the banner, no footer key of its own.
    if (events->alarmEngine())
      station.addScreen("alarms", 0, [&station, events, machines](QWidget* parent) {
        return new AlarmsScreen(*events, machines, station.alarmWords(), parent);
      });
  }
}

}  // namespace morvantis::hmi
