/*
 * Both member functions have empty bodies, so calling them changes nothing.
 */
#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::IniLesen() {}
void Morvantis::IniSchreiben() {}

}  // namespace morvantis
