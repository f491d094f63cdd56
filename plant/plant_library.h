#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/database.h"
#include "station/users/user_store.h"

namespace morvantis {

class Clock;

// Where a station's presets come from right now.
struct PlantStatus {
  bool offline = false;
  std::string copyTime;  // "HH:MM" of the copy in use while offline
  std::string reason;    // why the server could not be reached
  // The header's text while offline, empty while online.
  std::string headerText() const;
};

struct PlantOptions {
  std::string conninfo;  // a libpq connection string, URI or "service=NAME"
  // The folder where the last loaded copy is kept for when the server is
  // down; empty keeps none.
  std::string stateFolder;
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  // Hears each change between online and offline.
  std::function<void(const PlantStatus&)> onStatus;
  // Hears a save refused because the server is offline, with the message
  // for the operator.
  std::function<void(const std::string& message)> onSaveRefused;
  // The station's write journal, sent to the plant journal after each load
  // that reached the server; empty: none.
  std::string journalFile;
};

// The entry points of the plant database's library: what they make, or null
// with the reason in `why`.
using MakePlantEngineFn = DatabaseEngine* (*)(PlantOptions* options, std::string* why);
using MakePlantUsersFn = UserStore* (*)(const std::string* conninfo, const std::string* stateFolder,
                                        Clock* clock, std::function<bool()>* offline,
                                        std::string* why);
using OpenPlantUsersFn = UserStore* (*)(const std::string* conninfo, Error* error);
inline constexpr const char* kMakePlantEngineSymbol = "morvantis_make_plant_engine";
inline constexpr const char* kMakePlantUsersSymbol = "morvantis_make_plant_users";
inline constexpr const char* kOpenPlantUsersSymbol = "morvantis_open_plant_users";
inline constexpr const char* kPlantLibrary = "MorvantisPostgresql.so";

// The plant database (plant/postgresql/) lives in a library of its own,
// loaded when a station first asks for it, so that the PostgreSQL client
// and its libraries are loaded only by stations that use it. `library`:
// where it is; empty: beside the program or installed (libraryPath).

// The preset database's engine on the plant's PostgreSQL server (see
// makePostgresqlEngine). One whose library cannot be loaded fails each
// opening naming the library and why.
std::unique_ptr<DatabaseEngine> loadPlantEngine(PlantOptions options,
                                                const std::string& library = {});

// A station's users in the plant database (see PlantUserStore), which a
// station signs in against, on `clock`.
struct PlantUsers {
  std::unique_ptr<UserStore> store;
  // Whether the store answers from its copy; empty when the library could
  // not be loaded, and then every request fails naming it.
  std::function<bool()> offline;
};
PlantUsers loadPlantUsers(const std::string& conninfo, const std::string& stateFolder, Clock& clock,
                          const std::string& library = {});

// The plant database's users as an administrator's tool or a script reaches
// them, without an offline copy (see PgUserStore): fails when the server
// cannot be reached, or naming the library when it cannot be loaded.
Result<std::unique_ptr<UserStore>> openPlantUsers(const std::string& conninfo,
                                                  const std::string& library = {});

}  // namespace morvantis
