/*
 * Turns the engine's alarm changes into entries of the station's event list. Each change goes from
 * `add` through `of`, which takes machine and source from the engine and the text from the
 * caller's `words`.
 */
#include "station/alarms/alarm_events.h"

#include "station/events/event_log.h"

namespace morvantis {

AlarmEvents::Words AlarmEvents::plain(const std::string& language) {
  return [language](const AlarmEngine& engine, const AlarmChange& c) {
    std::string out = engine.rules()[c.rule].text(language) + ": " + alarmStateWord(c.to);
    // Who "op1" and why "test" give " (op1: test)"; with one of them empty the colon goes too.
    if (!c.who.empty() || !c.why.empty())
      out += " (" + c.who + (c.who.empty() || c.why.empty() ? "" : ": ") + c.why + ")";
    return out;
  };
}

Event AlarmEvents::of(const AlarmEngine& engine, const AlarmChange& change, const Words& words) {
  Event e;
  e.kind = Event::Kind::Alarm;
  e.alarm = false;
  e.machine = engine.machine(change.rule);
  e.source = engine.rules()[change.rule].source();
  e.text = words(engine, change);
  return e;
}

Result<void> AlarmEvents::add(EventLog& log, const AlarmEngine& engine,
                              const std::vector<AlarmChange>& changes, const Words& words) {
  Result<void> first;
  for (const AlarmChange& c : changes)
    if (auto id = log.add(of(engine, c, words)); !id && first) first = id.error();
  return first;
}

}  // namespace morvantis
