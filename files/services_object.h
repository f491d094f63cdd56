#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/names/tree_names.h"
#include "platform/host.h"

namespace morvantis {

// The services object: resolves names relative to the installation tree
// (see TreeNames) and tells the edit permission.
class ServicesObject : public Services {
 public:
  // `onAmbiguous` hears of a name that matches several entries by case,
  // `onOutside` of one refused for leaving the tree, named, since the empty
  // path the panel gets for it names nothing.
  ServicesObject(std::shared_ptr<TreeNames> names, const std::int16_t& permission,
                 std::function<void(const std::string& message)> onAmbiguous = {},
                 std::function<void(const std::string& message)> onOutside = {});
  ServicesObject(std::string root, const std::int16_t& permission);

  // A name that would leave the tree resolves to the empty path, which names
  // no file; a missing or ambiguous one to where it would be.
  std::string PfadHolen(const std::string& relativeName) override;
  std::int16_t ErlaubnisHolen() override { return permission_; }

 private:
  std::shared_ptr<TreeNames> names_;
  const std::int16_t& permission_;
  std::function<void(const std::string& message)> onAmbiguous_;
  std::function<void(const std::string& message)> onOutside_;
};

}  // namespace morvantis
