#include "hosts/hmi/turn_services.h"

namespace morvantis::hmi {

std::string TurnServices::PfadHolen(const std::string& relativeName) {
  if (answered_ != turn_) {
    paths_.clear();
    answered_ = turn_;
  }
  if (auto it = paths_.find(relativeName); it != paths_.end()) return it->second;
  std::string path = inner_->PfadHolen(relativeName);
  paths_.emplace(relativeName, path);
  return path;
}

}  // namespace morvantis::hmi
