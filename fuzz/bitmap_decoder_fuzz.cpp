// Fuzzes the bitmap decoder and the GIF structure check. A bitmap that
// decodes must have the size it says, in pixels and bytes, and decode the
// same way twice.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "hostkit/pictures/bitmap_decoder.h"
#include "hostkit/pictures/gif_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)morvantis::checkGifFirstFrame(bytes, "fuzz.gif");
  auto picture = morvantis::decodeBitmap(bytes, "fuzz.bmp");
  if (!picture) {
    if (picture.error().file != "fuzz.bmp" || picture.error().message.empty()) std::abort();
    return 0;
  }
  if (picture->width <= 0 || picture->height <= 0 ||
      picture->rgba.size() !=
          static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    std::abort();
  auto again = morvantis::decodeBitmap(bytes, "fuzz.bmp");
  if (!again || again->rgba != picture->rgba) std::abort();
  return 0;
}
