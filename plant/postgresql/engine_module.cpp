// The entry points of MorvantisPostgresql.so, which plant/plant_library
// loads. Nothing is thrown across them.
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "plant/plant_library.h"
#include "plant/postgresql/journal_uploader.h"
#include "plant/postgresql/pg_user_store.h"
#include "plant/postgresql/plant_users.h"
#include "plant/postgresql/postgresql_engine.h"
#include "plant/postgresql/trend_upload.h"

namespace {

// Runs `make`, which must return a pointer, and turns an exception into null with its text in
// `why`, so that callers across the library's edge see only return values. `why` may be null, and
// stays untouched when `make` returns null by itself.
template <class Make>
auto guarded(std::string* why, Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  } catch (...) {
    if (why) *why = "unknown failure";
  }
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) morvantis::DatabaseEngine*
morvantis_make_plant_engine(morvantis::PlantOptions* options, std::string* why) {
  // A symbol looked up by name carries no type, so this ties the signature here to the alias the
  // caller casts to: changing only one of them stops the build.
  static_assert(
      std::is_same_v<decltype(&morvantis_make_plant_engine), morvantis::MakePlantEngineFn>);
  // The caller's options are moved from, and `release` hands the engine's ownership over as a raw
  // pointer.
  return guarded(why,
                 [&] { return morvantis::makePostgresqlEngine(std::move(*options)).release(); });
}

extern "C" __attribute__((visibility("default"))) morvantis::UserStore* morvantis_make_plant_users(
    const std::string* conninfo, const std::string* stateFolder, morvantis::Clock* clock,
    std::function<bool()>* offline, std::string* why) {
  static_assert(std::is_same_v<decltype(&morvantis_make_plant_users), morvantis::MakePlantUsersFn>);
  return guarded(why, [&]() -> morvantis::UserStore* {
    // The caller owns the store. `offline` keeps only the bare pointer, so it must not be called
    // once the store is deleted.
    auto* store = new morvantis::PlantUserStore(*conninfo, *stateFolder, *clock);
    *offline = [store] { return store->offline(); };
    return store;
  });
}

extern "C" __attribute__((visibility("default"))) morvantis::UserStore* morvantis_open_plant_users(
    const std::string* conninfo, morvantis::Error* error) {
  static_assert(std::is_same_v<decltype(&morvantis_open_plant_users), morvantis::OpenPlantUsersFn>);
  std::string why;
  // Failure comes in two ways: `open` returns an error, copied to `error` as it is, or something
  // throws, which fills `why` instead.
  morvantis::UserStore* users = guarded(&why, [&]() -> morvantis::UserStore* {
    auto store = morvantis::PgUserStore::open(*conninfo);
    if (!store) {
      *error = store.error();
      return nullptr;
    }
    return store->release();
  });
  // With `why` empty, `error` already holds what `open` reported and must not be overwritten.
  if (!users && !why.empty()) *error = morvantis::Error::of(why);
  return users;
}

extern "C" __attribute__((visibility("default"))) morvantis::PlantJournalUpload*
morvantis_start_plant_journal(const std::string* conninfo, const std::string* journalFile,
                              std::function<void(const morvantis::PlantJournalReport&)>* report,
                              std::string* why) {
  static_assert(
      std::is_same_v<decltype(&morvantis_start_plant_journal), morvantis::StartPlantJournalFn>);
  return guarded(why, [&]() -> morvantis::PlantJournalUpload* {
    // `report` is moved out of the caller's function object, so the caller cannot go on using its
    // own.
    return morvantis::startJournalUploader(*conninfo, *journalFile, std::move(*report)).release();
  });
}

extern "C" __attribute__((visibility("default"))) morvantis::PlantUpload*
morvantis_start_plant_trends(const std::string* conninfo, const std::string* stateFile,
                             std::function<void(const morvantis::PlantUploadReport&)>* report,
                             std::string* why) {
  static_assert(
      std::is_same_v<decltype(&morvantis_start_plant_trends), morvantis::StartPlantTrendsFn>);
  return guarded(why, [&]() -> morvantis::PlantUpload* {
    return morvantis::startTrendUploader(*conninfo, *stateFile, std::move(*report)).release();
  });
}
