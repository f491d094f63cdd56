/*
 * Creates the host's outside objects at first use and drops them when that host ends. Each
 * accessor goes through wirt(), so without a host a first use throws Failure instead of
 * dereferencing null.
 */
#include "module/module_base.h"

#include "platform/failure.h"

namespace morvantis {

Host& ModuleBase::wirt() {
  if (!host) throw Failure(failures::kServiceUnavailable, "No host");
  return *host;
}

VariableAccess& ModuleBase::variablen() {
  if (!variablen_) variablen_ = wirt().createVariableAccess();
  return *variablen_;
}

Services& ModuleBase::dienste() {
  if (!dienste_) dienste_ = wirt().createServices();
  return *dienste_;
}

DatabaseEngine& ModuleBase::datenbank() {
  if (!datenbank_) datenbank_ = wirt().createDatabaseEngine();
  return *datenbank_;
}

void ModuleBase::wirtEndet(const Host* endender) {
  // Another host's objects stay: the module holds only those of `host`.
  if (!endender || endender != host) return;
  // The objects go while `host` is still set; the next use creates them from the new host.
  fehlerObjekt.reset();
  datenbank_.reset();
  dienste_.reset();
  variablen_.reset();
  host = nullptr;
}

}  // namespace morvantis
