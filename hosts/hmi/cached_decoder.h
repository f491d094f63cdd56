#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/host.h"

namespace morvantis::hmi {

// Keeps decoded pictures while their file stays as it is: the bit display
// loads the same few pictures on every change of a status byte.
class CachedDecoder : public PictureDecoder {
 public:
  explicit CachedDecoder(PictureDecoder& inner) : inner_(inner) {}
  PictureHandle load(const std::string& fullPath, const std::string& relativeName) override;

 private:
  struct Entry {
    std::int64_t stamp = 0;
    std::uintmax_t size = 0;
    std::string relativeName;
    PictureHandle picture;
  };
  PictureDecoder& inner_;
  std::map<std::string, Entry> cache_;
};

}  // namespace morvantis::hmi
