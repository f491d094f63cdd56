/*
 * Turns variable changes into alarm entries. Each rule gets a subscription that calls changed()
 * with the rule's index; that works out on or off, compares it with the rule's flag in on_, and
 * only on a flip begins or ends the rule's condition in the event log. The subscriptions capture
 * this, so the destructor removes them, and the store and the log must outlive the monitor.
 */
#include "station/events/alarm_monitor.h"

#include <algorithm>
#include <cmath>

#include "station/events/event_log.h"

namespace morvantis {

const std::string& AlarmRule::text(const std::string& language) const {
  static const std::string none;
  for (const auto& [code, t] : texts)
    if (code == language) return t;
  return texts.empty() ? none : texts.front().second;
}

AlarmMonitor::AlarmMonitor(VariableStore& store, EventLog& events, Config config)
    : store_(store), events_(events), config_(std::move(config)), on_(config_.rules.size()) {
  for (std::size_t i = 0; i < config_.rules.size(); ++i) {
    tokens_.push_back(
        store_.subscribe(config_.rules[i].var, [this, i](const Value& v) { changed(i, v); }));
    // Run once by hand so a value the store already holds counts at once; on_ starts all false, so
    // a bit already set raises its alarm here.
    changed(i, store_.held(config_.rules[i].var));
  }
}

AlarmMonitor::~AlarmMonitor() {
  for (auto t : tokens_) store_.unsubscribe(t);
}

bool AlarmMonitor::anyActive() const {
  return std::find(on_.begin(), on_.end(), true) != on_.end();
}

std::string AlarmMonitor::condition(std::size_t index) {
  return "alarm " + std::to_string(index + 1);
}

std::string AlarmMonitor::sourceOf(const AlarmRule& rule) {
  return rule.bit ? rule.var + " bit " + std::to_string(*rule.bit) : rule.var;
}

std::string AlarmMonitor::textOf(const Event& e) const {
  if (e.kind == Event::Kind::Alarm)
    for (const AlarmRule& r : config_.rules)
      if (sourceOf(r) == e.source) return r.text(config_.language);
  return e.text;
}

bool AlarmMonitor::active(const AlarmRule& rule, const Value& value) {
  if (!value.isNumeric()) return false;
  const double d = value.toDouble();
  if (!std::isfinite(d)) return false;
  // Truncates toward zero: 0.5 without a bit is 0, so off. With 6, bit 1 gives 6 >> 1 = 3, & 1 =
  // 1, on; bit 0 gives 0, off.
  const auto whole = static_cast<long long>(d);
  return rule.bit ? ((whole >> *rule.bit) & 1) != 0 : whole != 0;
}

std::string AlarmMonitor::machineOf(const std::string& var,
                                    const std::vector<std::string>& machines) {
  // The underscore after the name keeps M1 from claiming "Ch1.M10_...".
  for (const std::string& m : machines)
    if (var.rfind("Ch1." + m + "_", 0) == 0) return m;
  return {};
}

void AlarmMonitor::changed(std::size_t index, const Value& value) {
  // Not received yet (Empty) or no number: the alarm stays as it was.
  if (!value.isNumeric()) return;
  const AlarmRule& rule = config_.rules[index];
  const bool on = active(rule, value);
  if (on == on_[index]) return;
  on_[index] = on;
  Result<void> stored;
  if (on) {
    Event e;
    e.kind = Event::Kind::Alarm;
    e.alarm = true;
    e.machine = machineOf(rule.var, config_.machines);
    e.source = sourceOf(rule);
    e.text = rule.text(config_.language);
    if (auto id = events_.begin(condition(index), std::move(e)); !id) stored = id.error();
  } else {
    stored = events_.end(condition(index));
  }
  if (!stored && config_.onFailure) config_.onFailure(stored.error().text());
}

}  // namespace morvantis
