#include "hostkit/services_object.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace morvantis {

// Plain string work: every picture load resolves a name, so this stays off
// the allocator as far as it can.
ServicesObject::ServicesObject(std::string root, const std::int16_t& permission)
    : root_(std::filesystem::path(root.empty() ? "." : root).lexically_normal().string()),
      permission_(permission) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string ServicesObject::PfadHolen(const std::string& relativeName) {
  const char first = relativeName.front();
  if (first == '/' || first == '\\') return {};
  if (relativeName.size() > 1 && relativeName[1] == ':') return {};  // a drive name

  std::vector<std::string_view> parts;
  parts.reserve(8);
  std::string_view rest(relativeName);
  while (!rest.empty()) {
    std::size_t cut = rest.find_first_of("/\\");
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return {};  // climbs above the tree's root
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  // The current folder as root gives names relative to it, as given.
  std::string full = root_ == "." ? std::string() : root_;
  for (std::string_view part : parts) {
    if (!full.empty() && full.back() != '/') full += '/';
    full += part;
  }
  return full.empty() ? root_ : full;
}

}  // namespace morvantis
