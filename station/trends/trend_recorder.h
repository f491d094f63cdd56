#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hook.h"
#include "runtime/plc_channel.h"
#include "runtime/variable_store.h"
#include "station/store_batch.h"
#include "station/trends/trend_store.h"

namespace morvantis {

// Records the station's trend tags as the runtime's store raises their
// values: a value that moved beyond the tag's deadband, at most once per its
// interval (the latest value held back goes in when the interval ends,
// stamped with that time), and a bad
// sample whenever the tag's link goes down or it holds no number, so that
// an outage is a gap. Into the store in batches; on the runtime's thread,
// stamped with the wall time of the runtime's clock.
class TrendRecorder {
 public:
  struct Config {
    std::chrono::milliseconds flushEvery{1000};
    // At most this many wait while the store cannot take them; beyond, the
    // oldest are dropped and counted.
    std::size_t maxWaiting = 500'000;
    // Which PLC carries a tag (empty: none, as the host says).
    std::function<std::string(const std::string& tag)> plcOf;
  };

  // Starts listening; `store` may be null (nothing is kept).
  static std::unique_ptr<TrendRecorder> start(VariableStore& variables, std::vector<TrendTag> tags,
                                              Clock& clock, Config config,
                                              std::unique_ptr<TrendStore> store);
  ~TrendRecorder();
  TrendRecorder(const TrendRecorder&) = delete;
  TrendRecorder& operator=(const TrendRecorder&) = delete;

  // A link went down or came back (the host's onLinkChanged).
  void linkChanged(const PlcLink& link);
  // Writes what waits once it has waited `flushEvery`, and the values held
  // back by an interval that has ended; for a timer.
  void tick();
  // Writes what waits now; a failure keeps it for the next try.
  Result<void> flush();
  // From now on batches are written on a worker, how each went handed
  // to `post` (the runtime's dispatcher): the runtime's thread waits on no
  // disk. flush() then hands the batch over.
  void writeOnWorker(std::function<void(std::function<void()>)> post);
  // Waits until the batch under way is written.
  void drain();

  const std::vector<TrendTag>& tags() const { return tags_; }
  // The band drawn behind tag `name` (a set value's Min and Max), known
  // once its limits are read.
  void setBand(const std::string& name, std::optional<double> low, std::optional<double> high);
  TrendStore* store() const { return batch_.store(); }
  WallMicros now() const;
  std::size_t waiting() const { return batch_.waiting(); }
  std::uint64_t lost() const { return batch_.lost(); }
  std::uint64_t recorded() const { return recorded_; }
  const std::string& storeProblem() const { return batch_.problem(); }
  // Hears the store going down (with why) and coming back (empty).
  Hook<const std::string& /*problem*/> onStoreState;

 private:
  TrendRecorder(VariableStore& variables, std::vector<TrendTag> tags, Clock& clock, Config config,
                std::unique_ptr<TrendStore> store);
  void heard(std::size_t tag, const Value& value);
  void offer(std::size_t tag, TrendSample s);
  void record(std::size_t tag, const TrendSample& s);

  struct TagState {
    std::string plc;
    bool recorded = false;
    TrendSample last;     // the last recorded
    bool held = false;    // `pending` waits for the interval's end
    bool queued = false;  // in heldBack_
    TrendSample pending;
    bool linkDown = false;
  };

  VariableStore& variables_;
  std::vector<TrendTag> tags_;
  Clock& clock_;
  Config config_;
  StoreBatch<TrendStore> batch_;
  std::vector<TagState> state_;
  std::vector<std::size_t> heldBack_;
  std::uint64_t recorded_ = 0;
  std::vector<VariableStore::Token> tokens_;
};

}  // namespace morvantis
