#include "hosts/hmi/cached_decoder.h"

#include <sys/stat.h>

namespace morvantis::hmi {

PictureHandle CachedDecoder::load(const std::string& fullPath, const std::string& relativeName) {
  auto it = cache_.find(fullPath);
  if (it != cache_.end() && it->second.checked == turn_ && it->second.relativeName == relativeName)
    return it->second.picture;
  // One stat for size and time: this runs for every picture the panel loads.
  struct stat st {};
  if (!(look_ ? look_(fullPath, st) : ::stat(fullPath.c_str(), &st) == 0)) {
    if (it != cache_.end()) cache_.erase(it);
    return inner_.load(fullPath, relativeName);  // fails as the decoder fails
  }
  std::int64_t stamp = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::int64_t size = st.st_size;
  if (it != cache_.end() && it->second.stamp == stamp && it->second.size == size &&
      it->second.relativeName == relativeName) {
    it->second.checked = turn_;
    return it->second.picture;
  }
  PictureHandle p = inner_.load(fullPath, relativeName);
  cache_[fullPath] = {stamp, size, relativeName, p, turn_};
  return p;
}

}  // namespace morvantis::hmi
