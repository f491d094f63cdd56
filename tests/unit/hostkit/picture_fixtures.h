#pragma once

// Picture files in the variants Windows tools write, made by ImageMagick and,
// where it writes no such variant, rewritten from one it does write; and
// ImageMagick's own decoding of each, to compare with.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvantis::test {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const std::filesystem::path& p);
void writeBytes(const std::filesystem::path& p, const Bytes& b);

// Runs `convert` with the arguments (a shell word list); false when it fails.
bool convert(const std::string& arguments);

// ImageMagick's RGBA of a file's first frame.
struct Decoded {
  int width = 0, height = 0;
  Bytes rgba;
};
bool decodeWithImageMagick(const std::filesystem::path& file, Decoded& out);

// Rewrites of files ImageMagick wrote.
// Bottom-up rows of an uncompressed bitmap stored from the top.
Bytes topDown(const Bytes& bmp);
// A V5 header cut to V4.
Bytes v4Header(const Bytes& bmp);
// A V5 header with colour masks as a Windows 3 header, the masks after it
// or (for 5-5-5 masks, which are the default) none.
Bytes win3Header(const Bytes& bmp, bool masks);
// A 24-bit bitmap as 32 bits without colour masks, the fourth byte zero.
Bytes rgb32(const Bytes& bmp);
// An uncompressed 4- or 8-bit bitmap as RLE4 or RLE8 with runs, literals,
// end-of-line, delta (across and down) and an early end of bitmap; the
// pixels those codes leave out are first set to palette entry 0, which is
// what they show.
Bytes runLength(const Bytes& bmp);
// A GIF whose global palette is moved into its first frame.
Bytes localPalette(const Bytes& gif);

// Where a GIF's first frame has its first code size, and where it ends.
struct GifFrame {
  std::size_t codeSizeAt = 0, end = 0;
};
GifFrame firstGifFrame(const Bytes& gif);

// Header facts of a bitmap (size, bits, compression, top-down) or a GIF
// (version, interlaced, transparent, local palette, frames), to check that
// a fixture is the variant it claims to be.
std::string bitmapFacts(const Bytes& bmp);
std::string gifFacts(const Bytes& gif);

}  // namespace morvantis::test
