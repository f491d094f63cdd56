#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::Werteanzeigen(std::int16_t, const Value&, const Value&) {}

}  // namespace morvantis
