#pragma once

#include <string>

#include "station/audit/write_journal.h"
#include "station/sodium/sodium.h"

namespace morvantis::testing {

// The chain of the older stations (version 1), as ten lines of a script
// compute it: SHA-256 of the previous hash and the fields with lengths.
inline std::string olderLink(const std::string& previous, const WriteJournal::Entry& e) {
  std::string bytes = previous;
  for (const std::string* f : {&e.time, &e.machine, &e.variable, &e.value, &e.passwordLevel,
                               &e.result, &e.action, &e.station, &e.user, &e.field, &e.oldValue})
    bytes += std::to_string(f->size()) + ":" + *f + ";";
  return sodium::sha256Hex(bytes);
}

}  // namespace morvantis::testing
