/*
 * Turns the bit of each alarm rule into an alarm state and keeps the counts, rates and first-out
 * of the groups. A changed bit comes in through input, waits out its delay in the deadline queue
 * and is settled by tick. Shown states change in apply, which derives them from the rule's core
 * and its masks and records the change. Shelving, service and design condition mask the core until
 * restore sets it anew. Delays and shelving times end only inside tick, so it must also be called
 * while no bit changes.
 */
#include "station/alarms/alarm_engine.h"

#include <algorithm>

#include "station/events/alarm_rule.h"

namespace morvantis {

namespace {
constexpr auto kTenMinutes = std::chrono::minutes(10);
constexpr auto kMinute = std::chrono::minutes(1);
}  // namespace

AlarmEngine::AlarmEngine(std::vector<AlarmRule> rules, std::vector<std::string> machines,
                         Options options, Clock& clock)
    : rules_(std::move(rules)), options_(options), clock_(clock), status_(rules_.size()) {
  for (const AlarmRule& r : rules_) {
    machine_.push_back(machineOfVar(r.var, machines));
    // A rule without a group of its own joins the group of its machine. One trip rule makes the
    // whole group a trip group, wherever in the list it stands.
    const std::string name = r.group.empty() ? machine_.back() : r.group;
    auto at = std::find_if(groups_.begin(), groups_.end(),
                           [&](const Group& g) { return g.name == name; });
    if (at == groups_.end()) at = groups_.insert(groups_.end(), Group{name});
    at->trip = at->trip || r.trip;
    group_.push_back(static_cast<std::size_t>(at - groups_.begin()));
  }
}

bool AlarmEngine::abnormal(AlarmState s) {
  return alarmActive(s) || alarmNeedsAck(s) || s == AlarmState::Unknown;
}

AlarmState AlarmEngine::derived(const Rule& r) const {
  // The order is the precedence: a shelved rule whose link is lost shows Shelved, and Unknown
  // appears once the shelving ends. The core may move on underneath.
  if (r.outOfService) return AlarmState::OutOfService;
  if (r.shelved) return AlarmState::Shelved;
  if (!r.designHolds) return AlarmState::SuppressedByDesign;
  if (r.unknown) return AlarmState::Unknown;
  switch (r.core) {
    case Core::Unacked:
      return AlarmState::Unacknowledged;
    case Core::Acked:
      return AlarmState::Acknowledged;
    case Core::Returned:
      return AlarmState::ReturnedUnacked;
    case Core::Latched:
      return AlarmState::Latched;
    case Core::Normal:
      break;
  }
  return AlarmState::Normal;
}

// Back from shelving, suppression or out of service: a bit still set is
// announced as a new alarm, else the alarm is normal; nothing older is kept.
void AlarmEngine::restore(Rule& r) const {
  // With another mask still on, the core is left as it is and lifting the last one sets it.
  // Unshelving while the design condition does not hold thus shows SuppressedByDesign.
  if (!r.shelved && !r.outOfService && r.designHolds)
    r.core = r.shown.active ? Core::Unacked : Core::Normal;
}

WallMicros AlarmEngine::wallOf(Clock::TimePoint at) const {
  // Dates an engine time by its distance from now: a delay that ran out 2 s ago gets the wall time
  // of 2 s ago.
  return clock_.wallNow() -
         std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - at).count();
}

