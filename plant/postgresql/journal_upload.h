#pragma once

#include <string>

#include "platform/result.h"

namespace morvantis {

class PgConnection;

// Sends the rows of a station's write journal (station/audit) that the plant
// database's journal does not hold yet, in their order, in one transaction.
// The local file is the spool: rows written while the server was down, or
// before a restart, go with the next upload. Each row is keyed by the
// station and its id in the file, so a row sent twice is stored once.
// Returns the number of rows sent.
Result<int> uploadJournal(PgConnection& db, const std::string& station,
                          const std::string& journalFile);

// This station's name in the plant journal: the host's name and the journal
// file's path, stable across restarts and distinct for stations sharing a host.
std::string journalStation(const std::string& journalFile);

}  // namespace morvantis
