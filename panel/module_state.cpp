#include "panel/module_state.h"

#include "platform/failure.h"

namespace morvantis {

namespace {
std::unique_ptr<ModuleState>& instanz() {
  static std::unique_ptr<ModuleState> m = std::make_unique<ModuleState>();
  return m;
}
}  // namespace

ModuleState& modul() {
  return *instanz();
}
void modulNeuLaden() {
  instanz() = std::make_unique<ModuleState>();
}

Host& ModuleState::wirt() {
  if (!host) throw Failure(failures::kServiceUnavailable, "No host");
  return *host;
}

VariableAccess& ModuleState::variablen() {
  if (!variablen_) variablen_ = wirt().createVariableAccess();
  return *variablen_;
}

Services& ModuleState::dienste() {
  if (!dienste_) dienste_ = wirt().createServices();
  return *dienste_;
}

DatabaseEngine& ModuleState::datenbank() {
  if (!datenbank_) datenbank_ = wirt().createDatabaseEngine();
  return *datenbank_;
}

}  // namespace morvantis
