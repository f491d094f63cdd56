#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::EingabeDarstellen(bool) {}
void Morvantis::FußzeileFreigabe(bool) {}

}  // namespace morvantis
