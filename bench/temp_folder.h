#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace morvantis::bench {

// A folder of a benchmark's own under the system's temporary folder,
// removed with everything in it at the end.
struct TempFolder {
  explicit TempFolder(const std::string& name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("morvantis-" + name + "-XXXXXX")).string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path;
};

}  // namespace morvantis::bench
