#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "station/alarms/alarm_engine.h"

namespace morvantis::hmi {

// What the station says of alarms, in its language: states, the engine's
// reasons, priorities, the operator's reasons to choose from; and the one
// colour scheme of priorities (colour for what is abnormal, nothing else).
struct AlarmWords {
  using Text = std::function<QString(const char* key, const char* fallback)>;
  Text text;

  QString state(AlarmState s) const;
  // The engine's why ("activated", "shelved: REASON", ...) in words; a
  // reason an operator chose stays as it was chosen.
  QString why(const std::string& why) const;
  QString priority(int priority) const;
  // "TEXT: STATE (WHO: WHY)": an alarm's change as the event list keeps it.
  std::string change(const AlarmEngine& engine, const AlarmChange& c,
                     const std::string& language) const;
  // The short lists an operator picks a reason from.
  std::vector<QString> shelveReasons() const;
  std::vector<QString> serviceReasons() const;

  // The colour of an abnormal alarm of `priority` (1..4).
  static QColor colour(int priority);
  // The colour of the text on it.
  static QColor textColour(int priority);
};

}  // namespace morvantis::hmi
