#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void ModuleState::HoleAufloesung(std::int16_t) {}
void ModuleState::PosObjekt(Element&, float, float, float, float, bool, std::int16_t, std::int16_t,
                            std::int16_t, std::int16_t, bool) {}
void Morvantis::UserControl_Resize() {}

}  // namespace morvantis
