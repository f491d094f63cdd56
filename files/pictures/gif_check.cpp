/*
 * Walks the blocks of a GIF by their lengths, without decompressing, until the first frame's data
 * ends. Each step moves one offset forward, and running past the end of the file becomes an error
 * that says where. The signature is not looked at by the walk; isGif() does that.
 */
#include "files/pictures/gif_check.h"

#include <cstring>

namespace morvantis {

bool isGif(std::span<const std::uint8_t> file) {
  return file.size() >= 6 &&
         (std::memcmp(file.data(), "GIF87a", 6) == 0 || std::memcmp(file.data(), "GIF89a", 6) == 0);
}

Result<void> checkGifFirstFrame(std::span<const std::uint8_t> file, const std::string& fileName) {
  const std::size_t n = file.size();
  auto ends = [&](const char* where) {
    return Error::in(fileName, std::string("the file ends ") + where);
  };
  if (n < 13) return ends("inside its header");
  std::size_t at = 13;
  // The low three bits give the palette's size: 7 means 3 << 8 = 768 bytes, 0 means 6.
  if (file[10] & 0x80) at += std::size_t(3) << ((file[10] & 7) + 1);
  // Sub-blocks up to their terminator; false when the file ends first.
  auto skipBlocks = [&]() {
    while (at < n) {
      const std::uint8_t len = file[at];
      ++at;
      if (len == 0) return true;
      // May step past the end; the loop then stops and reports the cut.
      at += len;
    }
    return false;
  };
  while (true) {
    if (at >= n) return ends("before its first frame");
    const std::uint8_t kind = file[at];
    if (kind == 0x21) {
      // Passes the introducer and the label; what follows is read as sub-blocks whatever the
      // label.
      at += 2;
      if (!skipBlocks()) return ends("inside an extension");
    } else if (kind == 0x2C) {
      // Ten bytes of descriptor and at least one more, a palette byte or the code size.
      if (n - at < 11) return ends("inside the first frame's descriptor");
      const std::uint8_t packed = file[at + 9];
      at += 10;
      if (packed & 0x80) at += std::size_t(3) << ((packed & 7) + 1);
      if (at >= n) return ends("inside the first frame's palette");
      const std::uint8_t codeSize = file[at];
      if (codeSize < 2 || codeSize > 11)
        return Error::in(
            fileName, "first code size " + std::to_string(codeSize) + " where 2 to 11 is expected");
      ++at;
      if (!skipBlocks()) return ends("inside the first frame's data");
      return {};
    } else if (kind == 0x3B) {
      return Error::in(fileName, "no frame");
    } else {
      return Error::in(fileName,
                       "unknown block " + std::to_string(kind) + " at byte " + std::to_string(at));
    }
  }
}

}  // namespace morvantis
