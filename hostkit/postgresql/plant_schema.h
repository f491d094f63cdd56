#pragma once

#include "platform/result.h"

namespace morvantis {

class PgConnection;

// The plant database's schema, the version this program writes and reads.
inline constexpr int kPlantSchemaVersion = 1;

// The version a database holds: 0 for one without the schema.
Result<int> plantSchemaVersion(PgConnection& db);

// Creates the schema in one transaction (version table, presets with a row
// version bumped by a trigger, the append-only journal, the station role).
// A database that already holds this version is left as it is; one holding
// a newer version is refused and not touched.
Result<void> initPlantSchema(PgConnection& db);

}  // namespace morvantis
