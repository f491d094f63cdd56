#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/wall_time.h"
#include "station/alarms/alarm_state.h"
#include "station/events/alarm_rule.h"

namespace morvantis {

// One change of an alarm's state, with who made it and why ("" who: the
// process or the station itself).
struct AlarmChange {
  std::size_t rule = 0;
  AlarmState from = AlarmState::Normal;
  AlarmState to = AlarmState::Normal;
  Clock::TimePoint at{};
  WallMicros time = 0;
  std::string who;
  std::string why;
};

// The alarm rules' states, without a toolkit: fed bit changes (with the time
// of the poll that saw them), the machines' design conditions, links lost and
// back and the operators' actions; moved on by tick(). Changes are gathered
// until taken, so that whoever records them writes a batch at a time.
class AlarmEngine {
 public:
  struct Options {
    int floodPer10Min = 10;    // more than this in ten minutes is a flood
    int chatterPerMinute = 2;  // more activations than this a minute: chattering
  };
  struct Status {
    AlarmState state = AlarmState::Normal;
    bool input = false;   // the bit as last seen
    bool active = false;  // the bit after the delays
    bool chattering = false;
    Clock::TimePoint changedAt{};  // when the bit of the last activation changed
    std::optional<WallMicros> activatedAt, ackedAt, returnedAt;
    std::string ackedBy;
    std::string shelvedBy, reason;  // shelved or out of service: by whom, why
    std::optional<Clock::TimePoint> shelvedUntil;
  };
  // The first alarms of a trip group since it was last all normal: more
  // than one when their bits changed in the same poll.
  struct FirstOut {
    std::vector<std::size_t> rules;
    Clock::TimePoint at{};
    bool simultaneous() const { return rules.size() > 1; }
  };

  AlarmEngine(std::vector<AlarmRule> rules, std::vector<std::string> machines, Options options,
              Clock& clock);

  // The process.
  void input(std::size_t rule, bool on, Clock::TimePoint at);
  void designCondition(std::size_t rule, bool holds, Clock::TimePoint at);
  void linkLost(std::size_t rule, Clock::TimePoint at);
  void linkBack(std::size_t rule, Clock::TimePoint at);
  // Delays ending and shelves running out up to `now`.
  void tick(Clock::TimePoint now);

  // The operators; `who` is the signed-in user, none refused.
  Result<void> acknowledge(std::size_t rule, const std::string& who);
  Result<void> shelve(std::size_t rule, const std::string& who, const std::string& reason,
                      Clock::Duration duration);
  Result<void> unshelve(std::size_t rule, const std::string& who, const std::string& reason);
  Result<void> removeFromService(std::size_t rule, const std::string& who,
                                 const std::string& reason);
  Result<void> returnToService(std::size_t rule, const std::string& who, const std::string& reason);

  const std::vector<AlarmRule>& rules() const { return rules_; }
  const Status& status(std::size_t rule) const { return status_[rule].shown; }
  AlarmState state(std::size_t rule) const { return status_[rule].shown.state; }
  const std::string& machine(std::size_t rule) const { return machine_[rule]; }
  const std::string& group(std::size_t rule) const { return groups_[group_[rule]].name; }
  // Trip groups by name, in the order of their first rule.
  std::vector<std::string> tripGroups() const;
  std::optional<FirstOut> firstOut(const std::string& group) const;
  bool flood() const { return flood_; }
  // Activations in the last ten minutes (as of the last input or tick).
  int perTenMinutes() const { return static_cast<int>(recent_.size()); }
  int unacknowledged() const { return needAck_; }
  // The most urgent rule asking for an acknowledgement, newest first among equals.
  std::optional<std::size_t> mostUrgent() const;

  std::vector<AlarmChange> takeChanges() { return std::exchange(changes_, {}); }
  bool hasChanges() const { return !changes_.empty(); }

 private:
  enum class Core { Normal, Unacked, Acked, Returned, Latched };
  struct Rule {
    Status shown;
    Core core = Core::Normal;
    bool designHolds = true;
    bool shelved = false;
    bool outOfService = false;
    bool unknown = false;
    // The pending delay's and shelve's numbers; a deadline of another number is stale.
    std::uint64_t delayTimer = 0, shelveTimer = 0;
    Clock::TimePoint inputAt{};
    std::deque<Clock::TimePoint> activations;  // of the last minute
  };
  struct Group {
    std::string name;
    bool trip = false;
    int abnormal = 0;
    std::optional<FirstOut> first{};
  };
  struct Deadline {
    Clock::TimePoint at;
    std::size_t rule;
    std::uint64_t timer;
    bool shelve;
    bool operator>(const Deadline& o) const { return at > o.at; }
  };

  AlarmState derived(const Rule& r) const;
  // Runs `change` on rule `i` and tells what it changed of the state.
  template <typename F>
  void apply(std::size_t i, Clock::TimePoint at, const std::string& who, const std::string& why,
             F change);
  void settled(std::size_t i, bool active, Clock::TimePoint at);
  void activated(std::size_t i, Clock::TimePoint at);
  void restore(Rule& r) const;
  void ageRates(Clock::TimePoint now);
  WallMicros wallOf(Clock::TimePoint at) const;
  static bool abnormal(AlarmState s);
  Result<void> signedIn(const std::string& who) const;

  std::vector<AlarmRule> rules_;
  Options options_;
  Clock& clock_;
  std::vector<Rule> status_;
  std::vector<std::string> machine_;
  std::vector<std::size_t> group_;
  std::vector<Group> groups_;
  std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
  std::uint64_t timers_ = 0;
  std::deque<Clock::TimePoint> recent_;  // activations of the last ten minutes
  std::vector<std::size_t> chattering_;
  Clock::TimePoint chatterCheck_ = Clock::TimePoint::max();  // when a flag may clear first
  bool flood_ = false;
  int needAck_ = 0;
  std::vector<AlarmChange> changes_;
};

}  // namespace morvantis
