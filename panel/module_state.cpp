/*
 * Builds the module state on first use; a reload destroys it, so no reference may outlive that.
 */
#include "panel/module_state.h"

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

}  // namespace morvantis
