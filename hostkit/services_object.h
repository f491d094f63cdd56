#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace morvantis {

// The services object: resolves names relative to the installation tree
// (backslashes are folder separators) and tells the edit permission.
class ServicesObject : public Services {
 public:
  ServicesObject(std::string root, const std::int16_t& permission);

  // A name that would leave the tree (absolute, or climbing above its root)
  // resolves to the empty path, which names no file.
  std::string PfadHolen(const std::string& relativeName) override;
  std::int16_t ErlaubnisHolen() override { return permission_; }

 private:
  std::string root_;
  const std::int16_t& permission_;
};

}  // namespace morvantis
