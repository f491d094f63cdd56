#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/result.h"

namespace morvantis {

class TreeNames;

// The whole of a file, read with one open and as few reads as it takes; from
// `fd` (which it closes) when that is not -1.
Result<std::vector<std::uint8_t>> readPictureFile(const std::string& path, int fd = -1);

// Picture files as the host decodes them: bitmaps by the bitmap decoder,
// GIFs (first frame), PNGs and the rest by stb_image; each into `layout`.
class PictureFiles : public PictureDecoder {
 public:
  explicit PictureFiles(PixelLayout layout = PixelLayout::Rgba) : layout_(layout) {}

  // The picture in a file's bytes; `fileName` names it in errors.
  static Result<Picture> decode(std::span<const std::uint8_t> file, const std::string& fileName,
                                PixelLayout wanted = PixelLayout::Rgba);

  PictureHandle load(const std::string& fullPath, const std::string& relativeName) override;

  // Reads the file `names` found for a path, as it found it, instead of
  // opening the path again.
  void readWhatIsFound(std::shared_ptr<TreeNames> names) { names_ = std::move(names); }

 private:
  PixelLayout layout_;
  std::shared_ptr<TreeNames> names_;
};

}  // namespace morvantis
