/*
 * Names a status byte for exports; the index must be 0 to 5, and 3 gives "Ausgang_2".
 */
#include "station/history/byte_change.h"

namespace morvantis {

std::string byteName(int byte) {
  static constexpr const char* kKanal[] = {"Eingang", "Ausgang", "Merker"};
  return std::string(kKanal[byte / 2]) + "_" + std::to_string(byteNumberOf(byte));
}

}  // namespace morvantis
