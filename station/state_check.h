#pragma once

#include <string>

#include "platform/result.h"

namespace morvantis {

class SqliteFile;

// SQLite's quick check of a state database (pages, records, what the indexes
// point to) as a station opens it: a damaged page, an index page included,
// is an error naming the file and the first problems SQLite found, so that
// its owner falls back as for a file that does not open.
Result<void> quickCheck(SqliteFile& file);

// The same for a file its owner opens to write: when a check ahead (below)
// still reads the file as it is, the connection's first commit waits for
// its finding and a damaged file refuses every commit, so that reads and the
// start go on meanwhile; else as quickCheck.
Result<void> checkBeforeWriting(SqliteFile& file);

// Starts the check of the state database at `path` (if it exists) on a
// thread of its own as a station starts. Checks of the same file, unchanged
// since, take its finding instead of reading the file again; a file changed
// meanwhile is read anew. Nothing is trusted from an earlier process: damage
// done while the station was off is found.
void checkAhead(const std::string& path);

}  // namespace morvantis
