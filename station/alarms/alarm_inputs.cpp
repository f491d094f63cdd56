/*
 * Subscribes once to each variable the rules name and passes its values to the engine as rule bits
 * and design conditions. The constructor builds the watch list, then subscribes and feeds in the
 * held values; later both the store's callbacks and a link coming back end in `changed`.
 */
#include "station/alarms/alarm_inputs.h"

#include <algorithm>

#include "station/events/alarm_rule.h"

namespace morvantis {

AlarmInputs::AlarmInputs(VariableStore& store, AlarmEngine& engine, Clock& clock, Config config)
    : store_(store),
      engine_(engine),
      clock_(clock),
      config_(std::move(config)),
      turnAt_(std::make_shared<std::optional<Clock::TimePoint>>()) {
  auto watch = [&](const std::string& var) -> Watch& {
    auto at = std::find_if(watched_.begin(), watched_.end(),
                           [&](const auto& w) { return w.first == var; });
    // A variable used by several rules, or as both bit and condition, shares one entry and so one
    // subscription.
    if (at == watched_.end()) at = watched_.insert(watched_.end(), {var, Watch{}});
    return at->second;
  };
  const auto& rules = engine_.rules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    watch(rules[i].var).rules.push_back(i);
    if (rules[i].onlyWhile) watch(rules[i].onlyWhile->var).conditions.push_back(i);
    plc_.push_back(config_.plcOf ? config_.plcOf(rules[i].var) : std::string());
  }
  for (std::size_t k = 0; k < watched_.size(); ++k) {
    tokens_.push_back(
        store_.subscribe(watched_[k].first, [this, k](const Value& v) { changed(k, v); }));
    changed(k, store_.held(watched_[k].first));
  }
}

AlarmInputs::~AlarmInputs() {
  for (auto t : tokens_) store_.unsubscribe(t);
}

Clock::TimePoint AlarmInputs::turn() {
  if (!config_.later) return clock_.now();
  if (!*turnAt_) {
    *turnAt_ = clock_.now();
    // The task shares ownership of the time, so it may still run after this object is gone.
    config_.later([at = turnAt_] { at->reset(); });
  }
  return **turnAt_;
}

void AlarmInputs::changed(std::size_t watch, const Value& value) {
  // Not received (yet) or no number: nothing is known of the bit.
  if (!value.isNumeric()) return;
  const auto at = turn();
  const Watch& w = watched_[watch].second;
  const auto& rules = engine_.rules();
  // Conditions go first: the engine then has the new condition before a bit that came in the same
  // value.
  for (std::size_t i : w.conditions) {
    AlarmRule condition;
    condition.bit = rules[i].onlyWhile->bit;
    engine_.designCondition(i, condition.activeIn(value), at);
  }
  for (std::size_t i : w.rules) engine_.input(i, rules[i].activeIn(value), at);
  if (config_.heard) config_.heard();
}

void AlarmInputs::link(const std::string& plc, bool online) {
  const auto at = turn();
  for (std::size_t i = 0; i < plc_.size(); ++i) {
    if (plc_[i] != plc) continue;
    if (online)
      engine_.linkBack(i, at);
    else
      engine_.linkLost(i, at);
  }
  // A returned link has the held values fed in again, those of every watched variable and not just
  // this PLC's.
  if (!online) return;
  for (std::size_t k = 0; k < watched_.size(); ++k) changed(k, store_.held(watched_[k].first));
}

}  // namespace morvantis
