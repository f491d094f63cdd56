#include "hostkit/services_object.h"

#include <filesystem>

namespace morvantis {

std::string ServicesObject::PfadHolen(const std::string& relativeName) {
  std::string name = relativeName;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::filesystem::path rel(name);
  if (rel.is_absolute() || rel.has_root_name()) return {};
  int depth = 0;
  for (const auto& part : rel) {
    if (part == "..") {
      if (--depth < 0) return {};
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  std::filesystem::path full = std::filesystem::path(root_) / rel;
  return full.lexically_normal().string();
}

}  // namespace morvantis
