#pragma once

#include "platform/host.h"

namespace morvantis {

// Pictures decoded with stb_image: bitmap, GIF (first frame), PNG and more.
class StbPictureDecoder : public PictureDecoder {
 public:
  PictureHandle load(const std::string& fullPath, const std::string& relativeName) override;
};

}  // namespace morvantis
