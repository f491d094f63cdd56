#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace morvantis {

// An element array with exactly its index range; any other index names an
// element that does not exist, which is a failure.
template <typename T>
class ElementArray {
 public:
  ElementArray(std::string name, int lo, int hi) : name_(std::move(name)), lo_(lo), hi_(hi) {}

  T& operator()(int i) const {
    if (i < lo_ || i > hi_ || static_cast<std::size_t>(i - lo_) >= items_.size())
      throw failures::missingElement(name_ + "(" + std::to_string(i) + ")");
    return *items_[static_cast<std::size_t>(i - lo_)];
  }
  void add(std::unique_ptr<T> e) { items_.push_back(std::move(e)); }
  int lo() const { return lo_; }
  int hi() const { return hi_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int lo_, hi_;
  std::vector<std::unique_ptr<T>> items_;
};

// A state array with fixed bounds lo..hi; outside them is an index failure.
template <typename T, int Lo, int Hi>
class Bounded {
 public:
  T& operator()(int i) {
    if (i < Lo || i > Hi) throw failures::indexOutOfBounds();
    return items_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator()(int i) const { return const_cast<Bounded&>(*this)(i); }
  void fill(const T& v) {
    for (auto& x : items_) x = v;
  }
  static constexpr int lo() { return Lo; }
  static constexpr int hi() { return Hi; }

 private:
  T items_[Hi - Lo + 1]{};
};

}  // namespace morvantis
