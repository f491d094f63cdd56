#pragma once

#include <memory>
#include <utility>

namespace morvantis::hmi {

// A widget that is parented in Qt for display and owned here for when it
// goes. It reads null before it is deleted, also when its owner goes:
// deleting a widget moves the focus, and what hears that may ask for it.
template <class W>
class OwnedWidget {
 public:
  OwnedWidget() = default;
  explicit OwnedWidget(W* widget) : widget_(widget) {}
  OwnedWidget(const OwnedWidget&) = delete;
  OwnedWidget& operator=(const OwnedWidget&) = delete;
  ~OwnedWidget() { reset(); }

  // Takes `widget` in place of the one held, which goes.
  void reset(W* widget = nullptr) { widget_.reset(widget); }
  W* get() const { return widget_.get(); }
  W* operator->() const { return widget_.get(); }
  W& operator*() const { return *widget_; }
  explicit operator bool() const { return widget_ != nullptr; }

 private:
  std::unique_ptr<W> widget_;
};

}  // namespace morvantis::hmi
