#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace morvantis {

// Whether the bytes begin as a GIF file does.
bool isGif(std::span<const std::uint8_t> file);

// The blocks of a GIF up to the end of its first frame are all there: stb
// reads what is missing as zeros and would show a cut file as a picture.
Result<void> checkGifFirstFrame(std::span<const std::uint8_t> file, const std::string& fileName);

}  // namespace morvantis
