#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/element.h"
#include "platform/result.h"

namespace morvantis {

// A GIF (its first frame), PNG, JPEG or another format stb_image reads, as
// RGBA or premultiplied as `wanted` (see decodeBitmap); the one place that
// calls stb_image.
Result<Picture> decodeWithStb(std::span<const std::uint8_t> file, const std::string& fileName,
                              PixelLayout wanted = PixelLayout::Rgba);

}  // namespace morvantis
