#pragma once

#include <string>

#include "platform/element.h"

namespace morvantis::hmi {

// Renders a Windows metafile into a picture of the given size (libwmf).
// Throws std::runtime_error naming the file and what failed.
PictureHandle renderWmf(const std::string& fullPath, const std::string& relativeName, int width,
                        int height);

}  // namespace morvantis::hmi
