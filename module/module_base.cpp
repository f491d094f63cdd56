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

}  // namespace morvantis
