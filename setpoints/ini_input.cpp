#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::IniEingabe_EingabeFertig() {}
void Morvantis::IniEingabe_LostFocus() {}

}  // namespace morvantis