template <typename F>
void AlarmEngine::apply(std::size_t i, Clock::TimePoint at, const std::string& who,
                        const std::string& why, F change) {
  Rule& r = status_[i];
  const AlarmState before = r.shown.state;
  change(r);
  const AlarmState after = derived(r);
  // What `change` did to the rule stays even if the shown state is the same; then no count moves
  // and no record is made.
  if (after == before) return;
  r.shown.state = after;
  // Counts move by the difference between old and new, so they hold only while shown.state is
  // written nowhere else.
  needAck_ += (alarmNeedsAck(after) ? 1 : 0) - (alarmNeedsAck(before) ? 1 : 0);
  Group& g = groups_[group_[i]];
  g.abnormal += (abnormal(after) ? 1 : 0) - (abnormal(before) ? 1 : 0);
  if (g.abnormal == 0) g.first.reset();
  // A return from Unknown is not a new activation: a link coming back must not raise the rates or
  // touch the first-out.
  if (after == AlarmState::Unacknowledged && !alarmActive(before) && before != AlarmState::Unknown)
    activated(i, at);
  if (alarmActive(before) && (after == AlarmState::Normal || after == AlarmState::ReturnedUnacked ||
                              after == AlarmState::Latched))
    r.shown.returnedAt = wallOf(at);
  changes_.push_back({i, before, after, at, wallOf(at), who, why});
}

void AlarmEngine::activated(std::size_t i, Clock::TimePoint at) {
  Rule& r = status_[i];
  r.shown.changedAt = r.inputAt;
  r.shown.activatedAt = wallOf(at);
  r.shown.ackedAt.reset();
  r.shown.ackedBy.clear();
  r.shown.returnedAt.reset();
  recent_.push_back(at);
  r.activations.push_back(at);
  while (!r.activations.empty() && r.activations.front() <= at - kMinute) r.activations.pop_front();
  // With a limit of 3, activations at 0, 10, 20 and 30 s set the flag at the fourth. chatterCheck_
  // is then 60 s at the latest, when the first drops out and 3 remain.
  if (!r.shown.chattering && static_cast<int>(r.activations.size()) > options_.chatterPerMinute) {
    r.shown.chattering = true;
    chattering_.push_back(i);
    chatterCheck_ = std::min(chatterCheck_, r.activations.front() + kMinute);
  }
  Group& g = groups_[group_[i]];
  if (g.trip) {
    // Ordered by when the bit changed, not by when its delay ended: bit A, set at 0 s with a 5 s
    // delay, replaces bit B, set at 3 s without one, though B was announced first. Bits of the
    // same instant share the place.
    if (!g.first || r.inputAt < g.first->at)
      g.first = FirstOut{{i}, r.inputAt};
    else if (r.inputAt == g.first->at &&
             std::find(g.first->rules.begin(), g.first->rules.end(), i) == g.first->rules.end())
      g.first->rules.push_back(i);
  }
  ageRates(at);
}

void AlarmEngine::settled(std::size_t i, bool active, Clock::TimePoint at) {
  // When the bit goes, a latching alarm stays until it is reset, even if acknowledged. Without
  // latching, an acknowledged alarm goes straight to Normal and an unacknowledged one still waits
  // for its acknowledgement.
  const bool latching = rules_[i].latching;
  apply(i, at, "", active ? "activated" : "returned", [&](Rule& r) {
    r.shown.active = active;
    if (active) {
      if (r.core != Core::Unacked && r.core != Core::Acked) r.core = Core::Unacked;
    } else if (r.core == Core::Unacked) {
      r.core = latching ? Core::Latched : Core::Returned;
    } else if (r.core == Core::Acked) {
      r.core = latching ? Core::Latched : Core::Normal;
    }
  });
}

void AlarmEngine::input(std::size_t i, bool on, Clock::TimePoint at) {
  // Delays already due must settle on the old bit first: set at 0 s with a 5 s delay and cleared
  // at 6 s, the alarm still comes, dated 5 s.
  tick(at);
  Rule& r = status_[i];
  if (on == r.shown.input) return;
  r.shown.input = on;
  r.inputAt = at;
  if (on == r.shown.active) {
    r.delayTimer = 0;  // back before its delay ran out: chatter, no alarm
    return;
  }
  const auto delay = on ? rules_[i].onDelay : rules_[i].offDelay;
  if (delay.count() <= 0) return settled(i, on, at);
  // The queued deadline is not taken back when the bit changes again; it carries this number, and
  // tick drops it once delayTimer differs.
  r.delayTimer = ++timers_;
  deadlines_.push({at + delay, i, r.delayTimer, false});
}

