#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "station/audit/write_journal.h"
#include "station/events/event.h"

namespace morvantis {

class EventLog;

// Every row the journal is given is also an entry of the event list: the
// journal's rows are where the host hears of writes, limit changes, links
// and sign-ins, so the list is fed there and nowhere else.
struct JournalEvents {
  // The designation of the machine a row names (a number, a designation
  // or, for a link, the PLC's name); empty keeps the row's.
  std::function<std::string(const WriteJournal::Entry&)> machineOf;

  // Puts the row into `events`; returns why it could not be stored, or an
  // empty text. Links lost and back begin and end the link's condition.
  std::string tell(EventLog& events, const WriteJournal::Entry& row) const;
  // The entry a row makes (without its time); none for a link coming back,
  // which ends the entry of its loss, nor for a value written unchanged,
  // nor for an acknowledgement (the alarm shows it).
  std::optional<Event> eventOf(const WriteJournal::Entry& row) const;
  static std::string linkCondition(const std::string& plc) { return "link " + plc; }
  // Refused writes this close together are one transfer's.
  static constexpr std::chrono::seconds kOneTransfer{1};

 private:
  // Joins a refused write to the refused transfer just told; none: not one
  // of it; else why it could not be stored, or empty.
  std::optional<std::string> joinRefused(EventLog& events, const Event& e) const;
};

}  // namespace morvantis
