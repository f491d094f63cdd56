#pragma once

#include <cstdint>
#include <string>

#include "plant/postgresql/plant_sender.h"
#include "platform/result.h"

namespace morvantis {

// What one upload did (the journal is a spool like any other).
using JournalUpload = SpoolSent;

// Sends the rows of a station's write journal (station/audit) that the plant
// database's journal does not hold yet, in their order, each in its own
// savepoint of one transaction. The local file is the spool: rows written
// while the server was down, or before a restart, go with the next upload.
// Each row is keyed by the login's own station key (stationKey) and its id in
// the file; the server takes a row only when it follows the last one of that
// key and its hash links to it. Fails when the server or the file cannot be
// reached.
Result<JournalUpload> uploadJournal(PgConnection& db, const std::string& journalFile);

// This station's name in the plant journal: the login's name, the host's
// name and the journal file's path ("login:host:/path"), stable across
// restarts and distinct for stations sharing a host. The server takes rows
// under the login's own name only.
Result<std::string> stationKey(PgConnection& db, const std::string& journalFile);

}  // namespace morvantis
