#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

std::int16_t Morvantis::KurvenExtErfassen() {
  return 0;
}  // {}

}  // namespace morvantis
