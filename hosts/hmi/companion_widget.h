#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/element.h"

namespace morvantis::hmi {

// A companion control's widget over its element on the panel surface. It
// follows the element's place, visibility and state when the element changed,
// and tells the host after every action it handed to the element.
class CompanionWidget : public QWidget {
 public:
  CompanionWidget(Element& element, QWidget* parent) : QWidget(parent), element_(element) {}

  // Follows the element if it changed since the last call.
  void follow(bool force = false);
  Element& element() const { return element_; }

  std::function<void()> acted;

 protected:
  // The element changed: take over its state.
  virtual void syncState() {}
  void afterAction() {
    if (acted) acted();
  }

 private:
  Element& element_;
  std::uint64_t seen_ = ~std::uint64_t{0};
};

}  // namespace morvantis::hmi
