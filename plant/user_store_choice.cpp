#include "plant/user_store_choice.h"

#include "plant/database_choice.h"
#include "plant/plant_library.h"
#include "station/users/sqlite_user_store.h"

namespace morvantis {

Result<std::unique_ptr<UserStore>> openUserStore(const std::string& db) {
  std::string file = db;
  // A plain name is a file, as it always was.
  if (db.rfind("sqlite:", 0) == 0 || db.rfind("postgres", 0) == 0) {
    const DatabaseChoice choice = MORVANTIS_TRY(DatabaseChoice::fromUrl(db));
    if (choice.plant()) return openPlantUsers(choice.target);
    file = choice.target;
  }
  return std::unique_ptr<UserStore>(MORVANTIS_TRY(SqliteUserStore::open(file)));
}

}  // namespace morvantis
