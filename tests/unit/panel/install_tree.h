#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace morvantis::test {

namespace fs = std::filesystem;

// The component name the panel finds for itself in this test binary.
inline std::string eigenerName() {
  return fs::read_symlink("/proc/self/exe").stem().string();
}

// A throw-away installation tree with the panel's own pictures for every
// screen width, made from the fixtures in tests/data/pictures.
class InstallTree {
 public:
  InstallTree() {
    std::string muster = (fs::temp_directory_path() / "morvantis-tree-XXXXXX").string();
    if (!mkdtemp(muster.data())) throw fs::filesystem_error("mkdtemp", std::error_code());
    root_ = muster;
    const std::string ocx = eigenerName();
    const fs::path daten = fs::path(MORVANTIS_TEST_DATA) / "pictures";
    fs::create_directories(root_ / ocx);
    for (const char* w : {"800", "1024", "1280"}) {
      fs::copy_file(daten / "background.bmp", root_ / ocx / (ocx + "_" + w + ".bmp"));
      fs::copy_file(daten / "angle.gif", root_ / ocx / (ocx + "_Angle_" + w + ".gif"));
    }
  }
  ~InstallTree() {
    std::error_code ignoriert;
    fs::remove_all(root_, ignoriert);
  }
  InstallTree(const InstallTree&) = delete;
  InstallTree& operator=(const InstallTree&) = delete;

  const fs::path& root() const { return root_; }
  std::string str() const { return root_.string(); }
  // The full path of a picture of the component.
  fs::path eigenes(const std::string& datei) const { return root_ / eigenerName() / datei; }

 private:
  fs::path root_;
};

}  // namespace morvantis::test
