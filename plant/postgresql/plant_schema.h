#pragma once

#include "platform/result.h"

namespace morvantis {

class PgConnection;

// The plant database's schema, the version this program writes and reads.
inline constexpr int kPlantSchemaVersion = 6;

// The version a database holds: 0 for one without the schema.
Result<int> plantSchemaVersion(PgConnection& db);

// Creates the schema, or brings an older one up to `upTo`, in one
// transaction (version table, presets with a row version bumped by a
// trigger, the append-only journal, the users, the station role); what the
// tables hold is kept. A database that already holds that version is left as
// it is; one holding a newer version than this program's is refused and not
// touched.
Result<void> initPlantSchema(PgConnection& db, int upTo = kPlantSchemaVersion);

}  // namespace morvantis