void AlarmEngine::designCondition(std::size_t i, bool holds, Clock::TimePoint at) {
  tick(at);
  if (status_[i].designHolds == holds) return;
  apply(i, at, "", holds ? "design condition holds" : "design condition does not hold",
        [&](Rule& r) {
          r.designHolds = holds;
          restore(r);
        });
}

void AlarmEngine::linkLost(std::size_t i, Clock::TimePoint at) {
  tick(at);
  apply(i, at, "", "link lost", [&](Rule& r) {
    r.unknown = true;
    // A delay cannot run out unseen: the bit is taken up again when heard.
    r.delayTimer = 0;
    // With a 5 s delay, a bit set at 0 s and a link lost at 3 s, the input goes back to unset, so
    // a set bit heard later starts the full 5 s again.
    r.shown.input = r.shown.active;
  });
}

void AlarmEngine::linkBack(std::size_t i, Clock::TimePoint at) {
  tick(at);
  // The core was kept, so an alarm acknowledged before the loss shows as acknowledged again.
  apply(i, at, "", "link back", [&](Rule& r) { r.unknown = false; });
}

void AlarmEngine::tick(Clock::TimePoint now) {
  while (!deadlines_.empty() && deadlines_.top().at <= now) {
    const Deadline d = deadlines_.top();
    deadlines_.pop();
    Rule& r = status_[d.rule];
    if (!d.shelve && d.timer == r.delayTimer) {
      r.delayTimer = 0;
      // A late tick still dates the change at its deadline.
      settled(d.rule, r.shown.input, d.at);
    } else if (d.shelve && d.timer == r.shelveTimer && r.shelved) {
      apply(d.rule, d.at, "", "shelve ran out", [&](Rule& s) {
        s.shelved = false;
        s.shelveTimer = 0;
        s.shown.shelvedBy.clear();
        s.shown.reason.clear();
        s.shown.shelvedUntil.reset();
        restore(s);
      });
    }
  }
  ageRates(now);
}

void AlarmEngine::ageRates(Clock::TimePoint now) {
  while (!recent_.empty() && recent_.front() <= now - kTenMinutes) recent_.pop_front();
  // With a limit of 10, the 11th activation starts the flood, and it lasts until 5 are left.
  const auto count = static_cast<int>(recent_.size());
  // Ends below half the rate, so that a flood at the rate does not flicker.
  if (!flood_ && count > options_.floodPer10Min) flood_ = true;
  if (flood_ && count * 2 <= options_.floodPer10Min) flood_ = false;
  // A flag can clear only once the oldest activation of a chattering rule
  // is a minute old: before then nothing is walked (a burst would walk every
  // chattering rule at every bit).
  if (now < chatterCheck_) return;
  chatterCheck_ = Clock::TimePoint::max();
  std::erase_if(chattering_, [&](std::size_t i) {
    Rule& r = status_[i];
    while (!r.activations.empty() && r.activations.front() <= now - kMinute)
      r.activations.pop_front();
    if (static_cast<int>(r.activations.size()) > options_.chatterPerMinute) {
      chatterCheck_ = std::min(chatterCheck_, r.activations.front() + kMinute);
      return false;
    }
    r.shown.chattering = false;
    return true;
  });
}

Result<void> AlarmEngine::signedIn(const std::string& who) const {
  if (who.empty()) return Error::of("sign in first: an alarm is handled in someone's name");
  return {};
}

Result<void> AlarmEngine::acknowledge(std::size_t i, const std::string& who) {
  MORVANTIS_TRY_VOID(signedIn(who));
  const AlarmState s = status_[i].shown.state;
  if (!alarmNeedsAck(s))
    return Error::of(std::string("nothing to acknowledge: the alarm is ") + alarmStateWord(s));
  const auto now = clock_.now();
  apply(i, now, who, s == AlarmState::Latched ? "reset" : "acknowledged", [&](Rule& r) {
    // An alarm whose bit is still set goes on as acknowledged; a returned or latched one has
    // nothing left to wait for and ends.
    r.core = r.core == Core::Unacked ? Core::Acked : Core::Normal;
    r.shown.ackedAt = wallOf(now);
    r.shown.ackedBy = who;
  });
  return {};
}

