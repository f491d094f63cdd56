/*
 * Takes a number from the bus through a chain of refusals to a PLC write and a journal row.
 * `write` settles at once what needs no limits, then asks for them and returns; their callback
 * goes on in `writeChecked`, which runs `check`, writes and journals. An empty text means success
 * throughout, and any other text is the reason that goes both to the journal and to `done`. The
 * remaining conditions are judged when the limits arrive, not when the command came.
 */
#include "northbound/mqtt/set_value_command.h"

#include <cmath>

#include "hostkit/standard_host.h"
#include "panel/names.h"
#include "platform/failure.h"
#include "station/audit/write_journal.h"

namespace morvantis::mqtt {

namespace {

std::string number(double v) {
  // Whole values are shown as integers: 12.0 becomes the whole 12, while 12.5 stays a floating
  // number. The bound of 1e15 keeps the cast in range and lies below 2^53, up to which a double
  // holds each integer exactly. Infinity fails the bound and NaN the comparison, so a refused
  // value of that kind can still be put into the journal.
  Value n = std::nearbyint(v) == v && std::fabs(v) < 1e15
                ? Value::whole(static_cast<std::int64_t>(v))
                : Value::number(v);
  return WriteJournal::text(n);
}

}  // namespace

SetValueCommand::SetValueCommand(StandardHost& host, Config config)
    : host_(host), config_(std::move(config)) {}

std::string SetValueCommand::check(const std::string& designation, int field,
                                   const std::string& name, double v,
                                   const Result<std::array<SetValueLimits, 6>>& limits) {
  if (!limits) return "the set values' limits cannot be read: " + limits.error().message;
  // `field` has to be 1 to 6 here; it is not checked before it becomes the index 0 to 5.
  const SetValueLimits& l = (*limits)[static_cast<std::size_t>(field - 1)];
  // An equal level is enough: a set value that needs 3 is refused at level 2 and goes through at
  // level 3. One without a level is open to commands.
  if (l.pass && *l.pass > config_.level)
    return "set value " + std::to_string(field) + " needs level " + std::to_string(*l.pass) +
           ", commands act at level " + std::to_string(config_.level);
  // Each bound counts only if it is there, and the bounds themselves are allowed. With a minimum
  // of 0 and no maximum, -1 is refused and the missing side is shown as "-".
  if ((l.min && v < *l.min) || (l.max && v > *l.max))
    return "outside the limits " + (l.min ? number(*l.min) : std::string("-")) + " .. " +
           (l.max ? number(*l.max) : std::string("-"));
  TagRange r = host_.typeOf(name);
  // If the variable's type is not known, neither this range nor the whole-number rule is applied.
  if (r.known) {
    if (r.integer && std::nearbyint(v) != v) return "the PLC takes whole numbers only";
    if (v < r.min || v > r.max)
      return "the PLC holds " + number(r.min) + " .. " + number(r.max) + " only";
  }
  if (config_.operatorEditing && config_.operatorEditing(designation))
    return "the operator is editing the set values of " + designation;
  // Asked before the write, so that where the project requires a journal, a value does not reach
  // the PLC without one.
  if (config_.journalRequired) {
    if (!host_.journal()) return "the journal, which the project requires, is not open";
    if (std::string why = host_.requiredJournalRefusal(); !why.empty()) return why;
  }
  return {};
}

void SetValueCommand::write(int machine, const std::string& designation, int field,
                            const sparkplug::Scalar& value,
                            std::function<void(const std::string&)> done) {
  const std::string name = names::sollwert(designation, field);
  const std::string before = WriteJournal::text(host_.store().held(name));
  // A boolean, a text or an empty value leaves this unset and ends as "a number expected".
  std::optional<double> v;
  if (const auto* i = std::get_if<std::int64_t>(&value)) v = static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) v = *d;
  std::string why;
  if (!v || !std::isfinite(*v))
    why = "a number expected";
  else if (!config_.editPermitted)
    why = "set values are locked at this station (permission 0)";
  else if (!config_.limits)
    why = "the set values' limits are not known";
  if (!why.empty()) {
    journal(machine, name, v ? number(*v) : std::string("(no number)"), before, "refused: " + why);
    // A refusal here reaches `done` before `write` returns; the other outcomes come from the
    // limits' callback.
    if (done) done(why);
    return;
  }
  // The rest once the limits are read: the value held before is the one
  // the command met.
  config_.limits(designation, [this, alive = std::weak_ptr<int>(alive_), machine, designation,
                               field, name, value = *v, before, done = std::move(done)](
                                  const Result<std::array<SetValueLimits, 6>>& limits) {
    // Checked before a member is touched, because `this` may be gone by now. In that case nothing
    // is written or journaled and `done` is not called.
    if (!alive.lock()) return;
    const std::string result =
        writeChecked(machine, designation, field, name, value, before, limits);
    if (done) done(result);
  });
}

std::string SetValueCommand::writeChecked(int machine, const std::string& designation, int field,
                                          const std::string& name, double v,
                                          const std::string& before,
                                          const Result<std::array<SetValueLimits, 6>>& limits) {
  const std::string why = check(designation, field, name, v, limits);
  const std::string shown = number(v);
  if (!why.empty()) {
    journal(machine, name, shown, before, "refused: " + why);
    return why;
  }
  Value written =
      std::nearbyint(v) == v ? Value::whole(static_cast<std::int64_t>(v)) : Value::number(v);
  std::string result;
  try {
    host_.store().write(name, written);
  } catch (const Failure& f) {
    // A failure without a description gets a text of its own, since an empty result would be read
    // as success.
    result = f.description.empty() ? "the PLC did not take it" : f.description;
  }
  journal(machine, name, shown, before, result.empty() ? "OK" : result);
  return result;
}

void SetValueCommand::journal(int machine, const std::string& name, const std::string& value,
                              const std::string& before, const std::string& result) {
  WriteJournal* j = host_.journal();
  // Without an open journal no row is made; the outcome still goes to the caller.
  if (!j) return;
  WriteJournal::Entry e;
  e.time = WriteJournal::timeText(host_.clock().wallNow());
  e.machine = std::to_string(machine);
  e.variable = name;
  e.value = value;
  e.passwordLevel = std::to_string(config_.level);
  e.result = result;
  e.station = j->station();
  e.user = config_.source;
  e.field = WriteJournal::fieldOf(name);
  e.oldValue = before;
  // A row that cannot be kept is the journal's state, told as for the
  // keypad's, on the runtime's thread.
  StandardHost& host = host_;
  // The callback holds the host and not `this`, as the row may be committed after this command
  // object is gone. `posted` is fixed when the row is queued and decides whether a failure has to
  // be posted to the runtime's thread or can be told directly.
  j->queue(e, [&host, posted = j->committingOnWorker()](const Result<void>& done) {
    if (done) return;
    const std::string why = done.error().message;
    if (!posted) return host.onJournalFailure(why);
    host.dispatcher().post([&host, why] { host.onJournalFailure(why); });
  });
}

}  // namespace morvantis::mqtt
