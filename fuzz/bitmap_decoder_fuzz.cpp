// Fuzzes the bitmap decoder and the GIF structure check. A bitmap that
// decodes must have the size it says, in pixels and bytes, decode the same
// way twice, and for the painter as its colours premultiplied.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "files/pictures/bitmap_decoder.h"
#include "files/pictures/gif_check.h"
#include "files/pictures/pixel_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)morvantis::checkGifFirstFrame(bytes, "fuzz.gif");
  auto picture = morvantis::decodeBitmap(bytes, "fuzz.bmp");
  if (!picture) {
    if (picture.error().file != "fuzz.bmp" || picture.error().message.empty()) std::abort();
    return 0;
  }
  if (picture->width <= 0 || picture->height <= 0 ||
      picture->pixels.size() !=
          static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    std::abort();
  auto again = morvantis::decodeBitmap(bytes, "fuzz.bmp");
  if (!again || again->pixels != picture->pixels) std::abort();
  // Decoded for the painter in one pass, the same as laid out afterwards.
  auto painted = morvantis::decodeBitmap(bytes, "fuzz.bmp", morvantis::PixelLayout::Premultiplied);
  if (!painted || painted->width != picture->width || painted->height != picture->height ||
      painted->pixels.size() != picture->pixels.size())
    std::abort();
  std::vector<std::uint8_t> laidOut(picture->pixels.size());
  const bool opaque =
      morvantis::pixels::premultiply(picture->pixels.data(), laidOut.size() / 4, laidOut.data());
  if (laidOut != painted->pixels ||
      painted->layout !=
          (opaque ? morvantis::PixelLayout::Opaque : morvantis::PixelLayout::Premultiplied))
    std::abort();
  return 0;
}
