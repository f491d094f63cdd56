#include "plant/plant_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "files/library_path.h"
#include "platform/failure.h"

namespace morvantis {

std::string PlantStatus::headerText() const {
  return offline ? "presets from " + copyTime + ", plant database offline" : std::string();
}

namespace {

// An engine in place of one whose library could not be loaded: the panel
// reports its first opening as it reports a server that cannot be reached.
class UnloadedEngine : public DatabaseEngine {
 public:
  explicit UnloadedEngine(std::string why) : why_(std::move(why)) {}
  bool opensFiles() const override { return false; }
  std::unique_ptr<Database> OpenDatabase(const std::string&) override {
    throw Failure(failures::kDatabase, why_, "PostgreSQL");
  }

 private:
  std::string why_;
};

// Users in place of a store whose library could not be loaded.
class UnloadedUsers : public UserStore {
 public:
  explicit UnloadedUsers(std::string why) : why_(std::move(why)) {}
  Result<std::optional<User>> find(const std::string&) override { return fail(); }
  Result<std::vector<User>> all() override { return fail(); }
  Result<void> add(const User&) override { return fail(); }
  Result<void> addAll(const std::vector<User>&) override { return fail(); }
  Result<void> update(const User&) override { return fail(); }
  Result<std::optional<User>> recordFailure(const std::string&, std::int64_t,
                                            const LockOutRule&) override {
    return fail();
  }
  Result<void> signedIn(const SignedIn&) override { return fail(); }
  Result<void> remove(const std::string&) override { return fail(); }

 private:
  Error fail() const { return Error::of(why_); }
  std::string why_;
};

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
  std::lock_guard lock(mutex);
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  Loaded l;
  l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!l.handle) {
    const char* why = dlerror();
    l.why = why ? why : "unknown reason";
  }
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

std::unique_ptr<DatabaseEngine> loadPlantEngine(PlantOptions options, const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  if (auto make = entry<MakePlantEngineFn>(path, kMakePlantEngineSymbol, why))
    if (DatabaseEngine* engine = make(&options, &why))
      return std::unique_ptr<DatabaseEngine>(engine);
  return std::make_unique<UnloadedEngine>(unloaded(path, why));
}

Result<std::unique_ptr<PlantJournalUpload>> startPlantJournal(
    const std::string& conninfo, const std::string& journalFile,
    std::function<void(const PlantJournalReport&)> report, const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  if (auto start = entry<StartPlantJournalFn>(path, kStartPlantJournalSymbol, why))
    if (PlantJournalUpload* upload = start(&conninfo, &journalFile, &report, &why))
      return std::unique_ptr<PlantJournalUpload>(upload);
  return Error::of(unloaded(path, why));
}

PlantUsers loadPlantUsers(const std::string& conninfo, const std::string& stateFolder, Clock& clock,
                          const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  PlantUsers users;
  if (auto make = entry<MakePlantUsersFn>(path, kMakePlantUsersSymbol, why))
    users.store.reset(make(&conninfo, &stateFolder, &clock, &users.offline, &why));
  if (!users.store) {
    users.offline = nullptr;
    users.store = std::make_unique<UnloadedUsers>(unloaded(path, why));
  }
  return users;
}

Result<std::unique_ptr<UserStore>> openPlantUsers(const std::string& conninfo,
                                                  const std::string& library) {
  const std::string path = pathOf(library);
  std::string why;
  auto open = entry<OpenPlantUsersFn>(path, kOpenPlantUsersSymbol, why);
  if (!open) return Error::of(unloaded(path, why));
  Error error = Error::of(unloaded(path, "nothing made"));
  if (UserStore* users = open(&conninfo, &error)) return std::unique_ptr<UserStore>(users);
  return error;
}

}  // namespace morvantis
