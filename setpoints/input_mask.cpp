#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::Sollwert_MouseDown(std::int16_t, std::int16_t, std::int16_t, float, float) {}
void Morvantis::Eingabemaske_EingabeAenderung() {}
void Morvantis::Eingabemaske_Eingabefertig() {}

}  // namespace morvantis
