#pragma once

#include <memory>
#include <string>

#include "plant/plant_library.h"
#include "platform/database.h"

namespace morvantis {

// The preset database's engine on the plant's PostgreSQL server. One
// connection, kept between loads and saves and made again when it broke.
// Result sets are whole tables ("SELECT T.* FROM T"), bookmarks the rows'
// identity ids. Each row carries a version: a save writes a row only when
// nobody changed it since this station loaded it; otherwise the row is
// reported "changed at another station since it was loaded" and the rest is
// written. While the server cannot be reached, loads come from the copy in
// the state folder and saves are refused.
std::unique_ptr<DatabaseEngine> makePostgresqlEngine(PlantOptions options);

// The copy's file in a state folder.
std::string plantCopyPath(const std::string& stateFolder);

}  // namespace morvantis
