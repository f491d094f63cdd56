#pragma once

#include <cstdint>
#include <string>

#include "panel/names.h"
#include "platform/wall_time.h"

namespace morvantis {

// A machine's six status bytes in the panel's order: inputs, outputs, flags,
// byte 1 then byte 2 of each.
inline constexpr int kStatusBytes = 6;
inline names::Kanal kanalOf(int byte) {
  return static_cast<names::Kanal>(byte / 2);
}
inline int byteNumberOf(int byte) {
  return byte % 2 + 1;
}
// "Eingang_1" ... "Merker_2": the byte's name in exports (ASCII, no blanks).
std::string byteName(int byte);

// What a status byte holds from `time` on: its value, or not received
// (`missing`, the value then being the last one received).
struct ByteChange {
  WallMicros time = 0;
  std::uint8_t value = 0;
  bool missing = true;
  bool operator==(const ByteChange&) const = default;
};

}  // namespace morvantis
