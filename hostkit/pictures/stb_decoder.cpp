/*
 * Decodes an image held in memory into a picture of four bytes per pixel, turning stb's failures
 * into errors that name the file.
 */
#include "hostkit/pictures/stb_decoder.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace morvantis {

Result<Picture> decodeWithStb(std::span<const std::uint8_t> file, const std::string& fileName) {
  // stb takes the length as an int.
  if (file.size() > INT_MAX) return Error::in(fileName, "too large to decode");
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4),
      stbi_image_free);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    return Error::in(fileName, why ? why : "unknown");
  }
  Picture p;
  p.width = w;
  p.height = h;
  // Widened before multiplying, so the product is not computed in int.
  p.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::memcpy(p.rgba.data(), pixels.get(), p.rgba.size());
  return p;
}

}  // namespace morvantis
