#include "hosts/hmi/cached_decoder.h"

#include <filesystem>

namespace morvantis::hmi {

PictureHandle CachedDecoder::load(const std::string& fullPath, const std::string& relativeName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto size = fs::file_size(fullPath, ec);
  auto time = ec ? fs::file_time_type{} : fs::last_write_time(fullPath, ec);
  if (ec) {
    cache_.erase(fullPath);
    return inner_.load(fullPath, relativeName);  // fails as the decoder fails
  }
  std::int64_t stamp = time.time_since_epoch().count();
  auto it = cache_.find(fullPath);
  if (it != cache_.end() && it->second.stamp == stamp && it->second.size == size &&
      it->second.relativeName == relativeName)
    return it->second.picture;
  PictureHandle p = inner_.load(fullPath, relativeName);
  cache_[fullPath] = {stamp, size, relativeName, p};
  return p;
}

}  // namespace morvantis::hmi
