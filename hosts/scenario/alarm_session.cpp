/*
 * Runs a project's alarm engine on a clock that scripts move, and supplies the script commands
 * that drive and print it. Each command function checks its words while the script is parsed and
 * returns an action that runs later against the Driver. The actions find the session through the
 * driver, and those that change something end in tell(), which prints the state changes the engine
 * has gathered. Changes heard from the variable store reach tell() through the inputs' callback.
 */
#include "hosts/scenario/alarm_session.h"

#include "hosts/scenario/driver.h"
#include "hosts/scenario/value_format.h"
#include "panel/names.h"
#include "station/alarms/alarm_list.h"

#include <algorithm>

namespace morvantis::scenario {

namespace {

// Script time starts at 2027-01-01 00:00:00 UTC, so that runs print alike.
constexpr WallMicros kScriptStart = 1798761600LL * 1000000;

// Cut to whole milliseconds since the clock's epoch.
long long msOf(Clock::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Commands parse without a session; its absence shows only when one runs, and is reported with the
// script's line.
AlarmSession& session(Driver& d, int line, const std::string& command) {
  if (!d.alarmSession()) throw ScriptError(line, command + " needs the driver's --alarms PROJECT");
  return *d.alarmSession();
}

// Who acts: the user signed in with `signin`; nobody without --users.
std::string who(Driver& d) {
  return d.signInSession() ? d.signInSession()->signIn().user() : std::string();
}

int level(Driver& d) {
  const Value v = d.host().store().held(names::kPasswort);
  // Anything that is not a number counts as level 0, so removing and restoring alarms is then
  // refused.
  return v.isNumeric() ? static_cast<int>(v.toDouble()) : 0;
}

}  // namespace

AlarmSession::AlarmSession(const Project& project, VariableStore& store)
    : project_(project), clock_(kScriptStart) {
  std::vector<std::string> machines;
  for (const SimulatedMachine& m : project_.machines) machines.push_back(m.designation);
  AlarmEngine::Options o;
  o.floodPer10Min = project_.alarmHandling.floodPer10Min;
  o.chatterPerMinute = project_.alarmHandling.chatterPerMinute;
  // The engine comes before the inputs, which are given a reference to it.
  engine_ = std::make_unique<AlarmEngine>(project_.alarms, machines, o, clock_);
  // With priority 0 no horn is made; a null horn() is how the commands know that the project has
  // none.
  if (project_.alarmHandling.horn.priority > 0)
    horn_ = std::make_unique<AlarmHorn>(project_.alarmHandling.horn.priority);
  AlarmInputs::Config c;
  // Every rule on one link: `alarm link down` loses them all.
  c.heard = [this] {
    // Without a driver there is nowhere to print, and the engine's changes are not taken here.
    if (driver) tell(*driver);
  };
  inputs_ = std::make_unique<AlarmInputs>(store, *engine_, clock_, std::move(c));
}

AlarmSession::~AlarmSession() = default;

Result<std::unique_ptr<AlarmSession>> AlarmSession::open(const std::string& projectFile,
                                                         VariableStore& store) {
  const Project p = MORVANTIS_TRY(loadProject(projectFile));
  // A project without rules is refused at the start, so a session has at least one alarm to act
  // on.
  if (p.alarms.empty()) return Error::of(projectFile + ": \"alarms\": no alarm rules");
  return std::unique_ptr<AlarmSession>(new AlarmSession(p, store));
}

void AlarmSession::tell(Driver& d) {
  // Taken once and kept, because the horn must judge the same changes that are printed. Its "horn
  // on" line thus follows the alarms that set it off.
  const auto changes = engine_->takeChanges();
  for (const AlarmChange& c : changes) {
    // Rules count from 0 in the engine and from 1 in scripts: index 2 prints as "alarm 3".
    std::string line = "alarm " + std::to_string(c.rule + 1) + " " + alarmStateWord(c.from) +
                       " -> " + alarmStateWord(c.to) + " at " + std::to_string(msOf(c.at)) + "ms";
    if (!c.who.empty()) line += " by " + quoted(c.who);
    if (!c.why.empty()) line += " why " + quoted(c.why);
    d.say(line);
  }
  if (horn_ && horn_->heard(*engine_, changes)) d.say("horn on");
}

Action advanceCommand(LineParser& p, PanelUse&) {
  // Zero is allowed: it runs the engine's tick without moving the time.
  const long long ms = p.integer("milliseconds", 0, 365LL * 24 * 3600 * 1000);
  return [ms](Driver& d, int line) {
    AlarmSession& s = session(d, line, "advance");
    s.clock().advance(std::chrono::milliseconds(ms));
    // The clock jumps in one step and the engine ticks once, at the new time: "advance 60000" is
    // one tick a minute later, not a series of them.
    s.engine().tick(s.clock().now());
    s.tell(d);
  };
}

Action alarmCommand(LineParser& p, PanelUse&) {
  const std::string action = p.word("ack, shelve, unshelve, remove, restore, link or silence");
  std::size_t rule = 0;
  long long minutes = 0;
  std::string reason, how;
  if (action == "link") {
    how = p.word("down or up");
    if (how != "down" && how != "up") p.fail("down or up expected, not '" + how + "'");
  } else if (action != "silence") {
    if (action != "ack" && action != "shelve" && action != "unshelve" && action != "remove" &&
        action != "restore")
      p.fail("ack, shelve, unshelve, remove, restore, link or silence expected, not '" + action +
             "'");
    // The script's number becomes an index, so alarm 3 is rule 2. The upper bound is only a rough
    // limit, as the project's own count is checked when the action runs.
    rule = static_cast<std::size_t>(p.integer("alarm number", 1, 100000) - 1);
    // At least one minute, at most 10080, which is seven days.
    if (action == "shelve") minutes = p.integer("minutes", 1, 7 * 24 * 60);
    if (action == "shelve" || action == "remove") reason = p.string("reason");
  }
  // Captured by value, since the action runs after these locals are gone.
  return [=](Driver& d, int line) {
    AlarmSession& s = session(d, line, "alarm");
    AlarmEngine& e = s.engine();
    // link and silence carry no alarm number, so rule stays 0 for them and is not checked.
    if (action != "link" && action != "silence" && rule >= e.rules().size())
      throw ScriptError(line, "alarm " + std::to_string(rule + 1) + ": the project has " +
                                  std::to_string(e.rules().size()) + " alarms");
    Result<void> done;
    const std::string by = who(d);
    if (action == "ack") {
      done = e.acknowledge(rule, by);
    } else if (action == "shelve") {
      done = e.shelve(rule, by, reason, std::chrono::minutes(minutes));
    } else if (action == "unshelve") {
      done = e.unshelve(rule, by, "");
    } else if (action == "remove" || action == "restore") {
      // As at the station: out of service and back at password level 5 only.
      if (level(d) < 5)
        done = Error::of("password level 5 needed");
      else if (action == "remove")
        done = e.removeFromService(rule, by, reason);
      else
        done = e.returnToService(rule, by, "");
    } else if (action == "link") {
      s.inputs().link("", how == "up");
    } else if (!s.horn()) {
      done = Error::of("the project has no horn");
    } else {
      done = s.horn()->silence(by);
      if (done) d.say("horn silenced by " + quoted(by));
    }
    // A refusal is printed as a line of the run, where an alarm number beyond the project's rules
    // throws a ScriptError. The number is given only for actions that have one, as in "refused
    // alarm ack 3: ...".
    if (!done)
      d.say("refused alarm " + action +
            (action == "link" || action == "silence" ? std::string()
                                                     : " " + std::to_string(rule + 1)) +
            ": " + done.error().text());
    s.tell(d);
  };
}

// Prints a summary line and then a row for each listed alarm. It only reads: neither tick() nor
// tell() is called, so time stands still and changes not yet printed stay with the engine.
Action alarmsCommand(LineParser&, PanelUse&) {
  return [](Driver& d, int line) {
    AlarmSession& s = session(d, line, "alarms");
    const AlarmEngine& e = s.engine();
    // The horn part is left out altogether when the project has none, rather than shown as off.
    d.say(std::string("alarms flood=") + (e.flood() ? "yes" : "no") +
          " per10min=" + std::to_string(e.perTenMinutes()) +
          " unacknowledged=" + std::to_string(e.unacknowledged()) +
          (s.horn() ? std::string(" horn=") + (s.horn()->sounding() ? "on" : "off") : ""));
    const AlarmList list = AlarmList::of(e, {}, 0, e.rules().size());
    for (std::size_t r : list.rules) {
      const auto& st = e.status(r);
      std::string row = "alarm " + std::to_string(r + 1) + " " + alarmStateWord(st.state) +
                        " priority=" + std::to_string(e.rules()[r].priority);
      if (!e.machine(r).empty()) row += " machine=" + e.machine(r);
      // first-out belongs to the alarm's group, so the row is marked only if this very rule is
      // among those that came first; "simultaneous" is added where the group's record says so.
      if (const auto first = e.firstOut(e.group(r));
          first && std::find(first->rules.begin(), first->rules.end(), r) != first->rules.end())
        row += first->simultaneous() ? " first-out simultaneous" : " first-out";
      if (st.chattering) row += " chattering";
      if (!st.ackedBy.empty()) row += " acknowledged-by=" + quoted(st.ackedBy);
      if (!st.shelvedBy.empty())
        row += " by=" + quoted(st.shelvedBy) + " reason=" + quoted(st.reason);
      d.say(row);
    }
  };
}

}  // namespace morvantis::scenario
