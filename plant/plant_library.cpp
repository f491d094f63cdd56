/*
 * Reaches the plant database through a library loaded at run time. Each public function resolves
 * the path, has the library loaded or found again, looks up one entry point by symbol and calls it
 * with pointers to its arguments. What comes back is owned by the caller; a null result becomes an
 * Error carrying the reason gathered in why.
 */
#include "plant/plant_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <type_traits>

#include "files/library_path.h"

namespace morvantis {

std::string PlantStatus::headerText() const {
  return offline ? "presets from " + copyTime + ", plant database offline" : std::string();
}

namespace {

// Either handle is set, or why holds the loader's reason.
struct Loaded {
  void* handle = nullptr;
  std::string why;
};

// Each library is loaded once and stays for the life of the process: what
// it made lives in it, and libpq and its TLS library are not made to be
// unloaded.
const Loaded& load(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> loaded;
  // Held across dlopen as well, so two threads asking for the same path cannot both load it.
  std::lock_guard lock(mutex);
  auto it = loaded.find(path);
  // A failed load is remembered too: later calls get the same reason without another attempt.
  if (it != loaded.end()) return it->second;
  Loaded l;
  // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, rather than at
  // a later call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
  // later.
  l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!l.handle) {
    const char* why = dlerror();
    l.why = why ? why : "unknown reason";
  }
  // The reference outlives the lock: a map's elements stay in place when others are inserted, and
  // no entry is changed or erased here.
  return loaded.emplace(path, std::move(l)).first->second;
}

// The entry point `symbol` of the library at `path`, or null with `why`.
template <class Fn>
Fn entry(const std::string& path, const char* symbol, std::string& why) {
  const Loaded& l = load(path);
  if (!l.handle) {
    why = l.why;
    return nullptr;
  }
  auto fn = reinterpret_cast<Fn>(dlsym(l.handle, symbol));
  if (!fn) why = std::string("the entry point ") + symbol + " is missing";
  return fn;
}

std::string unloaded(const std::string& path, const std::string& why) {
  return "The plant database library '" + path +
         "' cannot be loaded: " + (why.empty() ? std::string("nothing made") : why);
}

std::string pathOf(const std::string& library) {
  return library.empty() ? libraryPath(kPlantLibrary) : library;
}

}  // namespace

Result<std::unique_ptr<DatabaseEngine>> loadPlantEngine(PlantOptions options,
                                                        const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  if (auto make = entry<MakePlantEngineFn>(path, kMakePlantEngineSymbol, why))
    if (DatabaseEngine* engine = make(&options, &why))
      return std::unique_ptr<DatabaseEngine>(engine);
  return Error::of(unloaded(path, why));
}

namespace {

// The journal's sender and the trends' take the same arguments.
Result<std::unique_ptr<PlantUpload>> startUpload(
    const char* symbol, const std::string& conninfo, const std::string& file,
    std::function<void(const PlantUploadReport&)> report, const std::string& library) {
  // One cast serves both symbols, so this must stop the build if the two signatures ever part.
  static_assert(std::is_same_v<StartPlantJournalFn, StartPlantTrendsFn>);
  const std::string path = pathOf(library);
  std::string why;
  if (auto start = entry<StartPlantTrendsFn>(path, symbol, why))
    if (PlantUpload* upload = start(&conninfo, &file, &report, &why))
      return std::unique_ptr<PlantUpload>(upload);
  return Error::of(unloaded(path, why));
}

}  // namespace

Result<std::unique_ptr<PlantJournalUpload>> startPlantJournal(
    const std::string& conninfo, const std::string& journalFile,
    std::function<void(const PlantJournalReport&)> report, const std::string& library) {
  return startUpload(kStartPlantJournalSymbol, conninfo, journalFile, std::move(report), library);
}

Result<std::unique_ptr<PlantUpload>> startPlantTrends(
    const std::string& conninfo, const std::string& stateFile,
    std::function<void(const PlantUploadReport&)> report, const std::string& library) {
  return startUpload(kStartPlantTrendsSymbol, conninfo, stateFile, std::move(report), library);
}

Result<PlantUsers> loadPlantUsers(const std::string& conninfo, const std::string& stateFolder,
                                  Clock& clock, const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  PlantUsers users;
  if (auto make = entry<MakePlantUsersFn>(path, kMakePlantUsersSymbol, why))
    users.store.reset(make(&conninfo, &stateFolder, &clock, &users.offline, &why));
  // The store is null both when the entry point was not found and when it made nothing, so one
  // test covers both.
  if (!users.store) return Error::of(unloaded(path, why));
  return users;
}

Result<std::unique_ptr<UserStore>> openPlantUsers(const std::string& conninfo,
                                                  const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  auto open = entry<OpenPlantUsersFn>(path, kOpenPlantUsersSymbol, why);
  if (!open) return Error::of(unloaded(path, why));
  // Stands unless the entry point writes its own error, which is then returned without the
  // library's path around it.
  Error error = Error::of(unloaded(path, "nothing made"));
  if (UserStore* users = open(&conninfo, &error)) return std::unique_ptr<UserStore>(users);
  return error;
}

}  // namespace morvantis
