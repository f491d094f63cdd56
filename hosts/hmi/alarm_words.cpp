/*
 * Puts what the alarm engine says into the operator's words and gives each priority its colours.
 * The engine's fixed English words are looked up in two tables, whose keys lead through text() to
 * the wording, with an English fallback beside each. A word missing from the tables is shown as
 * the engine gave it, so nothing is lost, only left untranslated. change() joins these pieces into
 * one line for a state change.
 */
#include "hosts/hmi/alarm_words.h"

#include <algorithm>

namespace morvantis::hmi {

namespace {

// `engine` is compared exactly with the engine's word and is never displayed from here; `key` and
// `fallback` go to text().
struct Word {
  const char* engine;
  const char* key;
  const char* fallback;
};

// The first column must match alarmStateWord letter for letter, while the fallback may differ, as
// "returned, unacknowledged" does by its comma.
constexpr Word kStates[] = {
    {"normal", "alarm_state_normal", "normal"},
    {"unacknowledged", "alarm_state_unacknowledged", "unacknowledged"},
    {"acknowledged", "alarm_state_acknowledged", "acknowledged"},
    {"returned unacknowledged", "alarm_state_returned", "returned, unacknowledged"},
    {"latched", "alarm_state_latched", "latched"},
    {"shelved", "alarm_state_shelved", "shelved"},
    {"suppressed by design", "alarm_state_suppressed", "suppressed by design"},
    {"out of service", "alarm_state_out_of_service", "out of service"},
    {"unknown", "alarm_state_unknown", "unknown"},
};

// The engine's whole reasons, and those it gives a chosen reason after.
constexpr Word kWhys[] = {
    {"activated", "alarm_why_activated", "activated"},
    {"returned", "alarm_why_returned", "returned to normal"},
    {"acknowledged", "alarm_why_acknowledged", "acknowledged"},
    {"reset", "alarm_why_reset", "reset"},
    {"shelve ran out", "alarm_why_shelve_ran_out", "shelving ran out"},
    {"link lost", "alarm_why_link_lost", "link lost"},
    {"link back", "alarm_why_link_back", "link back"},
    {"design condition holds", "alarm_why_design_holds", "machine running"},
    {"design condition does not hold", "alarm_why_design_not", "machine not running"},
    {"unshelved", "alarm_why_unshelved", "unshelved"},
    {"in service", "alarm_why_in_service", "back in service"},
    {"shelved", "alarm_why_shelved", "shelved"},
    {"out of service", "alarm_why_out_of_service", "out of service"},
};

}  // namespace

QString AlarmWords::state(AlarmState s) const {
  const std::string w = alarmStateWord(s);
  for (const Word& k : kStates)
    if (w == k.engine) return text(k.key, k.fallback);
  return QString::fromStdString(w);
}

QString AlarmWords::why(const std::string& why) const {
  // Only the first ": " splits. "shelved: Sensor fault" gives the head "shelved", which is
  // translated, and the rest from colon + 2, "Sensor fault", which is kept as written. Later
  // colons stay in the rest.
  const auto colon = why.find(": ");
  const std::string head = colon == std::string::npos ? why : why.substr(0, colon);
  for (const Word& k : kWhys)
    if (head == k.engine) {
      QString out = text(k.key, k.fallback);
      if (colon != std::string::npos)
        out += QStringLiteral(": ") + QString::fromStdString(why.substr(colon + 2));
      return out;
    }
  // For an unlisted head the whole text is returned, with what follows the colon.
  return QString::fromStdString(why);
}

QString AlarmWords::priority(int priority) const {
  // The number is filled in after the lookup, so a translation must contain %1 but may place it
  // anywhere.
  return text("alarm_priority", "Priority %1").arg(priority);
}

// `c.rule` is an index, so `engine` must hold the rules the change refers to. `language` picks the
// rule's text only; state and reason are worded through text().
std::string AlarmWords::change(const AlarmEngine& engine, const AlarmChange& c,
                               const std::string& language) const {
  QString out = QString::fromStdString(engine.rules()[c.rule].text(language)) +
                QStringLiteral(": ") + state(c.to);
  const QString who = QString::fromStdString(c.who), reason = why(c.why);
  // The brackets hold what is known: "(anna: shelved)" with both, "(anna)" or "(link lost)" with
  // one, and none at all with neither. The colon appears only between two parts.
  if (!who.isEmpty() || !reason.isEmpty())
    out += QStringLiteral(" (") + who +
           (who.isEmpty() || reason.isEmpty() ? QString() : QStringLiteral(": ")) + reason +
           QLatin1Char(')');
  return out.toStdString();
}

// These are finished words, not keys: why() does not translate what follows the colon, so a reason
// recorded there stays in the language it was chosen in.
std::vector<QString> AlarmWords::shelveReasons() const {
  return {text("alarm_reason_maintenance", "Maintenance"),
          text("alarm_reason_sensor", "Sensor fault"),
          text("alarm_reason_known", "Known process state"),
          text("alarm_reason_nuisance", "Nuisance alarm")};
}

// The first two share their keys with shelveReasons, so changing such a translation changes both
// lists.
std::vector<QString> AlarmWords::serviceReasons() const {
  return {text("alarm_reason_maintenance", "Maintenance"),
          text("alarm_reason_sensor", "Sensor fault"),
          text("alarm_reason_rebuild", "Machine being rebuilt")};
}

QColor AlarmWords::colour(int priority) {
  // Red, orange, yellow, violet: told apart also by those who confuse red
  // and green; grey and white stay for what is normal.
  static const QColor colours[] = {QColor(0xd0, 0x10, 0x10), QColor(0xf0, 0x80, 0x00),
                                   QColor(0xf8, 0xd8, 0x00), QColor(0x90, 0x60, 0xc8)};
  // Clamping keeps the index within the four colours: priority 0 gives red, 7 gives violet.
  return colours[std::clamp(priority, 1, 4) - 1];
}

// White is readable on red and violet, black on orange and yellow; a change to the colours above
// needs a look here too.
QColor AlarmWords::textColour(int priority) {
  return priority == 1 || priority == 4 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace morvantis::hmi
