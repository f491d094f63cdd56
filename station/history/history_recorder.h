#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hook.h"
#include "runtime/variable_store.h"
#include "station/history/history_ring.h"
#include "station/history/history_store.h"
#include "station/store_batch.h"

namespace morvantis {

// Records every change of the twelve status variables (six bytes, each with
// its not-received flag) of the station's machines, as the runtime's store
// raises them: into the ring at once, into the history store in batches. It
// runs on the runtime's thread; times are the runtime's clock's wall time.
class HistoryRecorder {
 public:
  struct Config {
    HistoryBounds bounds;
    // How long changes wait for the store: one transaction per this.
    std::chrono::milliseconds flushEvery{1000};
    // At most this many wait while the store cannot take them; beyond, the
    // oldest waiting are dropped (the ring still has them) and counted.
    std::size_t maxWaiting = 200'000;
    // How much of what the store holds the ring takes back at the start.
    std::chrono::seconds reload = std::chrono::hours(1);
  };

  // Starts listening to the machines' variables; `store` may be null (memory
  // only). Each byte goes on from the state the store last knew; the ring
  // takes the store's `reload` before the start when it is first asked for
  // (the timeline), so that a long history does not delay the station's
  // start. Every byte is not received from the start until the PLC sends it,
  // and again from the stop.
  static Result<std::unique_ptr<HistoryRecorder>> start(VariableStore& variables,
                                                        const std::vector<std::string>& machines,
                                                        Clock& clock, const Config& config,
                                                        std::unique_ptr<HistoryStore> store);
  ~HistoryRecorder();
  HistoryRecorder(const HistoryRecorder&) = delete;
  HistoryRecorder& operator=(const HistoryRecorder&) = delete;

  // Writes the waiting changes if they have waited `flushEvery`; for a timer.
  void tick();
  // Writes the waiting changes now. A failure keeps them for the next try.
  Result<void> flush();
  // From now on batches are written on a worker, how each went handed
  // to `post` (the runtime's dispatcher): the runtime's thread waits on no
  // disk. flush() then hands the batch over.
  void writeOnWorker(std::function<void(std::function<void()>)> post);
  // Waits until the batch under way is written.
  void drain();

  const HistoryRing& ring();
  HistoryStore* store() const { return batch_.store(); }
  WallMicros now() const;
  std::size_t waiting() const { return batch_.waiting(); }
  std::uint64_t lost() const { return batch_.lost(); }
  // Why the store takes no changes; empty while it does.
  const std::string& storeProblem() const { return batch_.problem(); }
  // Hears the store going down (with why) and coming back (empty).
  Hook<const std::string& /*problem*/> onStoreState;

 private:
  HistoryRecorder(VariableStore& variables, Clock& clock, const Config& config,
                  std::unique_ptr<HistoryStore> store);
  void watch(int machine, const std::string& designation);
  void changed(int machine, int byte, const Value* value, const Value* missing);
  void reloadEarlier();

  VariableStore& variables_;
  Clock& clock_;
  Config config_;
  HistoryRing ring_;
  bool reloaded_ = false;
  WallMicros startedAt_ = 0;
  StoreBatch<HistoryStore> batch_;
  // What a byte shows, from its two variables: a number received and a
  // not-received flag that is off.
  struct ByteState {
    ByteChange shown;
    bool known = false;  // shown is a state recorded here or by an earlier run
    bool received = false;
    bool flagged = false;
  };
  std::vector<std::array<ByteState, kStatusBytes>> state_;
  void record(int machine, int byte, ByteChange c);
  std::vector<VariableStore::Token> tokens_;
};

}  // namespace morvantis
