/*
 * Builds the host, fills its variable store from the project, picks the PLC channel and starts the
 * panel runtime on both. The order matters: texts and variables are in place before
 * PanelRuntime::start takes the host, and the selection is listened to only afterwards. HmiHost
 * adds picture and name caches to the standard host, and nextTurn() moves both on to the next turn
 * of work. An error on the way drops the half-built StationRuntime.
 */
#include "hosts/hmi/station_runtime.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "hosts/hmi/cached_decoder.h"
#include "hosts/hmi/picture_faults.h"
#include "hosts/hmi/turn_services.h"
#include "panel/names.h"
#include "runtime/channels/channel_file.h"
#include "runtime/channels/simulated/simulated_plc.h"

namespace morvantis::hmi {

// The standard host with decoded pictures kept while their files stay, and
// names resolved once per turn of work and kept while the tree stays.
class HmiHost : public StandardHost {
 public:
  HmiHost(Config config, Clock& clock) : StandardHost(std::move(config), clock) {}
  PictureDecoder& pictures() override { return faults_; }
  PictureFaults& faults() { return faults_; }
  std::unique_ptr<Services> createServices() override {
    std::shared_ptr<TreeNames> names = treeNames();
    // Kept across calls until treeNames() hands out another object; then the names start afresh,
    // since the old ones belong to the former tree.
    if (!kept_ || kept_->names() != names) kept_ = std::make_shared<KeptNames>(names);
    return std::make_unique<TurnServices>(StandardHost::createServices(), turn_, kept_);
  }
  void nextTurn() {
    ++turn_;
    cached_.nextTurn();
    if (kept_) kept_->nextTurn();
  }

 private:
  // True when the file is there, as ::stat returns 0 on success. Until the first createServices()
  // there is no kept_, so the file system is asked directly.
  bool look(const std::string& fullPath, struct stat& st) const {
    return kept_ ? kept_->look(fullPath, st) : ::stat(fullPath.c_str(), &st) == 0;
  }

  std::shared_ptr<KeptNames> kept_;
  // The qualified call gets the base class's decoder; a plain pictures() would return faults_,
  // which is not built yet. The lambda reads kept_ at each look, so it follows a replaced
  // KeptNames. faults_ wraps cached_ and has to stay declared after it.
  CachedDecoder cached_{StandardHost::pictures(),
                        [this](const std::string& p, struct stat& st) { return look(p, st); }};
  PictureFaults faults_{cached_};
  std::uint64_t turn_ = 1;
};

Result<std::unique_ptr<StationRuntime>> StationRuntime::start(const Project& project, Clock& clock,
                                                              const std::string& modulePath,
                                                              const std::string& stateFolder,
                                                              std::function<void()> wakeUp) {
  std::unique_ptr<StationRuntime> r(new StationRuntime());
  StandardHost::Config config;
  config.root = project.tree;
  config.permission = project.permission;
  config.twipsX = config.twipsY = 15;
  config.pictures = PixelLayout::Premultiplied;  // drawn as decoded, without a copy
  auto host = std::make_unique<HmiHost>(config, clock);
  // Taken while the host is still at hand: the move into PanelRuntime below passes on ownership,
  // not the address.
  r->hmiHost_ = host.get();
  if (project.database) {
    // A folder that cannot be made does not end the start here; ec keeps create_directories from
    // throwing.
    std::error_code ec;
    std::filesystem::create_directories(stateFolder, ec);
    host->useDatabase(*project.database, stateFolder);
  }

  const ProjectLanguage* language = project.findLanguage(project.language);
  if (!language)
    return Error::in(project.file,
                     "the language \"" + project.language + "\" is not in the project");
  host->texts() = MORVANTIS_TRY(loadLanguage(*language));
  definePanelVariables(project, *host);

  PanelRuntime::Wiring wiring;
  wiring.modulePath = modulePath.empty() ? project.module : modulePath;
  // Building or loading a channel may throw, while start() answers with a Result, so a
  // std::exception becomes an Error here.
  try {
    if (project.simulated) {
      SimulatedPlcConfig sim;
      sim.machines = project.machines;
      sim.pace = project.pace;
      sim.linkDropEvery = project.linkDropEvery;
      sim.outageMachine = project.outageMachine;
      sim.outageEvery = project.outageEvery;
      sim.outageCycles = project.outageCycles;
      sim.faultEvery = project.faultEvery;
      sim.faultCycles = project.faultCycles;
      auto plc = std::make_shared<SimulatedPlc>(sim, host->dispatcher());
      r->simulated_ = plc.get();
      wiring.channel = plc;
    } else {
      wiring.channel = MORVANTIS_TRY(loadChannelFile(project.channelFile, host->dispatcher()));
    }
  } catch (const std::exception& e) {
    return Error::of(e.what());
  }
  wiring.wakeUp = std::move(wakeUp);
  r->runtime_ = MORVANTIS_TRY(PanelRuntime::start(std::move(host), std::move(wiring)));

  StationRuntime* self = r.get();
  VariableStore& store = r->host().store();
  // Subscribed after definePanelVariables(), so the project's starting machine and level do not
  // fire onSelection. The callbacks hold a raw pointer, which stays right because returning r
  // moves the unique_ptr and not the object.
  r->machineToken_ =
      store.subscribe(names::kAktuelleMaschine, [self](const Value&) { self->onSelection(); });
  r->levelToken_ = store.subscribe(names::kPasswort, [self](const Value&) { self->onSelection(); });
  r->written_ = r->host().onWritten.listen([self](const std::string& name, const Value&) {
    if (name == names::kAktuelleMaschine || name == names::kPasswort) self->onSelection();
  });
  return r;
}

// Without runtime_, start() failed early and there is no store to leave. A token of 0 means that
// subscription was never made. The host is still alive here, as runtime_ goes only after this
// body.
StationRuntime::~StationRuntime() {
  if (!runtime_) return;
  VariableStore& store = host().store();
  if (machineToken_) store.unsubscribe(machineToken_);
  if (levelToken_) store.unsubscribe(levelToken_);
}

PictureFaults& StationRuntime::pictureFaults() const {
  return hmiHost_->faults();
}

void StationRuntime::nextTurn() {
  hmiHost_->nextTurn();
}

// Numbers are stored as 16-bit integers, so a screen width has to stay within 32767.
void StationRuntime::definePanelVariables(const Project& project, StandardHost& host) {
  VariableStore& s = host.store();
  s.set(names::kOcxName, Value(""));
  s.set(names::kAufloesung, Value::integer(static_cast<std::int16_t>(project.screenWidth)));
  s.set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(project.machine)));
  s.set(names::kPasswort, Value::integer(static_cast<std::int16_t>(project.passwordLevel)));
  s.set(names::kArabisch, Value::boolean(host.texts().rightToLeft));
  s.set(names::kMaschinenanzahl,
        Value::integer(static_cast<std::int16_t>(project.machines.size())));
  // Machines count from 1 in the variable names: with three machines, i = 0..2 sets the names for
  // m = 1..3.
  for (std::size_t i = 0; i < project.machines.size(); ++i) {
    auto m = static_cast<std::int16_t>(i + 1);
    s.set(names::maschinenbez(m), Value(project.machines[i].designation));
    s.set(names::kurvenAnzahl(m),
          Value::integer(static_cast<std::int16_t>(project.machines[i].cams)));
  }
  // Last, so a variable the project lists itself replaces the value set above under the same name.
  for (const auto& [name, value] : project.variables) s.set(name, value);
}

}  // namespace morvantis::hmi
