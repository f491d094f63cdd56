#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/element.h"
#include "platform/result.h"

namespace morvantis {

// Whether the bytes begin as a bitmap file does.
bool isBitmap(std::span<const std::uint8_t> file);

// A bitmap file as Windows and OS/2 tools write it: OS/2 1.x, Windows 3
// (with OS/2 2.x read as such), V4 and V5 headers; 1, 4 and 8 bits with a
// palette, 16 and 32 bits with or without colour masks, 24 bits; RLE8 and
// RLE4 with end-of-line, delta and end-of-bitmap codes; rows from the bottom
// or from the top. Pixels a compressed bitmap leaves out are palette
// entry 0. A file that ends early or contradicts itself is an Error naming
// `fileName`. Pixels are written once, in `wanted` (Premultiplied gives
// Opaque where every alpha is 255).
Result<Picture> decodeBitmap(std::span<const std::uint8_t> file, const std::string& fileName,
                             PixelLayout wanted = PixelLayout::Rgba);

}  // namespace morvantis
