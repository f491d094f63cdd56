#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::Fußzeile_TasteClick(std::int16_t) {}
void Morvantis::WerteLesen() {}
void Morvantis::WerteSchreiben() {}

}  // namespace morvantis