Result<void> AlarmEngine::shelve(std::size_t i, const std::string& who, const std::string& reason,
                                 Clock::Duration duration) {
  MORVANTIS_TRY_VOID(signedIn(who));
  if (reason.empty()) return Error::of("a reason for shelving expected");
  if (duration <= Clock::Duration::zero()) return Error::of("a time to shelve for expected");
  // Both modes share shelvedBy and reason, so shelving here would overwrite who took the alarm out
  // of service and why.
  if (status_[i].outOfService) return Error::of("the alarm is out of service");
  const auto now = clock_.now();
  apply(i, now, who, "shelved: " + reason, [&](Rule& r) {
    r.shelved = true;
    r.shown.shelvedBy = who;
    r.shown.reason = reason;
    r.shown.shelvedUntil = now + duration;
    // Shelving again takes a new number, so the earlier end no longer counts.
    r.shelveTimer = ++timers_;
    deadlines_.push({now + duration, i, r.shelveTimer, true});
  });
  return {};
}

Result<void> AlarmEngine::unshelve(std::size_t i, const std::string& who,
                                   const std::string& reason) {
  MORVANTIS_TRY_VOID(signedIn(who));
  if (!status_[i].shelved) return Error::of("the alarm is not shelved");
  apply(i, clock_.now(), who, reason.empty() ? "unshelved" : "unshelved: " + reason, [&](Rule& r) {
    r.shelved = false;
    r.shelveTimer = 0;
    r.shown.shelvedBy.clear();
    r.shown.reason.clear();
    r.shown.shelvedUntil.reset();
    restore(r);
  });
  return {};
}

Result<void> AlarmEngine::removeFromService(std::size_t i, const std::string& who,
                                            const std::string& reason) {
  MORVANTIS_TRY_VOID(signedIn(who));
  if (reason.empty()) return Error::of("a reason for taking the alarm out of service expected");
  apply(i, clock_.now(), who, "out of service: " + reason, [&](Rule& r) {
    r.outOfService = true;
    // Ends any shelving too, so that its queued deadline cannot bring the alarm back.
    r.shelved = false;
    r.shelveTimer = 0;
    r.shown.shelvedUntil.reset();
    r.shown.shelvedBy = who;
    r.shown.reason = reason;
  });
  return {};
}

Result<void> AlarmEngine::returnToService(std::size_t i, const std::string& who,
                                          const std::string& reason) {
  MORVANTIS_TRY_VOID(signedIn(who));
  if (!status_[i].outOfService) return Error::of("the alarm is in service");
  apply(i, clock_.now(), who, reason.empty() ? "in service" : "in service: " + reason,
        [&](Rule& r) {
          r.outOfService = false;
          r.shown.shelvedBy.clear();
          r.shown.reason.clear();
          restore(r);
        });
  return {};
}

std::vector<std::string> AlarmEngine::tripGroups() const {
  std::vector<std::string> out;
  for (const Group& g : groups_)
    if (g.trip) out.push_back(g.name);
  return out;
}

std::optional<AlarmEngine::FirstOut> AlarmEngine::firstOut(const std::string& group) const {
  for (const Group& g : groups_)
    if (g.name == group) return g.first;
  return std::nullopt;
}

std::optional<std::size_t> AlarmEngine::mostUrgent() const {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < status_.size(); ++i) {
    if (!alarmNeedsAck(status_[i].shown.state)) continue;
    // A lower number is more urgent. Among equals the latest activation wins, and at the same time
    // the rule earlier in the list stays.
    if (!best || rules_[i].priority < rules_[*best].priority ||
        (rules_[i].priority == rules_[*best].priority &&
         status_[i].shown.activatedAt > status_[*best].shown.activatedAt))
      best = i;
  }
  return best;
}

}  // namespace morvantis
