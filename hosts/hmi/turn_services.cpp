#include "hosts/hmi/turn_services.h"

namespace morvantis::hmi {

std::string TurnServices::PfadHolen(const std::string& relativeName) {
  if (answered_ != turn_) {
    paths_.clear();
    answered_ = turn_;
  }
  // This turn's answers first: the kept ones may be dropped within the turn.
  if (auto it = paths_.find(relativeName); it != paths_.end()) return it->second;
  const std::string* kept = kept_ ? kept_->answer(relativeName) : nullptr;
  std::string path = kept ? *kept : inner_->PfadHolen(relativeName);
  if (kept_ && !kept) kept_->keep(relativeName, path);
  paths_.emplace(relativeName, path);
  return path;
}

}  // namespace morvantis::hmi
