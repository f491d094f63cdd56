/*
 * Decodes a picture through stb_image and copies the result into a Picture of the wanted layout.
 * Wanting Opaque is handled as Premultiplied, and the result is marked Opaque only if every alpha
 * turns out to be 255.
 */
#include "files/pictures/stb_decoder.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

#include "files/pictures/pixel_words.h"

namespace morvantis {

Result<Picture> decodeWithStb(std::span<const std::uint8_t> file, const std::string& fileName,
                              PixelLayout wanted) {
  // stb takes the length as an int, so a larger size would not survive the cast below.
  if (file.size() > INT_MAX) return Error::in(fileName, "too large to decode");
  int w = 0, h = 0, channels = 0;
  // The 4 asks for RGBA whatever the file holds. The pointer frees stb's buffer on every return.
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4),
      stbi_image_free);
  if (!decoded) {
    const char* why = stbi_failure_reason();
    return Error::in(fileName, why ? why : "unknown");
  }
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  if (wanted == PixelLayout::Rgba) {
    std::memcpy(p.pixels.data(), decoded.get(), p.pixels.size());
    return p;
  }
  // Laid out while copied out of stb's buffer, not in a pass of its own.
  const bool opaque = pixels::premultiply(decoded.get(), p.pixels.size() / 4, p.pixels.data());
  p.layout = opaque ? PixelLayout::Opaque : PixelLayout::Premultiplied;
  return p;
}

}  // namespace morvantis
