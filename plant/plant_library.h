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
  explicit PlantOptions(Clock& c) : clock(c) {}

  // The station's time: when a copy was loaded.
  Clock& clock;
  std::string conninfo;  // a libpq connection string, URI or "service=NAME"
  // The folder where the last loaded copy is kept for when the server is
  // down; empty keeps none.
  std::string stateFolder;
  // False for a reader beside the station's own engine (the limits read on
  // a worker): it reads the copy while the server is down but never writes
  // it, so that its loads cannot put older rows over what the station saved.
  bool keepCopy = true;
  // Hears each change between online and offline.
  std::function<void(const PlantStatus&)> onStatus;
  // Hears a save refused because the server is offline (or not confirmed,
  // its commit unanswered in time), with the message for the operator.
  std::function<void(const std::string& message)> onSaveRefused;
  // How long a call waits for the server before the link counts as offline
  // for it (the engine the panel uses on the screen's thread); zero waits
  // for the connection's own timeouts (a reader on a worker).
  std::chrono::milliseconds answerBudget{0};
};

// The screen's wait for the plant database: far above an activation's
// p99 at 200 stations (about 16 ms), far below a frozen screen.
inline constexpr std::chrono::milliseconds kScreenAnswerBudget{200};

// What sending one of the station's spools (its journal, its trends) to the
// plant tells the station, on the sender's own thread.
struct PlantUploadReport {
  int sent = 0;  // rows sent by this pass
  // Why the station's rows no longer follow on the plant's (a row there
  // that is not this station's, a gap, a broken link); empty while they do.
  std::string problem;
  // Why the server could not be reached; empty when it could.
  std::string offline;
};

// Sends a spool to the plant on a thread of its own, within about a second
// of a row being written; gone, it stops.
class PlantUpload {
 public:
  virtual ~PlantUpload() = default;
  // A row was written: send now rather than at the next look.
  virtual void poke() = 0;
};

// The journal's names for them.
using PlantJournalReport = PlantUploadReport;
using PlantJournalUpload = PlantUpload;

// The entry points of the plant database's library: what they make, or null
// with the reason in `why`.
using MakePlantEngineFn = DatabaseEngine* (*)(PlantOptions* options, std::string* why);
using MakePlantUsersFn = UserStore* (*)(const std::string* conninfo, const std::string* stateFolder,
                                        Clock* clock, std::function<bool()>* offline,
                                        std::string* why);
using OpenPlantUsersFn = UserStore* (*)(const std::string* conninfo, Error* error);
using StartPlantJournalFn =
    PlantJournalUpload* (*)(const std::string* conninfo, const std::string* journalFile,
                            std::function<void(const PlantJournalReport&)>* report,
                            std::string* why);
using StartPlantTrendsFn = PlantUpload* (*)(const std::string* conninfo,
                                            const std::string* stateFile,
                                            std::function<void(const PlantUploadReport&)>* report,
                                            std::string* why);
inline constexpr const char* kStartPlantTrendsSymbol = "morvantis_start_plant_trends";
inline constexpr const char* kStartPlantJournalSymbol = "morvantis_start_plant_journal";
inline constexpr const char* kMakePlantEngineSymbol = "morvantis_make_plant_engine";
inline constexpr const char* kMakePlantUsersSymbol = "morvantis_make_plant_users";
inline constexpr const char* kOpenPlantUsersSymbol = "morvantis_open_plant_users";
inline constexpr const char* kPlantLibrary = "MorvantisPostgresql.so";

// The plant database (plant/postgresql/) lives in a library of its own,
// loaded when a station first asks for it, so that the PostgreSQL client
// and its libraries are loaded only by stations that use it. `library`:
// where it is; empty: beside the program or installed (libraryPath).

// The preset database's engine on the plant's PostgreSQL server (see
// makePostgresqlEngine); fails naming the library and why when it cannot be
// loaded.
Result<std::unique_ptr<DatabaseEngine>> loadPlantEngine(PlantOptions options,
                                                        const std::string& library = {});

// Sends the journal at `journalFile` to the plant database at `conninfo`
// (see JournalUploader); `report` hears each outcome that differs from the
// last, and each pass that sent rows, on the sender's thread.
Result<std::unique_ptr<PlantJournalUpload>> startPlantJournal(
    const std::string& conninfo, const std::string& journalFile,
    std::function<void(const PlantJournalReport&)> report, const std::string& library = {});

// Sends the trends recorded in the state database at `stateFile` to the
// plant's trend table at `conninfo` (see uploadTrends); `report` as above.
Result<std::unique_ptr<PlantUpload>> startPlantTrends(
    const std::string& conninfo, const std::string& stateFile,
    std::function<void(const PlantUploadReport&)> report, const std::string& library = {});

// A station's users in the plant database (see PlantUserStore), which a
// station signs in against, on `clock`.
struct PlantUsers {
  std::unique_ptr<UserStore> store;
  // Whether the store answers from its copy.
  std::function<bool()> offline;
};
// Fails naming the library and why when it cannot be loaded.
Result<PlantUsers> loadPlantUsers(const std::string& conninfo, const std::string& stateFolder,
                                  Clock& clock, const std::string& library = {});

// The plant database's users as an administrator's tool or a script reaches
// them, without an offline copy (see PgUserStore): fails when the server
// cannot be reached, or naming the library when it cannot be loaded.
Result<std::unique_ptr<UserStore>> openPlantUsers(const std::string& conninfo,
                                                  const std::string& library = {});

}  // namespace morvantis
