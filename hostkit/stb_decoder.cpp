/*
 * Reads a picture file into a shared block of RGBA bytes, or throws a Failure.
 */
#include "hostkit/stb_decoder.h"

#include <stb/stb_image.h>

#include <cstring>
#include <memory>

#include "platform/failure.h"

namespace morvantis {

PictureHandle StbPictureDecoder::load(const std::string& fullPath,
                                      const std::string& relativeName) {
  if (fullPath.empty()) throw Failure(failures::kFileNotFound, "File not found", "Pictures");
  int w = 0, h = 0, channels = 0;
  // The 4 asks for four channels whatever the file has, which the size below relies on; unique_ptr
  // frees the pixels also when an allocation throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load(fullPath.c_str(), &w, &h, &channels, 4), stbi_image_free);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    throw Failure(failures::kFileNotFound,
                  "Picture '" + fullPath + "' does not decode: " + (why ? why : "unknown"),
                  "Pictures");
  }
  auto p = std::make_shared<Picture>();
  p->name = relativeName;
  p->width = w;
  p->height = h;
  // Widened before multiplying, so the product is not computed in int: 640 x 480 takes 1228800
  // bytes.
  p->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::memcpy(p->rgba.data(), pixels.get(), p->rgba.size());
  return p;
}

}  // namespace morvantis
