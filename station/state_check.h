#pragma once

#include "platform/result.h"

namespace morvantis {

class SqliteFile;

// SQLite's quick check of a state database (pages, records, what the indexes
// point to) as a station opens it: a damaged page, an index page included,
// is an error naming the file and the first problems SQLite found, so that
// its owner falls back as for a file that does not open.
Result<void> quickCheck(SqliteFile& file);

}  // namespace morvantis
