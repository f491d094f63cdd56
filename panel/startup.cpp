#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::UserControl_Initialize() {}

}  // namespace morvantis
