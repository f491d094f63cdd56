#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/host.h"

namespace morvantis::hmi {

// Keeps decoded pictures while their file stays as it is: the bit display
// loads the same few pictures on every change of a status byte.
class CachedDecoder : public PictureDecoder {
 public:
  // How a file is looked at: as stat does; false when it cannot be.
  using Look = std::function<bool(const std::string& fullPath, struct stat& st)>;

  explicit CachedDecoder(PictureDecoder& inner, Look look = {})
      : inner_(inner), look_(std::move(look)) {}
  PictureHandle load(const std::string& fullPath, const std::string& relativeName) override;
  // Ends a batch of work: the next load of a file looks at the file again.
  // Within a batch a file is looked at once, not once per load.
  void nextTurn() { ++turn_; }

 private:
  struct Entry {
    std::int64_t stamp = 0;
    std::int64_t size = 0;
    std::string relativeName;
    PictureHandle picture;
    std::uint64_t checked = 0;  // the turn the file was last looked at
  };
  PictureDecoder& inner_;
  Look look_;
  std::unordered_map<std::string, Entry> cache_;
  std::uint64_t turn_ = 1;
};

}  // namespace morvantis::hmi
