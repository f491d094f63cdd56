#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "runtime/channels/modbus/plc_poller.h"

namespace morvantis::modbus {

// What a poller found since the runtime's thread last looked, merged: the
// latest reading of each tag wins, but a tag that was not received in a
// merged-away cycle, and a link that was lost, stay on record. So the
// runtime's queue holds at most one hand-over per PLC however fast the PLC
// changes and however slow the runtime is (the channel posts one hand-over
// for all its PLCs at a time).
class PollMailbox {
 public:
  struct Merged {
    PollResult latest;
    std::vector<bool> lost;  // per tag: not received in some merged cycle
    bool linkLost = false;   // the link was down in some merged cycle
  };

  // Called on the poller's thread; true when the mailbox was empty, so that
  // the caller posts one hand-over to the runtime's thread. `r` is left
  // holding the result it displaced, if any, for reuse.
  bool offer(PollResult& r);
  // Called on the runtime's thread; nullopt when nothing is waiting.
  std::optional<Merged> take();

 private:
  std::mutex mutex_;
  std::optional<Merged> waiting_;
};

}  // namespace morvantis::modbus
