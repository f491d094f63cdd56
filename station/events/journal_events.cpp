#include "station/events/journal_events.h"

#include <algorithm>

#include "station/events/event_log.h"

namespace morvantis {

namespace {

bool is(const std::string& action, const char* word) {
  return action == word;
}

}  // namespace

std::optional<Event> JournalEvents::eventOf(const WriteJournal::Entry& r) const {
  Event e;
  const std::string& a = r.action;
  e.machine = r.machine;
  if (machineOf)
    if (std::string m = machineOf(r); !m.empty()) e.machine = m;
  // The alarm list shows who acknowledged; the row is the journal's proof.
  if (is(a, WriteJournal::kLinkBack) || is(a, WriteJournal::kAcknowledge)) return std::nullopt;
  if (is(a, WriteJournal::kLinkLost)) {
    e.kind = Event::Kind::Link;
    e.alarm = true;
    e.source = r.variable + " (" + r.value + ")";
    e.text = r.result;
  } else if (is(a, WriteJournal::kLimitChange)) {
    e.kind = Event::Kind::Limit;
    e.source = r.variable;
    e.text = r.field + ": " + r.oldValue + " \u2192 " + r.value +
             (r.result.empty() || r.result == "OK" ? std::string() : "  (" + r.result + ")");
  } else if (is(a, WriteJournal::kSignIn) || is(a, WriteJournal::kFailedSignIn) ||
             is(a, WriteJournal::kSignOut) || is(a, WriteJournal::kIdleSignOut) ||
             is(a, WriteJournal::kLockOut) || is(a, WriteJournal::kLockOutEnded)) {
    e.kind = Event::Kind::SignIn;
    e.machine.clear();  // the station's, not a machine's
    // From elsewhere (the web view): where from, beside who.
    e.source = r.value.empty() ? r.user : r.user + " (" + r.value + ")";
    e.text = a + (r.result.empty() || r.result == "OK" ? "" : ": " + r.result);
  } else {
    e.kind = Event::Kind::Write;
    e.alarm = r.result != "OK";
    // A value written over itself changed nothing: the journal keeps the
    // write, the list tells only changes.
    if (!e.alarm && r.oldValue == r.value) return std::nullopt;
    e.source = r.field;
    e.text = r.oldValue + " \u2192 " + r.value + (e.alarm ? "  (" + r.result + ")" : std::string());
  }
  return e;
}

std::optional<std::string> JournalEvents::joinRefused(EventLog& events, const Event& e) const {
  // The writes of one transfer that the PLC refused are one alarm listing
  // their fields: the operator pressed once.
  if (events.events().empty()) return std::nullopt;
  const Event& last = events.events().back();
  if (last.kind != Event::Kind::Write || !last.alarm || last.acknowledged() ||
      last.machine != e.machine ||
      events.clock().wallNow() - last.time >
          std::chrono::duration_cast<std::chrono::microseconds>(kOneTransfer).count())
    return std::nullopt;
  const std::string reason = e.text.substr(std::min(e.text.find("  ("), e.text.size()));
  auto joined = events.amendNewest(last.id, last.source + ", " + e.source, reason);
  if (!joined) return joined.error().text();
  if (!*joined) return std::nullopt;
  return std::string();
}

std::string JournalEvents::tell(EventLog& events, const WriteJournal::Entry& r) const {
  Result<void> stored;
  if (is(r.action, WriteJournal::kLinkBack)) {
    stored = events.end(linkCondition(r.variable));
  } else if (auto e = eventOf(r)) {
    if (e->kind == Event::Kind::Write && e->alarm) {
      if (auto joined = joinRefused(events, *e)) return *joined;
    }
    auto id = is(r.action, WriteJournal::kLinkLost)
                  ? events.begin(linkCondition(r.variable), std::move(*e))
                  : events.add(std::move(*e));
    if (!id) stored = id.error();
  }
  return stored ? std::string() : stored.error().text();
}

}  // namespace morvantis
