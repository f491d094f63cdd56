#include "runtime/channels/modbus/poll_mailbox.h"

namespace morvantis::modbus {

bool PollMailbox::offer(PollResult& r) {
  std::lock_guard lock(mutex_);
  bool empty = !waiting_;
  if (empty) {
    waiting_ = Merged{};  // not emplace(): clang 14 finds Merged not default-constructible
    waiting_->lost.assign(r.tags.size(), false);
  } else {
    // The cycle about to be merged away: what it did not receive stays.
    const PollResult& before = waiting_->latest;
    for (std::size_t k = 0; k < before.tags.size() && k < waiting_->lost.size(); ++k)
      if (!before.tags[k].received) waiting_->lost[k] = true;
    if (!before.linkUp) waiting_->linkLost = true;
  }
  std::swap(waiting_->latest, r);
  return empty;
}

std::optional<PollMailbox::Merged> PollMailbox::take() {
  std::lock_guard lock(mutex_);
  std::optional<Merged> m;
  m.swap(waiting_);
  return m;
}

}  // namespace morvantis::modbus
