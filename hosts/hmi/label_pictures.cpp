/*
 * Keeps drawn texts in a list ordered by last use, with a map from key to list place, so a lookup
 * and a move to the front need no search through the list.
 */
#include "hosts/hmi/label_pictures.h"

namespace morvantis::hmi {

const LabelPictures::Picture* LabelPictures::find(const Key& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->second;
}

bool LabelPictures::keep(const Key& key, Picture picture) {
  const auto cost = std::size_t(picture.image.sizeInBytes());
  if (cost > maxBytes_ || maxPictures_ == 0) return false;
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= std::size_t(it->second->second.image.sizeInBytes());
    order_.erase(it->second);
    index_.erase(it);
  }
  while (!order_.empty() && (bytes_ + cost > maxBytes_ || order_.size() >= maxPictures_)) {
    bytes_ -= std::size_t(order_.back().second.image.sizeInBytes());
    // The map entry goes first: its key is read from the list node that pop_back() destroys.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, std::move(picture));
  index_.emplace(key, order_.begin());
  bytes_ += cost;
  return true;
}

}  // namespace morvantis::hmi
