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

// Starts that check of the state database at `path` (if it exists) on a
// thread of its own as a station starts, so that it reads the file beside the
// rest of the start. A quickCheck of the same file, unchanged since, takes
// its finding (waiting while it still reads) instead of reading the file
// again; a file changed meanwhile is checked anew. Nothing is trusted from
// an earlier process: damage done while the station was off is found.
void checkAhead(const std::string& path);

}  // namespace morvantis
