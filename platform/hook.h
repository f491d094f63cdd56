#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace morvantis {

namespace hook_detail {

struct Entry {
  virtual ~Entry() = default;
  bool live = true;
};

// Shared by a hook and its subscriptions, so that either may go first.
struct Entries {
  std::vector<std::shared_ptr<Entry>> list;
  void remove(const Entry* e) {
    auto at = std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; });
    if (at == list.end()) return;
    (*at)->live = false;
    list.erase(at);
  }
};

}  // namespace hook_detail

// Keeps a listener of a Hook listening until it goes or is reset. Either
// the hook or the subscription may go first.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<hook_detail::Entries> entries, std::weak_ptr<hook_detail::Entry> entry)
      : entries_(std::move(entries)), entry_(std::move(entry)) {}
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      entries_ = std::move(other.entries_);
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // The listener hears nothing more, also when the hook is calling it now.
  void reset() {
    auto entries = entries_.lock();
    auto entry = entry_.lock();
    if (entries && entry) entries->remove(entry.get());
    entries_.reset();
    entry_.reset();
  }
  bool active() const { return !entry_.expired() && !entries_.expired(); }

 private:
  std::weak_ptr<hook_detail::Entries> entries_;
  std::weak_ptr<hook_detail::Entry> entry_;
};

// Something that happens, with any number of listeners, each held by the
// Subscription listen() gives. Listeners are called in the order they
// came, on the thread that calls the hook; one added during a call hears
// from the next call on, one removed during a call (itself or another) is
// not called after its removal. Not for use from several threads.
template <class... Args>
class Hook {
 public:
  using Listener = std::function<void(Args...)>;

  Hook() = default;
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  [[nodiscard]] Subscription listen(Listener listener) {
    auto entry = std::make_shared<Call>(std::move(listener));
    entries_->list.push_back(entry);
    return Subscription(entries_, entry);
  }

  void operator()(Args... args) const {
    // A copy: listeners may come and go during the call, and one that goes
    // stays alive until its own call returns.
    const auto calls = entries_->list;
    for (const auto& e : calls)
      if (e->live) static_cast<const Call&>(*e).listener(args...);
  }

  bool empty() const { return entries_->list.empty(); }

 private:
  struct Call : hook_detail::Entry {
    explicit Call(Listener l) : listener(std::move(l)) {}
    Listener listener;
  };
  std::shared_ptr<hook_detail::Entries> entries_ = std::make_shared<hook_detail::Entries>();
};

}  // namespace morvantis
