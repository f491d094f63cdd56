/*
 * Locates a library from the running program's own path, read from /proc/self/exe, and gives back
 * the bare name when that link cannot be read.
 */
#include "files/library_path.h"

#include <filesystem>

namespace morvantis {

std::string libraryPath(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return file;
  auto beside = exe.parent_path() / file;
  if (fs::exists(beside, ec)) return beside.string();
  return (exe.parent_path() / ".." / "lib" / "morvantis" / file).lexically_normal().string();
}

}  // namespace morvantis
